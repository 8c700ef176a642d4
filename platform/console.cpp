// The console: the 80x25 text screen in mode 3, and in mode 13h 40x25 cells of
// 8x8 glyphs drawn straight into the frame memory. Text printed in mode 3 is
// also copied to the terminal as it is typed.
#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <iostream>
#include <utility>

#include "platform/internal.h"

namespace pc {

namespace font {
extern const unsigned char glyphs8[256 * 8];
extern const unsigned char glyphs16[256 * 16];
}  // namespace font

namespace detail {

constexpr int graphics_columns = 40;
constexpr int graphics_rows = 25;

// Columns and rows of the console in the mode that is on.
std::pair<int, int> console_size() {
  if (m.video.mode == 0x13) return {graphics_columns, graphics_rows};
  return {text_columns, text_rows};
}

namespace {

constexpr std::uint8_t graphics_text_color = 15;

std::function<void(const std::string&, bool)> terminal;

void scroll_text() {
  auto& t = m.video.text;
  std::memmove(t.data(), t.data() + text_columns, sizeof(TextCell) * text_columns * (text_rows - 1));
  for (int c = 0; c < text_columns; ++c) t[static_cast<std::size_t>((text_rows - 1) * text_columns + c)] = TextCell{};
}

void scroll_graphics() {
  std::memmove(m.vga.data(), m.vga.data() + 320 * 8, 320 * 192);
  std::memset(m.vga.data() + 320 * 192, 0, 320 * 8);
}

void draw_glyph(int col, int row, std::uint8_t ch) {
  const unsigned char* g = font::glyphs8 + ch * 8;
  for (int y = 0; y < 8; ++y) {
    std::uint8_t* line = m.vga.data() + (row * 8 + y) * 320 + col * 8;
    for (int x = 0; x < 8; ++x) line[x] = (g[y] & (0x80 >> x)) ? graphics_text_color : 0;
  }
}

void put_char(char c) {
  Video& v = m.video;
  const bool graphics = v.mode == 0x13;
  const std::pair<int, int> size = console_size();
  const int columns = size.first, rows = size.second;  // named, so that the lambda below can take them
  const auto new_line = [&] {
    v.cursor_x = 0;
    if (++v.cursor_y >= rows) {
      v.cursor_y = rows - 1;
      graphics ? scroll_graphics() : scroll_text();
    }
  };
  if (c == '\n') return new_line();
  if (c == '\r') {
    v.cursor_x = 0;
    return;
  }
  if (v.cursor_x >= columns) new_line();
  const auto ch = static_cast<std::uint8_t>(c);
  if (graphics) {
    draw_glyph(v.cursor_x, v.cursor_y, ch);
  } else {
    v.text[static_cast<std::size_t>(v.cursor_y * text_columns + v.cursor_x)] = {ch, 0x07};
  }
  ++v.cursor_x;
}

}  // namespace

void clear_text_screen() { m.video.text.fill(TextCell{}); }

void terminal_write(const std::string& text, bool is_error) {
  if (text.empty() || run_state.replaying) return;
  if (terminal) return terminal(text, is_error);
  std::ostream& out = is_error ? std::cerr : std::cout;
  out << text << std::flush;
}

}  // namespace detail

using detail::m;

void gotoxy(int x, int y) {
  const auto [columns, rows] = detail::console_size();
  m.video.cursor_x = std::clamp(x - 1, 0, columns - 1);
  m.video.cursor_y = std::clamp(y - 1, 0, rows - 1);
  m.graphics_text.clear();
}

int printf(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) return n;
  const std::string text(buffer, static_cast<std::size_t>(std::min<int>(n, sizeof buffer - 1)));
  for (const char c : text) detail::put_char(c);
  if (m.video.mode == 0x13) {
    m.graphics_text = text;  // a fatal message is one call
  } else {
    detail::terminal_write(text, false);
  }
  return n;
}

void set_terminal(std::function<void(const std::string&, bool)> sink) { detail::terminal = std::move(sink); }

std::span<const std::uint8_t, 8> glyph8(std::uint8_t ch) {
  return std::span<const std::uint8_t, 8>(font::glyphs8 + ch * 8, 8);
}

std::span<const std::uint8_t, 16> glyph16(std::uint8_t ch) {
  return std::span<const std::uint8_t, 16>(font::glyphs16 + ch * 16, 16);
}

}  // namespace pc
