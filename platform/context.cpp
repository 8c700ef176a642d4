// The program's context on a Boost.Context fiber. The stack is made once,
// with a guard page below it, and reused by each context in turn. Every
// switch is announced to AddressSanitizer, which otherwise takes the other
// stack for a corrupted one.
#include "platform/context.h"

#include <boost/context/fiber.hpp>
#include <boost/context/protected_fixedsize_stack.hpp>
#include <cstddef>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#define Z20_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define Z20_ASAN 1
#endif
#endif

#ifdef Z20_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

namespace pc::detail {

namespace {

namespace ctx = boost::context;

// Deep enough for the game and the C library's formatting; the sanitizers'
// frames are much larger.
#ifdef Z20_ASAN
constexpr std::size_t stack_bytes = 4u << 20;
#else
constexpr std::size_t stack_bytes = 512u << 10;
#endif

// One stack for every context: a context is made only after the one before
// it has returned.
struct ReusedStack {
  ctx::stack_context allocate() {
    static ctx::stack_context stack = ctx::protected_fixedsize_stack(stack_bytes).allocate();
    return stack;
  }
  void deallocate(ctx::stack_context&) noexcept {}
};

// Never destroyed: a context still suspended when the process exits (its
// host ended without stopping the program: a frontend's crash handler, an
// exit from a callback) stays as it is. Destroying it would unwind the
// program's frames among globals already gone.
ctx::fiber& program = *new ctx::fiber;  // the suspended context, held by the host
ctx::fiber& host = *new ctx::fiber;     // the suspended host, held by the context
bool inside = false;
bool alive = false;

#ifdef Z20_ASAN
const void* host_bottom = nullptr;
std::size_t host_size = 0;
void* host_fake_stack = nullptr;
void* program_fake_stack = nullptr;
#endif

void entering_host_from_context(bool returning) {
#ifdef Z20_ASAN
  __sanitizer_start_switch_fiber(returning ? nullptr : &program_fake_stack, host_bottom, host_size);
#else
  (void)returning;
#endif
}

void entered_context() {
#ifdef Z20_ASAN
  __sanitizer_finish_switch_fiber(program_fake_stack, &host_bottom, &host_size);
#endif
}

}  // namespace

void context_create(void (*entry)()) {
#ifdef Z20_ASAN
  program_fake_stack = nullptr;
#endif
  program = ctx::fiber(std::allocator_arg, ReusedStack{}, [entry](ctx::fiber&& from) {
    host = std::move(from);
    entered_context();
    entry();
    alive = false;
    inside = false;
    entering_host_from_context(true);
    return std::move(host);
  });
  alive = true;
}

bool context_resume() {
  if (!alive || inside) return false;
  inside = true;
#ifdef Z20_ASAN
  const ctx::stack_context stack = ReusedStack{}.allocate();
  __sanitizer_start_switch_fiber(&host_fake_stack, static_cast<char*>(stack.sp) - stack.size, stack.size);
#endif
  program = std::move(program).resume();
#ifdef Z20_ASAN
  __sanitizer_finish_switch_fiber(host_fake_stack, nullptr, nullptr);
#endif
  inside = false;
  return alive;
}

void context_suspend() {
  if (!inside) return;
  entering_host_from_context(false);
  host = std::move(host).resume();
  entered_context();
  inside = true;
}

bool in_context() { return inside; }
bool context_alive() { return alive; }

}  // namespace pc::detail
