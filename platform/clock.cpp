// The clock and the devices that interrupt: the timer chip's tick and the
// keyboard's bytes. Time moves only while the program waits, in delay() and
// halt(); every tick passed on the way is delivered then, its keyboard bytes
// first, then INT 8. Tick k falls at k * 65536 / 1193182 s after power-on.
#include "platform/context.h"
#include "platform/internal.h"

namespace pc {

namespace detail {

namespace {

Backend* attached = nullptr;

void keyboard_interrupt(std::uint8_t byte) {
  m.port60 = byte;
  if (byte < 0x80) m.held[byte] = 1;
  else m.held[byte & 0x7F] = 0;
  if (run_state.marked && run_state.kind == Mark::keep_copy) run_state.keys_since.emplace_back(m.ticks, byte);
  if (m.recorder && !run_state.replaying) m.recorder(m.ticks, byte);
  if (run_state.keep_inputs && !run_state.replaying) run_state.inputs.keys.emplace_back(m.ticks, byte);
  hardware_interrupt(0x09);
}

void deliver_next_tick() {
  const std::uint64_t at = tick_time(m.ticks + 1);
  wait(at);
  ++m.ticks;
  m.time = at;
  // The schedule's first entry is this tick's unless bytes were scheduled for
  // a tick already gone (never delivered).
  auto it = m.schedule.begin();
  if (it != m.schedule.end() && it->first < m.ticks) it = m.schedule.find(m.ticks);
  if (it != m.schedule.end() && it->first == m.ticks) {
    const std::vector<std::uint8_t> bytes = std::move(it->second);
    m.schedule.erase(it);
    for (const std::uint8_t b : bytes) keyboard_interrupt(b);
  }
  if (!m.typed.empty()) {
    const std::vector<std::uint8_t> bytes = std::move(m.typed);
    m.typed.clear();
    for (const std::uint8_t b : bytes) keyboard_interrupt(b);
  }
  hardware_interrupt(0x08);
}

}  // namespace

void reset_clock() {
  m.time = 0;
  m.ticks = 0;
  m.schedule.clear();
  m.typed.clear();
  m.port60 = 0;
  m.held.fill(0);
  m.recorder = nullptr;
}

void wait(std::uint64_t time) {
  if (!in_context()) {
    if (attached) attached->wait_until(time);
    return;
  }
  run_state.awaited = time;
  ++run_state.waits;
  context_suspend();
  if (run_state.discard) unwind_discarded();
  if (run_state.stop_status >= 0) {
    const int status = run_state.stop_status;
    run_state.stop_status = -1;
    throw ProgramExit{status};
  }
}

}  // namespace detail

using detail::m;

std::uint64_t now() { return m.time; }
std::uint64_t ticks() { return m.ticks; }

void halt() { detail::deliver_next_tick(); }

void delay(unsigned ms) {
  const std::uint64_t until = m.time + std::uint64_t{ms} * units_per_ms;
  while (tick_time(m.ticks + 1) <= until) detail::deliver_next_tick();
  detail::wait(until);
  m.time = until;
}

void schedule_keys(std::uint64_t tick, std::span<const std::uint8_t> bytes) {
  auto& slot = m.schedule[tick];
  slot.insert(slot.end(), bytes.begin(), bytes.end());
}

void type_keys(std::span<const std::uint8_t> bytes) { m.typed.insert(m.typed.end(), bytes.begin(), bytes.end()); }

void set_key_recorder(std::function<void(std::uint64_t, std::uint8_t)> recorder) {
  m.recorder = std::move(recorder);
}

void attach(Backend* b) { detail::attached = b; }
Backend* backend() { return detail::attached; }

}  // namespace pc
