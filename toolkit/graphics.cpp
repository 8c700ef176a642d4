// Mode 13h, the off-screen buffer and drawing into it.
#include "graphics.h"

#include <algorithm>

#include "pc.h"

namespace z20 {

Picture ScrBuf{};
Picture Buf2nd{};
Picture Buf3rd{};
std::uint8_t* Scr = pc::video_memory();

namespace {

constexpr std::size_t sprite_head_bytes = 10;  // width, height, eight carried bytes

void set_mode(std::uint16_t ax) {
  pc::REGS r;
  r.ax = ax;
  pc::int86(0x10, r);
}

}  // namespace

void init_256() { set_mode(0x0013); }

void close_256() { set_mode(0x0003); }

void put_pixel(std::int16_t x, std::int16_t y, std::uint8_t color) {
  if (x < 0 || x >= screen_w || y < 0 || y >= screen_h) return;
  ScrBuf[static_cast<std::size_t>(y) * screen_w + static_cast<std::size_t>(x)] = color;
}

// Both outlines and fills run from the smaller corner up to, not including,
// the larger one, so the bottom-right corner of an outline stays untouched.
void rect(std::int16_t x, std::int16_t y, std::int16_t xx, std::int16_t yy, std::uint8_t color) {
  for (int c = std::min(x, xx); c < std::max(x, xx); ++c) {
    put_pixel(static_cast<std::int16_t>(c), y, color);
    put_pixel(static_cast<std::int16_t>(c), yy, color);
  }
  for (int r = std::min(y, yy); r < std::max(y, yy); ++r) {
    put_pixel(x, static_cast<std::int16_t>(r), color);
    put_pixel(xx, static_cast<std::int16_t>(r), color);
  }
}

void F_rect(std::int16_t x, std::int16_t y, std::int16_t xx, std::int16_t yy, std::uint8_t color) {
  for (int c = std::min(x, xx); c < std::max(x, xx); ++c)
    for (int r = std::min(y, yy); r < std::max(y, yy); ++r)
      put_pixel(static_cast<std::int16_t>(c), static_cast<std::int16_t>(r), color);
}

void put_img(std::int16_t x, std::int16_t y, std::span<const std::uint8_t> IMG) {
  if (IMG.size() < 2) return;
  const int w = IMG[0];
  const int h = IMG[1];
  // Only the rows and columns that land on the screen are visited.
  const int j0 = std::max(0, -int{x});
  const int j1 = std::min(w, screen_w - int{x});
  const int i0 = std::max(0, -int{y});
  const int i1 = std::min(h, screen_h - int{y});
  if (j0 >= j1 || i0 >= i1) return;
  for (int i = i0; i < i1; ++i) {
    const std::size_t src_row = sprite_head_bytes + static_cast<std::size_t>(i) * static_cast<std::size_t>(w);
    if (src_row >= IMG.size()) break;
    const int j_end = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(j1), IMG.size() - src_row));
    const int out_row = (y + i) * screen_w + x;  // where column j of this row lands, less j
    for (int j = j0; j < j_end; ++j) {
      const std::uint8_t p = IMG[src_row + static_cast<std::size_t>(j)];
      if (p != 0) ScrBuf[static_cast<std::size_t>(out_row + j)] = p;
    }
  }
}

}  // namespace z20
