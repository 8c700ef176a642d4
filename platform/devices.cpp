// The PC speaker and the mouse driver (INT 33h, in the driver's units: a
// virtual 640x200 screen in mode 13h).
#include <algorithm>

#include "platform/internal.h"

namespace pc {

namespace detail {

namespace {

// The travel of the virtual 640x200 screen, the pointer at (x, y) and hidden.
void reset_mouse(int x, int y) {
  m.mouse_min_x = 0;
  m.mouse_max_x = 639;
  m.mouse_min_y = 0;
  m.mouse_max_y = 199;
  m.mouse_x = x;
  m.mouse_y = y;
  m.mouse_cursor = -1;
}

}  // namespace

void mouse_driver() {  // INT 33h
  switch (cpu.ax) {
    case 0x0000:  // reset: driver present, two buttons, pointer centred and hidden
      cpu.ax = 0xFFFF;
      cpu.bx = 2;
      reset_mouse(320, 100);
      break;
    case 0x0001: ++m.mouse_cursor; break;
    case 0x0002: --m.mouse_cursor; break;
    case 0x0003:
      cpu.bx = m.mouse_buttons;
      cpu.cx = static_cast<std::uint16_t>(m.mouse_x);
      cpu.dx = static_cast<std::uint16_t>(m.mouse_y);
      break;
    case 0x0007:
    case 0x0008: {
      const int lo = static_cast<std::int16_t>(cpu.cx), hi = static_cast<std::int16_t>(cpu.dx);
      int& min = cpu.ax == 0x0007 ? m.mouse_min_x : m.mouse_min_y;
      int& max = cpu.ax == 0x0007 ? m.mouse_max_x : m.mouse_max_y;
      int& pos = cpu.ax == 0x0007 ? m.mouse_x : m.mouse_y;
      min = std::min(lo, hi);
      max = std::max(lo, hi);
      pos = std::clamp(pos, min, max);
      break;
    }
    default: break;
  }
}

void reset_devices() {
  m.speaker_hz = 0;
  m.speaker_log.clear();
  m.mouse_buttons = 0;
  reset_mouse(0, 0);
}

}  // namespace detail

using detail::m;

void sound(unsigned hz) {
  if (hz == m.speaker_hz) return;
  m.speaker_hz = hz;
  if (detail::run_state.replaying) return;  // heard already, before the state was saved
  m.speaker_log.push_back({m.time, hz});
  if (Backend* b = backend()) b->speaker(hz);
}

void nosound() { sound(0); }

unsigned speaker_hz() { return m.speaker_hz; }
const std::vector<ToneChange>& speaker_log() { return m.speaker_log; }

void mouse_input(int x, int y, std::uint16_t buttons) {
  x = std::clamp(x, m.mouse_min_x, m.mouse_max_x);
  y = std::clamp(y, m.mouse_min_y, m.mouse_max_y);
  if (x == m.mouse_x && y == m.mouse_y && buttons == m.mouse_buttons) return;
  m.mouse_x = x;
  m.mouse_y = y;
  m.mouse_buttons = buttons;
  // The ticks after it read it: they no longer run again from the keys alone.
  if (detail::run_state.keep_inputs) detail::run_state.inputs.other = true;
}

bool mouse_cursor_shown() { return m.mouse_cursor >= 0; }

}  // namespace pc
