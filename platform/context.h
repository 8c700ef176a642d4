// The program's own execution context: the stack its code runs on while the
// host holds the control flow. The program suspends itself inside every wait
// and the host resumes it; exactly one of the two runs at any moment.
//
// This is the one seam of the mechanism: natively Boost.Context's fibers; a
// build for the browser puts its own fibers behind the same four calls.
#pragma once

namespace pc::detail {

// Makes a context that will run `entry` from its start; nothing runs yet.
// The context before it must have returned.
void context_create(void (*entry)());
// Runs the context until it suspends or its entry returns; false once it
// has returned (and then it is gone).
bool context_resume();
// From inside the context: back to the host's resume().
void context_suspend();
// True while the code running is the context's.
bool in_context();
// True while a context exists that has not returned.
bool context_alive();

}  // namespace pc::detail
