// The host side of the emulated PC: power-on, running a program to its end,
// the clock, the devices' state, and the seam to a backend (headless or a
// window) that holds waits to the wall clock and feeds keys and the mouse.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/pc.h"

namespace pc {

// ---- configuration and lifetime --------------------------------------------

struct Config {
  bool xms_present = true;          // an XMS driver answers INT 2Fh
  std::uint32_t xms_kb = 16384;     // free extended memory the driver manages
};

// Powers the machine on: fresh memory, the BIOS's vectors, text mode 3, the
// clock at 0, no keys pending. Keeps the attached backend.
void boot(const Config& config = {});

// Runs a program's entry to its end on the attached backend (host.h has the
// machine as a host drives it, tick by tick). exit() inside it lands here.
// Afterwards whatever the program left installed is undone: vectors back to
// the BIOS's, speaker off, extended memory freed; the text mode is set again
// when the program ended in graphics mode. Returns the exit status (0..255).
int run(void (*program)());

// Raised by exit(); run() catches it. A backend may throw it from a wait to
// stop the program (a closed window, a signal).
struct ProgramExit {
  int status;
};

// ---- the clock ---------------------------------------------------------------

// Time counts in units of 1 / (1193182 * 1000) s, so that a millisecond and a
// tick of the timer chip (65536 of its 1193182 Hz clocks) are both whole.
constexpr std::uint64_t pit_hz = 1193182;
constexpr std::uint64_t units_per_ms = pit_hz;
constexpr std::uint64_t units_per_tick = 65536ull * 1000ull;
constexpr std::uint64_t units_per_second = pit_hz * 1000ull;

std::uint64_t now();          // machine time since power-on, in units
std::uint64_t ticks();        // timer ticks delivered since power-on
constexpr std::uint64_t tick_time(std::uint64_t k) { return k * units_per_tick; }
// The most ticks a machine's clock stands at in a state: seven years of
// ticks, far more than any run, and far from where its time would overflow.
constexpr std::uint64_t max_ticks = std::uint64_t{1} << 32;


// ---- the keyboard ------------------------------------------------------------

// Bytes the keyboard sends at tick `tick` (1 = the first tick), in order,
// before that tick's timer interrupt.
void schedule_keys(std::uint64_t tick, std::span<const std::uint8_t> bytes);
// Bytes a live keyboard sends now; they arrive at the next tick.
void type_keys(std::span<const std::uint8_t> bytes);
// Sees every byte that reaches the keyboard interrupt, with its tick.
void set_key_recorder(std::function<void(std::uint64_t tick, std::uint8_t byte)> recorder);

// ---- the display -------------------------------------------------------------

constexpr int screen_width = 320;
constexpr int screen_height = 200;
constexpr int text_columns = 80;
constexpr int text_rows = 25;

struct TextCell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
};

struct Video {
  std::uint8_t mode = 0x03;                                   // 03h text, 13h graphics
  std::array<std::array<std::uint8_t, 3>, 256> dac{};         // six-bit components
  std::array<TextCell, text_columns * text_rows> text{};      // mode 3 screen
  int cursor_x = 0, cursor_y = 0;                             // 0-based console cursor
  std::uint64_t dac_version = 0;                              // bumped by every DAC load
};

const Video& video();
// The 64000 bytes of the mode-13h frame.
std::span<const std::uint8_t, 64000> frame();
// A six-bit DAC component as eight bits: (v << 2) | (v >> 4).
constexpr std::uint8_t dac_to_8bit(std::uint8_t v) {
  v &= 63;
  return static_cast<std::uint8_t>((v << 2) | (v >> 4));
}
// The frame through the DAC as 8-bit RGB triples: each channel (v << 2) | (v >> 4).
void frame_rgb(std::span<std::uint8_t, 64000 * 3> out);
// Saves the frame as a 320x200 RGB PNG; false with errno-like text on failure.
bool save_png(const std::string& path, std::string* error = nullptr);

// Glyphs of the console: 8x8 cells for mode 13h, 8x16 for the text screen.
std::span<const std::uint8_t, 8> glyph8(std::uint8_t ch);
std::span<const std::uint8_t, 16> glyph16(std::uint8_t ch);

// ---- the speaker and the mouse -------------------------------------------------

unsigned speaker_hz();  // 0 while silent
struct ToneChange {
  std::uint64_t time;
  unsigned hz;
};
const std::vector<ToneChange>& speaker_log();

// The mouse as the hardware moves it, in the driver's units (640x200 virtual
// screen in mode 13h); clamped to the travel limits the driver keeps.
void mouse_input(int x, int y, std::uint16_t buttons);
bool mouse_cursor_shown();

// ---- the console's terminal copy ------------------------------------------------

// Text printed in mode 3 goes to this sink as it is typed (standard output by
// default); a fatal message printed over the graphics screen reaches it too.
void set_terminal(std::function<void(const std::string& text, bool is_error)> sink);

// ---- the box overlay -------------------------------------------------------------

// Shapes a window may draw over the shown frame, in the frame's 320x200
// coordinates; they never reach the frame or video memory. Two sides, each
// with two boxes and a point that is drawn only when `shown`.
struct OverlayBox {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // left, top, right, bottom edge; the inside lies strictly between
  bool operator==(const OverlayBox&) const = default;
};
struct OverlayPoint {
  bool shown = false;
  int x = 0, y = 0;
  bool operator==(const OverlayPoint&) const = default;
};
// A filled rectangle of a host's panel (training mode's meter), colour RGB.
struct OverlayFill {
  int x = 0, y = 0, w = 0, h = 0;
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const OverlayFill&) const = default;
};
struct Overlay {
  std::array<std::array<OverlayBox, 2>, 2> boxes{};  // [side][box]
  std::array<OverlayPoint, 2> points{};              // [side]
  std::vector<OverlayFill> panel;                    // drawn whenever it is not empty, boxes or not
  bool operator==(const Overlay&) const = default;
};

namespace detail {
inline Overlay overlay_shapes;
}
// The shapes of the frame on show; all empty until someone sets them.
inline void set_overlay(const Overlay& shapes) { detail::overlay_shapes = shapes; }
inline const Overlay& overlay() { return detail::overlay_shapes; }

// ---- the backend ---------------------------------------------------------------

// A backend holds the machine's waits to some clock and talks to the devices
// of the host. The headless backend is the default: it does nothing at all.
struct Backend {
  virtual ~Backend() = default;
  // The machine is about to move its clock to `time`; a window backend sleeps
  // until the matching wall-clock moment, handling its events meanwhile.
  virtual void wait_until(std::uint64_t time) { (void)time; }
  // The speaker's frequency changed (0: off).
  virtual void speaker(unsigned hz) { (void)hz; }
  // The program has ended with `status`; last chance to show the screen.
  virtual void program_ended(int status) { (void)status; }
};

void attach(Backend* backend);  // null: headless
Backend* backend();

// A backend with a window that a host may drive itself, tick by tick, in
// place of the machine's waits: netplay, which runs the ticks on its own
// clock and runs some again after a correction. The window backend is one;
// its host needs nothing of SDL to drive it.
struct SteppedWindow : Backend {
  // Shows the frame of the tick the machine stands at and handles the
  // waiting events; a closed window or a signal throws ProgramExit.
  virtual void refresh() = 0;
  // The window's title (what the window adds to it, "paused" and the like,
  // stays).
  virtual void set_title(const std::string& title) = 0;
  // The keys and pads handed to `to` instead of the machine, the window's
  // own hotkeys for pause, rewind and states off.
  virtual void divert_keys(std::function<void(std::span<const std::uint8_t>)> to) = 0;
};

}  // namespace pc
