// The BIOS's own routines: the timer tick (INT 8 calling INT 1Ch), the
// keyboard (INT 9 with its keystroke buffer in the BIOS data area), video
// (INT 10h: mode set, DAC block load), and the default palette.
#include <algorithm>

#include "platform/internal.h"

namespace pc::detail {

namespace {

constexpr std::uint16_t kb_head = 0x1A, kb_tail = 0x1C;
constexpr std::uint16_t kb_buffer_start = 0x1E, kb_buffer_end = 0x3E;
constexpr std::uint16_t timer_count = 0x6C;
constexpr std::uint16_t shift_flags = 0x17;

void iret() {}

void bios_timer() {  // INT 8
  const std::uint32_t count =
      static_cast<std::uint32_t>(peek(bda_segment, timer_count) | (peek(bda_segment, timer_count + 2) << 16)) + 1;
  poke(bda_segment, timer_count, static_cast<std::uint16_t>(count));
  poke(bda_segment, timer_count + 2, static_cast<std::uint16_t>(count >> 16));
  m.vectors[0x1C]();  // the user tick; the end of interrupt follows
}

// ASCII of the unshifted keys of a US keyboard, by make code.
constexpr std::array<char, 0x3A> ascii_of_make = {
    0,   27,  '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '-', '=', 8,   9,
    'q', 'w', 'e', 'r', 't', 'y', 'u', 'i', 'o', 'p', '[', ']', 13,  0,   'a', 's',
    'd', 'f', 'g', 'h', 'j', 'k', 'l', ';', '\'', '`', 0,   '\\', 'z', 'x', 'c', 'v',
    'b', 'n', 'm', ',', '.', '/', 0,   '*', 0,   ' '};

void bios_keyboard() {  // INT 9
  const std::uint8_t code = inportb(0x60);
  std::uint16_t flags = m.bda[shift_flags];
  const bool release = code & 0x80;
  const std::uint8_t make = code & 0x7F;
  const auto flag_of = [](std::uint8_t k) -> std::uint8_t {
    switch (k) {
      case 0x36: return 0x01;  // right shift
      case 0x2A: return 0x02;  // left shift
      case 0x1D: return 0x04;  // ctrl
      case 0x38: return 0x08;  // alt
      default: return 0;
    }
  };
  if (code == 0xE0 || code == 0xE1) return;  // prefixes: the next byte says what
  if (const std::uint8_t f = flag_of(make)) {
    flags = release ? (flags & ~f) : (flags | f);
    m.bda[shift_flags] = static_cast<std::uint8_t>(flags);
    return;
  }
  if (release) return;
  char ascii = make < ascii_of_make.size() ? ascii_of_make[make] : 0;
  if ((flags & 0x03) && ascii >= 'a' && ascii <= 'z') ascii = static_cast<char>(ascii - 'a' + 'A');
  const std::uint16_t tail = peek(bda_segment, kb_tail);
  std::uint16_t next = static_cast<std::uint16_t>(tail + 2);
  if (next >= kb_buffer_end) next = kb_buffer_start;
  if (next == peek(bda_segment, kb_head)) return;  // full: the BIOS would beep
  poke(bda_segment, tail, static_cast<std::uint16_t>((make << 8) | static_cast<std::uint8_t>(ascii)));
  poke(bda_segment, kb_tail, next);
}

// The palette a mode set loads: the 16 text colours, a grey ramp, a 6x6x6
// colour cube and a few dark greys.
void load_default_palette() {
  auto& dac = m.video.dac;
  static constexpr std::array<std::array<std::uint8_t, 3>, 16> cga = {{
      {0, 0, 0}, {0, 0, 42}, {0, 42, 0}, {0, 42, 42}, {42, 0, 0}, {42, 0, 42}, {42, 21, 0}, {42, 42, 42},
      {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63}, {63, 21, 21}, {63, 21, 63}, {63, 63, 21},
      {63, 63, 63}}};
  for (std::size_t i = 0; i < 16; ++i) dac[i] = cga[i];
  for (std::size_t i = 0; i < 16; ++i) {
    const auto g = static_cast<std::uint8_t>(i * 63 / 15);
    dac[16 + i] = {g, g, g};
  }
  for (std::size_t i = 0; i < 216; ++i) {
    const auto c = [](std::size_t v) { return static_cast<std::uint8_t>(v * 63 / 5); };
    dac[32 + i] = {c(i / 36), c(i / 6 % 6), c(i % 6)};
  }
  for (std::size_t i = 0; i < 8; ++i) {
    const auto g = static_cast<std::uint8_t>(i * 2);
    dac[248 + i] = {g, g, g};
  }
  ++m.video.dac_version;
}

void set_mode(std::uint8_t mode) {
  if (mode != 0x03 && mode != 0x13) return;  // the modes this card is asked for
  m.video.mode = mode;
  m.vga.fill(0);
  clear_text_screen();
  m.video.cursor_x = 0;
  m.video.cursor_y = 0;
  m.graphics_text.clear();
  load_default_palette();
}

void load_dac_block() {
  const std::uint32_t first = cpu.bx, count = cpu.cx;
  if (first >= 256) return;
  const std::uint32_t n = std::min<std::uint32_t>(count, 256 - first);
  const auto table = conventional(MK_FP(cpu.es, cpu.dx), 3 * n);
  if (table.empty()) return;
  for (std::uint32_t i = 0; i < n; ++i)
    for (std::uint32_t c = 0; c < 3; ++c) m.video.dac[first + i][c] = table[3 * i + c] & 0x3F;
  ++m.video.dac_version;
}

}  // namespace

void bios_video() {  // INT 10h
  if (cpu.ah() == 0x00) {
    set_mode(cpu.al());
  } else if (cpu.ax == 0x1012) {
    load_dac_block();
  }
}

isr default_vector(int n) {
  switch (n & 0xFF) {
    case 0x08: return bios_timer;
    case 0x09: return bios_keyboard;
    case 0x10: return bios_video;
    case 0x2F: return xms_multiplex;
    case 0x33: return mouse_driver;
    default: return iret;
  }
}

void reset_bios() {
  for (int n = 0; n < 256; ++n) m.vectors[static_cast<std::size_t>(n)] = default_vector(n);
  m.interrupts_enabled = true;
  poke(bda_segment, kb_head, kb_buffer_start);
  poke(bda_segment, kb_tail, kb_buffer_start);
  poke(bda_segment, 0x80, kb_buffer_start);
  poke(bda_segment, 0x82, kb_buffer_end);
  m.video = Video{};
  set_mode(0x03);
}

}  // namespace pc::detail
