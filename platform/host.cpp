// The program run on its own context and driven by its host: started,
// resumed at every wait, stopped; and its whole state saved and loaded.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <utility>

#ifndef __EMSCRIPTEN__
#include <unwind.h>

#include <csetjmp>
#define Z20_FORCED_UNWIND 1
#endif

#include "platform/context.h"
#include "platform/internal.h"
#include "platform/state_io.h"

namespace pc {

namespace detail {

Run run_state;

namespace {

// How a body begins: which of the two ways it finds the program again.
enum class Resume : std::uint8_t { at_mark_wait = 0, copy_and_keys = 1 };

std::exception_ptr escaped;  // an exception the program did not catch
bool from_point = false;     // the next context resumes at a point, not main
std::uint8_t start_point = 0;

// The last text printed over the graphics screen (a fatal message is one
// call), without the loading line's progress marks.
std::string last_graphics_message() {
  std::string s = m.graphics_text;
  const auto first = s.find_first_not_of(". \n\r");
  if (first == std::string::npos) return {};
  s.erase(0, first);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s + "\n";
}

#ifdef Z20_FORCED_UNWIND
// A discarded program's frames are unwound in one walk down its stack, as a
// thread's cancellation unwinds them: each frame's cleanups run on the way to
// program_entry, which the walk then leaves by a long jump. A throw walks the
// frames twice, looking for its handler before it unwinds to it.
std::jmp_buf discarded;
std::uintptr_t entry_frame = 0;
_Unwind_Exception discard_unwind{};

_Unwind_Reason_Code stop_at_entry(int, _Unwind_Action actions, _Unwind_Exception_Class, _Unwind_Exception*,
                                  _Unwind_Context* frame, void*) {
  // The frames above program_entry's lie below its frame address; its own
  // canonical frame address lies above it.
  if ((actions & _UA_END_OF_STACK) || _Unwind_GetCFA(frame) > entry_frame) std::longjmp(discarded, 1);
  return _URC_NO_REASON;
}
#endif

void program_entry() {
  detail::Run& r = run_state;
#ifdef Z20_FORCED_UNWIND
  entry_frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  if (setjmp(discarded) != 0) {
    run_state.alive = false;
    return;
  }
#endif
  try {
    if (from_point) r.program.resume(start_point);
    else r.program.main();
    r.status = 0;
  } catch (const ProgramExit& e) {
    r.status = e.status & 0xFF;
    if (m.video.mode == 0x13) terminal_write(last_graphics_message(), true);
  } catch (const ContextDiscarded&) {
  } catch (...) {
    escaped = std::current_exception();
  }
  r.alive = false;
}

}  // namespace

void unwind_discarded() {
#ifdef Z20_FORCED_UNWIND
  discard_unwind.exception_class = 0x5A32304449534300u;  // "Z20DISC\0"
  discard_unwind.exception_cleanup = nullptr;
  _Unwind_ForcedUnwind(&discard_unwind, stop_at_entry, nullptr);
  std::abort();  // it returns only when it cannot unwind
#else
  throw ContextDiscarded{};
#endif
}

namespace {

// Runs the program to its next wait (or its end).
void resume_program() {
  context_resume();
  if (escaped) std::rethrow_exception(std::exchange(escaped, nullptr));
}

void begin(bool at_point, std::uint8_t point) {
  from_point = at_point;
  start_point = point;
  run_state.alive = true;
  run_state.status = 0;
  run_state.stop_status = -1;
  run_state.discard = false;
  context_create(program_entry);
  resume_program();
}

// The running program, if any, unwound without a trace.
void discard_program() {
  if (!context_alive()) return;
  run_state.discard = true;
  context_resume();
  run_state.discard = false;
  run_state.alive = false;
  escaped = nullptr;
}

// The machine and the program's globals, after what `s.body` holds already.
void write_keyframe(State& s) {
  StateWriter w(s.body);
  write_machine(w, s.store);
  const std::size_t at = s.body.size();
  w.u32(0);
  if (run_state.program.save) run_state.program.save(w);
  w.patch_u32(at, static_cast<std::uint32_t>(s.body.size() - at - 4));
}

// One pass over a body: checking it, or applying it.
struct Parsed {
  Resume how = Resume::at_mark_wait;
  std::uint8_t point = 0;
  std::uint8_t kind = 0;
  std::uint64_t target = 0;
  std::size_t keyframe_end = 0;
  std::vector<std::pair<std::uint64_t, std::uint8_t>> keys;
  std::vector<std::uint8_t> typed;
  int mouse_x = 0, mouse_y = 0;
  std::uint16_t mouse_buttons = 0;
};

constexpr std::size_t max_replayed_keys = 1u << 20;
// Longer than any phase kept as a copy and keys lasts (the ending: some 450).
constexpr std::uint64_t max_replayed_ticks = 100000;

void read_body(StateReader& r, const State& s, const Program& program, Parsed& p) {
  const std::uint8_t how = r.peek_u8();
  if (how > 1) r.fail("way back to the program");
  p.how = static_cast<Resume>(how);
  p.point = r.peek_u8();
  p.kind = r.peek_u8();
  // A state at a mark's wait is taken only at a mark of that kind.
  if (p.kind > 1 || p.kind != how) r.fail("kind of mark");
  if (p.point >= program.points) r.fail("place in the program");
  const std::uint64_t from = read_machine(r, s.store);
  const std::uint32_t own = r.peek_u32();
  if (own > r.left()) r.fail("size of the program's part");
  const auto program_bytes = r.take_bytes(r.ok() ? own : 0);
  StateReader pr(program_bytes, r.applying());
  if (program.load) program.load(pr);
  if (!pr.ok()) r.fail(pr.fault() ? pr.fault() : "program's part");
  if (pr.left() != 0) r.fail("size of the program's part");
  p.keyframe_end = r.position();
  const std::uint32_t n = r.peek_u32();
  if (n > max_replayed_keys || n * std::size_t{9} > r.left()) r.fail("key bytes since the copy");
  p.keys.clear();
  for (std::uint32_t i = 0; r.ok() && i < n; ++i) {
    const std::uint64_t tick = r.peek_u64();
    p.keys.emplace_back(tick, r.peek_u8());
  }
  p.target = r.peek_u64();
  // At the mark's wait the state is its keyframe; after a copy, the ticks
  // run again are those of a phase of the game, each key byte among them.
  if (p.how == Resume::at_mark_wait ? p.target != from : p.target < from || p.target - from > max_replayed_ticks)
    r.fail("state's tick");
  if (p.how == Resume::at_mark_wait && !p.keys.empty()) r.fail("key bytes since the copy");
  for (const auto& [tick, byte] : p.keys)
    if (tick <= from || tick > p.target) r.fail("key bytes since the copy");
  const std::uint32_t typed = r.peek_u32();
  if (typed > 4096) r.fail("key bytes waiting");
  const auto t = r.take_bytes(r.ok() ? typed : 0);
  p.typed.assign(t.begin(), t.end());
  std::int32_t x = 0, y = 0;
  x = static_cast<std::int32_t>(r.peek_u32());
  y = static_cast<std::int32_t>(r.peek_u32());
  p.mouse_x = x;
  p.mouse_y = y;
  p.mouse_buttons = static_cast<std::uint16_t>(r.peek_u32());
  if (r.left() != 0) r.fail("bytes after its end");
}

}  // namespace

}  // namespace detail

using detail::m;
using detail::run_state;

void start(const Program& program) {
  detail::discard_program();
  run_state.program = program;
  run_state.marked = false;
  run_state.keys_since.clear();
  run_state.inputs.other = true;  // the ticks from here on follow from no earlier state
  detail::begin(false, 0);
}

bool running() { return run_state.alive; }
const Program& running_program() { return run_state.program; }
std::uint64_t waiting_for() { return run_state.awaited; }
bool at_tick() { return running() && run_state.awaited == tick_time(m.ticks + 1); }
int exit_status() { return run_state.status; }
bool replaying() { return run_state.replaying; }
std::uint64_t loads() { return run_state.loads; }

void step() {
  if (running()) detail::resume_program();
}

void advance() {
  const std::uint64_t next = m.ticks + 1;
  while (running() && !(m.ticks >= next && at_tick())) step();
}

void advance_to(std::uint64_t tick) {
  while (running() && !(m.ticks >= tick && at_tick())) step();
}

void stop(int status) {
  if (!running()) return;
  run_state.stop_status = status & 0xFF;
  detail::resume_program();
}

void finish() { detail::give_back(); }

int run(const Program& program) {
  start(program);
  return run_on();
}

int run_on() {
  while (running()) {
    if (Backend* b = backend()) {
      const std::uint64_t due = waiting_for();
      const std::uint64_t loads = run_state.loads;
      try {
        b->wait_until(due);
      } catch (const ProgramExit& e) {
        stop(e.status);
        continue;
      }
      // A state loaded meanwhile waits for a moment of its own.
      if (run_state.loads != loads) continue;
    }
    step();
  }
  if (Backend* b = backend()) b->program_ended(exit_status());
  finish();
  return exit_status();
}

int run(void (*program)()) {
  Program p;
  p.main = program;
  return run(p);
}

void mark_resume(std::uint8_t point, Mark kind) {
  detail::Run& r = run_state;
  r.point = point;
  r.kind = kind;
  r.marked = true;
  r.waits_at_mark = r.waits;
  r.keys_since.clear();
  if (kind == Mark::keep_copy) {
    r.copy.body.clear();
    detail::write_keyframe(r.copy);
  }
}

bool can_save(std::string* why) {
  const auto fail = [why](const char* text) {
    if (why) *why = text;
    return false;
  };
  const detail::Run& r = run_state;
  if (!r.program.resume) return fail("this program's states cannot be taken");
  if (!at_tick()) return fail("the program is not waiting for a tick");
  if (!r.marked) return fail("the program has not reached a place it can be resumed from");
  if (r.kind == Mark::at_wait && r.waits != r.waits_at_mark + 1)
    return fail("the program has left the place it can be resumed from");
  return true;
}

bool save(State& out, std::string* why) {
  if (!can_save(why)) return false;
  const detail::Run& r = run_state;
  const bool at_mark_wait = r.kind == Mark::at_wait;
  // The way back and the point, the keyframe, the keys since it, the moment.
  out.body.clear();
  StateWriter w(out.body);
  w.u8(at_mark_wait ? 0 : 1);
  w.u8(r.point);
  w.u8(static_cast<std::uint8_t>(r.kind));
  if (at_mark_wait) {
    detail::write_keyframe(out);
  } else {
    out.body.insert(out.body.end(), r.copy.body.begin(), r.copy.body.end());
    out.store = r.copy.store;
  }
  w.u32(static_cast<std::uint32_t>(r.keys_since.size()));
  for (const auto& [tick, byte] : r.keys_since) {
    w.u64(tick);
    w.u8(byte);
  }
  w.u64(m.ticks);
  w.u32(static_cast<std::uint32_t>(m.typed.size()));
  w.bytes(m.typed);
  w.u32(static_cast<std::uint32_t>(m.mouse_x));
  w.u32(static_cast<std::uint32_t>(m.mouse_y));
  w.u32(m.mouse_buttons);
  out.ticks = m.ticks;
  out.fingerprint = files_fingerprint();
  return true;
}

namespace detail {
namespace {

// The state put on the machine, its own last ticks run again; the backend
// is not yet told of the speaker.
bool load_state(const State& in, const Program& program, std::string* why) {
  const auto fail = [why](const char* text) {
    if (why) *why = text;
    return false;
  };
  if (!program.resume) return fail("this program's states cannot be loaded");
  detail::Parsed p;
  {
    const Program kept = run_state.program;
    run_state.program = program;  // its routines name the vectors
    StateReader check(in.body, false);
    detail::read_body(check, in, program, p);
    run_state.program = kept;
    // The header's tick (a file's, a frontend's buffer's) is the body's.
    if (check.ok() && p.target != in.ticks) check.fail("tick in its header");
    if (!check.ok()) {
      if (why)
        *why = std::string("its contents do not fit this machine") + (check.fault() ? ": the " : "") +
               (check.fault() ? check.fault() : "");
      return false;
    }
  }

  detail::discard_program();
  ++run_state.loads;
  run_state.program = program;
  auto schedule = std::move(m.schedule);
  StateReader apply(in.body, true);
  detail::read_body(apply, in, program, p);

  run_state.marked = true;
  run_state.point = p.point;
  run_state.kind = static_cast<Mark>(p.kind);
  run_state.keys_since.clear();
  run_state.waits = 0;
  run_state.waits_at_mark = 0;
  if (run_state.kind == Mark::keep_copy) {
    // The copy is the keyframe the body was made of.
    run_state.copy.body.assign(in.body.begin() + 3, in.body.begin() + static_cast<std::ptrdiff_t>(p.keyframe_end));
    run_state.copy.store = in.store;
  }
  // The keys since the copy come again at their ticks, with every output
  // of the ticks replayed held back: they were seen before the save.
  m.schedule.clear();
  if (p.how == detail::Resume::copy_and_keys) {
    m.typed.clear();
    for (const auto& [tick, byte] : p.keys) m.schedule[tick].push_back(byte);
  }
  run_state.replaying = true;
  detail::begin(true, p.point);
  while (running() && !(m.ticks >= p.target && at_tick())) step();
  run_state.replaying = false;

  schedule.erase(schedule.begin(), schedule.upper_bound(m.ticks));
  m.schedule = std::move(schedule);
  m.typed = p.typed;
  m.mouse_x = std::clamp(p.mouse_x, m.mouse_min_x, m.mouse_max_x);
  m.mouse_y = std::clamp(p.mouse_y, m.mouse_min_y, m.mouse_max_y);
  m.mouse_buttons = p.mouse_buttons;
  detail::adopt_fingerprint(in.fingerprint);
  run_state.inputs = {};
  return true;
}

}  // namespace
}  // namespace detail

bool load(const State& in, const Program& program, std::string* why) {
  if (!detail::load_state(in, program, why)) return false;
  if (Backend* b = backend()) b->speaker(m.speaker_hz);
  return true;
}

bool load_and_run(const State& from, std::span<const std::pair<std::uint64_t, std::uint8_t>> keys, std::uint64_t to,
                  std::span<const std::uint8_t> typed, const Program& program, std::string* why) {
  const auto fail = [why](const char* text) {
    if (why) *why = text;
    return false;
  };
  if (to < from.ticks || to - from.ticks > detail::max_replayed_ticks) return fail("the tick to run to is out of reach");
  if (keys.size() > detail::max_replayed_keys || typed.size() > 4096) return fail("too many key bytes to run again");
  for (const auto& [tick, byte] : keys)
    if (tick <= from.ticks || tick > to) return fail("a key byte's tick lies outside the ticks run again");
  if (!detail::load_state(from, program, why)) return false;
  // The keys the keyboard took, at their ticks again; the bytes that were
  // waiting at the state's tick are among them.
  auto schedule = std::move(m.schedule);
  m.schedule.clear();
  m.typed.clear();
  for (const auto& [tick, byte] : keys) m.schedule[tick].push_back(byte);
  run_state.replaying = true;
  while (running() && !(m.ticks >= to && at_tick())) step();
  run_state.replaying = false;
  schedule.erase(schedule.begin(), schedule.upper_bound(m.ticks));
  m.schedule = std::move(schedule);
  m.typed.assign(typed.begin(), typed.end());
  if (Backend* b = backend()) b->speaker(m.speaker_hz);
  if (!running() || m.ticks != to) return fail("the program ended before the tick to run to");
  return true;
}

void keep_inputs(bool on) {
  run_state.keep_inputs = on;
  run_state.inputs = {};
  run_state.inputs.other = true;  // nothing before it was kept
}

void take_inputs(Inputs& out) {
  Inputs& in = run_state.inputs;
  out.keys.insert(out.keys.end(), in.keys.begin(), in.keys.end());
  out.typed.assign(m.typed.begin(), m.typed.end());
  out.other = out.other || in.other;
  in.keys.clear();
  in.other = false;
}

std::vector<std::uint8_t> held_keys() {
  std::vector<std::uint8_t> codes;
  for (std::size_t i = 1; i < m.held.size(); ++i)
    if (m.held[i]) codes.push_back(static_cast<std::uint8_t>(i));
  return codes;
}

}  // namespace pc
