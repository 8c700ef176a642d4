// Mode 13h, the off-screen buffer and drawing into it.
#include "toolkit/graphics.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/pc.h"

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

namespace {

// Columns c0..c1-1 of row r, and rows r0..r1-1 of column c, as far as they
// lie on the screen.
void row_span(int r, int c0, int c1, std::uint8_t color) {
  if (r < 0 || r >= screen_h) return;
  c0 = std::max(c0, 0);
  c1 = std::min(c1, screen_w);
  if (c0 < c1) std::fill_n(ScrBuf.begin() + r * screen_w + c0, c1 - c0, color);
}

void column_span(int c, int r0, int r1, std::uint8_t color) {
  if (c < 0 || c >= screen_w) return;
  for (int r = std::max(r0, 0); r < std::min(r1, screen_h); ++r)
    ScrBuf[static_cast<std::size_t>(r * screen_w + c)] = color;
}

}  // namespace

// Both outlines and fills run from the smaller corner up to, not including,
// the larger one, so the bottom-right corner of an outline stays untouched.
// The outline's rows are y and yy, its columns x and xx, as given.
void rect(std::int16_t x, std::int16_t y, std::int16_t xx, std::int16_t yy, std::uint8_t color) {
  const int c0 = std::min(x, xx), c1 = std::max(x, xx);
  const int r0 = std::min(y, yy), r1 = std::max(y, yy);
  row_span(y, c0, c1, color);
  row_span(yy, c0, c1, color);
  column_span(x, r0, r1, color);
  column_span(xx, r0, r1, color);
}

void F_rect(std::int16_t x, std::int16_t y, std::int16_t xx, std::int16_t yy, std::uint8_t color) {
  const int c0 = std::min(x, xx), c1 = std::max(x, xx);
  for (int r = std::min(y, yy); r < std::max(y, yy); ++r) row_span(r, c0, c1, color);
}

namespace {

// 16 pixels of a sprite row over the screen's: a transparent one (0) keeps
// what was there. Every pixel is written, so that the row goes through
// vector instructions instead of a branch a pixel.
void blend16(std::uint8_t* out, const std::uint8_t* src) {
  std::array<std::uint8_t, 16> s, d;
  std::memcpy(s.data(), src, 16);
  std::memcpy(d.data(), out, 16);
  for (int b = 0; b < 16; ++b) d[b] = s[b] != 0 ? s[b] : d[b];
  std::memcpy(out, d.data(), 16);
}

// One pixel the same way, without a branch on its transparency.
void blend1(std::uint8_t& out, std::uint8_t p) {
  out = static_cast<std::uint8_t>(p | (out & -static_cast<unsigned>(p == 0)));
}

}  // namespace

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
    if (j_end <= j0) continue;
    // The row's visible pixels, src[k] landing on out[k].
    const std::uint8_t* src = IMG.data() + src_row + j0;
    std::uint8_t* out = ScrBuf.data() + ((y + i) * screen_w + x + j0);
    const int n = j_end - j0;
    int k = 0;
    for (; k + 16 <= n; k += 16) blend16(out + k, src + k);
    for (; k < n; ++k) blend1(out[k], src[k]);
  }
}

}  // namespace z20
