// The machine as its host drives it. The program keeps its own shape: it
// runs on a context of its own and waits as it always did (delay, halt); the
// machine suspends it inside every wait and the host decides when the clock
// goes on. Every host (the command, the window, a frontend's core, a page,
// a netplay session) is a loop over these calls:
//
//   pc::boot(config);
//   pc::start(program);            // runs to the program's first wait
//   while (pc::running()) pc::advance();   // one timer tick at a time
//   pc::finish();                  // what the program left installed, undone
//
// Between two calls the program stands at a wait and the host may type keys,
// move the mouse, save the machine's whole state or load one.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace pc {

class StateWriter;
class StateReader;

// What the machine needs to know of a program to run it and to save it.
// A routine of the program's on an interrupt vector.
struct Hook {
  std::uint8_t vector;
  isr routine;
};

struct Program {
  void (*main)() = nullptr;  // from power-on
  // Where a loaded state's program goes on: the place marked by
  // mark_resume(point) (null: the program's states cannot be taken).
  void (*resume)(std::uint8_t point) = nullptr;
  std::uint8_t points = 0;  // the points it knows: 0 .. points - 1
  // The program's own globals, written and read back in the same order.
  void (*save)(StateWriter& out) = nullptr;
  void (*load)(StateReader& in) = nullptr;
  // The interrupt routines the program may install or keep, named in a
  // state by their place in this list.
  std::span<const isr> routines{};
  // The vectors it installs them on: in a state, a vector holds the BIOS's
  // own routine or the program's routine for it here.
  std::span<const Hook> hooks{};
};

// ---- running -------------------------------------------------------------------

// Starts `program` on the booted machine and runs it to its first wait.
void start(const Program& program);
// The program started or loaded last.
const Program& running_program();
// Started and not yet ended.
bool running();
// The time the waiting program waits for.
std::uint64_t waiting_for();
// The program waits for the clock's next tick (not a moment between ticks).
bool at_tick();
// The wait returns: the clock moves to waiting_for() (the tick is delivered
// when that is a tick's time) and the program runs to its next wait.
void step();
// Delivers the next tick and runs the program until it waits for the tick
// after it, through any waits between.
void advance();
// Advances until `tick` has been delivered and the program waits for the next.
void advance_to(std::uint64_t tick);
// Ends the waiting program as a signal or a closed window does: its wait
// raises ProgramExit{status}, the program ends as if it had exited.
void stop(int status);
// The program's exit status, once it has ended.
int exit_status();
// After the end: the program's leftovers undone (vectors, speaker, extended
// memory, text mode), as the end of a DOS program leaves the machine.
void finish();

// A whole run on the attached backend, as the command and the window host
// it: start, each wait held by the backend (which may throw ProgramExit to
// stop the program), the backend told of the end, finish. Returns the status.
int run(const Program& program);
// The same from where the program stands (after start() or load()).
int run_on();

// ---- marks the program sets -------------------------------------------------------

// How a state finds the program again. At a mark the program names a place
// it can be resumed from (the program's resume(point) goes on exactly as the
// code after the mark does). A mark `at_wait` is taken where the program's
// next wait follows at once and the state there is its state at the mark (a
// pass's tick wait); any other mark keeps a copy of the machine made at the
// mark, and a state taken later holds that copy and the keys since.
enum class Mark : std::uint8_t { at_wait, keep_copy };
void mark_resume(std::uint8_t point, Mark kind);

// States loaded so far, ever: a host sees from it that the machine went back.
std::uint64_t loads();

// True while a loaded state's last ticks are run again to reach its moment:
// hosts leave their traces and outputs alone then.
bool replaying();

// ---- states ------------------------------------------------------------------------

// The contents of an extended-memory block as states hold them: the block's
// own bytes, shared with it and with every state taken while nothing wrote
// it (a block about to be written while a state holds its bytes takes a copy
// of its own first).
struct StoreCopy {
  std::uint64_t generation = 0;
  std::shared_ptr<const std::uint8_t> data;
  std::size_t size = 0;

  std::span<const std::uint8_t> bytes() const { return {data.get(), size}; }
  // Contents of its own: a copy of `b`.
  static std::shared_ptr<StoreCopy> copy_of(std::span<const std::uint8_t> b);
};

// The whole machine at a tick: the program's globals and the emulated PC,
// where the program is, and the keys since its last copy. `body` holds all
// but the store's contents, which are shared.
struct State {
  std::uint64_t ticks = 0;
  std::uint32_t fingerprint = 0;  // of the game files read; 0: none known
  std::vector<std::uint8_t> body;
  std::vector<std::shared_ptr<const StoreCopy>> store;
};

// Saves the machine as it stands at a tick boundary into `out` (its buffers
// are reused). False with `why` when no state can be taken now.
bool save(State& out, std::string* why = nullptr);
// Puts the machine exactly where `in` was taken: the program on its own
// context again, the run from there the same as the run it was saved from,
// given the same later keys. The program's description is the one given to
// start(). False with `why`, and nothing changed, when `in` does not fit.
bool load(const State& in, const Program& program, std::string* why = nullptr);

// ---- ticks run again --------------------------------------------------------------
// A host that keeps the machine at many ticks (a rewind) may save a whole
// state only now and then and keep, for each tick between, what reached the
// machine: from a state the ticks after it run again the same, given the
// same key bytes at the same ticks.

// What reached the machine since it was last taken.
struct Inputs {
  std::vector<std::pair<std::uint64_t, std::uint8_t>> keys;  // the bytes the keyboard took, each with its tick
  std::vector<std::uint8_t> typed;                            // when taken: waiting for the next tick
  bool other = false;  // the mouse moved, or the program started anew: keys alone do not run it again
};
// Keeps the inputs from now on (or no longer). The ticks a load runs again
// are not among them; a load begins them afresh.
void keep_inputs(bool on);
// Adds the keys since the last take (or the last load) to `out`, sets its
// typed bytes to those waiting now and its `other` if anything else came.
void take_inputs(Inputs& out);
// A state can be taken now: save() would not refuse (`why` says why it would).
bool can_save(std::string* why = nullptr);
// Loads `from` and runs the ticks after it again up to tick `to`, every
// output held back as for a loaded state's own last ticks: the keyboard
// takes `keys` at their ticks (after from's, at most `to`), and then `typed`
// waits for the tick after `to`. The host's own scheduled keys wait as for
// a load. False with `why` when `from` does not load or the keys do not fit
// (nothing changed then), or when the program ends before `to`.
bool load_and_run(const State& from, std::span<const std::pair<std::uint64_t, std::uint8_t>> keys, std::uint64_t to,
                  std::span<const std::uint8_t> typed, const Program& program, std::string* why = nullptr);

// The state as a file: magic, version, the game files' fingerprint, sizes, a
// checksum, the body and the store compressed. False with one line in `why`.
bool write_state_file(const std::string& path, const State& state, std::string* why);
bool read_state_file(const std::string& path, State& state, std::string* why);
// The same formats over bytes in memory (a frontend's buffer).
std::vector<std::uint8_t> encode_state(const State& state, int level = 6);
bool decode_state(std::span<const std::uint8_t> bytes, State& state, std::string* why);
// For a host whose zlib lies outside the program (the page's, in the browser):
// the file `stored` (as encode_state makes it where compress2 stores the
// payload as it is) again with `packed` in place of its payload, `packed`
// being that payload compressed with zlib elsewhere; empty when `stored` is
// not such a file. And decode_state with the payload unpacked elsewhere: the
// file's sizes and checksum are checked against `payload` as they would be
// against what zlib unpacks from the file.
std::vector<std::uint8_t> repack_state(std::span<const std::uint8_t> stored, std::span<const std::uint8_t> packed);
bool decode_state_unpacked(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> payload, State& state,
                           std::string* why);

// A fingerprint of the game files the program has opened so far (their names
// and contents, as they stand now in the current directory); 0 when none.
std::uint32_t files_fingerprint();
// The same, read afresh from the current directory (after a state's load,
// files_fingerprint() is the state's own); 0 when none of them is here.
std::uint32_t files_fingerprint_here();
// The make codes (1..127) that the keyboard has sent and not yet let go.
std::vector<std::uint8_t> held_keys();

}  // namespace pc
