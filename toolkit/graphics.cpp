// Mode 13h, the off-screen buffer and drawing into it.
#include "toolkit/graphics.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/pc.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define Z20_BLEND64 1
#endif

namespace z20 {

// On cache lines of their own, as video memory is: a whole frame moved
// between two of them goes at the speed of a copy between aligned buffers
// wherever the linker puts them.
alignas(64) Picture ScrBuf{};
alignas(64) Picture Buf2nd{};
alignas(64) Picture Buf3rd{};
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

using Block = std::array<std::uint8_t, 16>;

// n pixels of one colour from p: 16 at a time, the last block overlapping the
// one before (a fill of a row's length is not worth a string instruction's
// start-up).
void fill_row(std::uint8_t* p, int n, std::uint8_t color) {
  if (n < 16) {
    for (int k = 0; k < n; ++k) p[k] = color;
    return;
  }
  Block b;
  b.fill(color);
  for (int k = 0; k + 16 <= n; k += 16) std::memcpy(p + k, b.data(), 16);
  std::memcpy(p + n - 16, b.data(), 16);
}

// Columns c0..c1-1 of row r, and rows r0..r1-1 of column c, as far as they
// lie on the screen.
void row_span(int r, int c0, int c1, std::uint8_t color) {
  if (r < 0 || r >= screen_h) return;
  c0 = std::max(c0, 0);
  c1 = std::min(c1, screen_w);
  if (c0 < c1) fill_row(ScrBuf.data() + r * screen_w + c0, c1 - c0, color);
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

// 16 pixels of a sprite over the screen's: a transparent one (0) keeps what
// was there. Every pixel is written, so that a row goes through vector
// instructions instead of a branch a pixel.
Block load16(const std::uint8_t* p) {
  Block b;
  std::memcpy(b.data(), p, 16);
  return b;
}

Block blend16(const Block& s, Block d) {
  for (int b = 0; b < 16; ++b) d[b] = s[b] != 0 ? s[b] : d[b];
  return d;
}

// One pixel the same way, without a branch on its transparency.
void blend1(std::uint8_t& out, std::uint8_t p) {
  out = static_cast<std::uint8_t>(p | (out & -static_cast<unsigned>(p == 0)));
}

// A sprite's part on the screen: `rows` rows of n pixels, src[k] landing on
// out[k]; the next row lies a screen's width further on and `stride` further
// in the sprite.
struct Rows {
  std::uint8_t* out;
  const std::uint8_t* src;
  int n, rows, stride;
};

// A row of 16 or more ends with a block that overlaps the one before it: its
// screen pixels are read before the row's first write, so that both blocks
// write the same bytes and no read waits for a write to the same place.
void blend_rows16(const Rows& r) {
  for (int i = 0; i < r.rows; ++i) {
    std::uint8_t* out = r.out + i * screen_w;
    const std::uint8_t* src = r.src + i * r.stride;
    if (r.n < 16) {
      for (int k = 0; k < r.n; ++k) blend1(out[k], src[k]);
      continue;
    }
    const Block last = blend16(load16(src + r.n - 16), load16(out + r.n - 16));
    for (int k = 0; k + 16 <= r.n; k += 16) {
      const Block b = blend16(load16(src + k), load16(out + k));
      std::memcpy(out + k, b.data(), 16);
    }
    std::memcpy(out + r.n - 16, last.data(), 16);
  }
}

#ifdef Z20_BLEND64
// 64 pixels at a time with AVX-512: the sprite's opaque pixels stored under a
// mask, the screen's left as they are; the row's last part loaded under a
// mask too, so that nothing past the row is read.
__attribute__((target("avx512bw"))) void blend_rows64(const Rows& r) {
  const int tail = r.n % 64;
  const __mmask64 in = tail ? ~std::uint64_t{0} >> (64 - tail) : 0;
  for (int i = 0; i < r.rows; ++i) {
    std::uint8_t* out = r.out + i * screen_w;
    const std::uint8_t* src = r.src + i * r.stride;
    int k = 0;
    for (; k + 64 <= r.n; k += 64) {
      const __m512i s = _mm512_loadu_si512(src + k);
      _mm512_mask_storeu_epi8(out + k, _mm512_test_epi8_mask(s, s), s);
    }
    if (tail) {
      const __m512i s = _mm512_maskz_loadu_epi8(in, src + k);
      _mm512_mask_storeu_epi8(out + k, _mm512_test_epi8_mask(s, s), s);
    }
  }
}

bool has_avx512bw() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512bw");
}
#endif

void blend_rows(const Rows& r) {
#ifdef Z20_BLEND64
  if (blend64) return blend_rows64(r);
#endif
  blend_rows16(r);
}

}  // namespace

#ifdef Z20_BLEND64
bool blend64 = has_avx512bw();
#else
bool blend64 = false;
#endif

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
  // The rows the span holds to their last visible pixel, then at most one it
  // cuts short; none after that.
  const auto row_start = [&](int i) { return sprite_head_bytes + static_cast<std::size_t>(i) * static_cast<std::size_t>(w); };
  int whole = i0;
  if (IMG.size() >= sprite_head_bytes + static_cast<std::size_t>(j1))
    whole = std::min<std::size_t>(i1, (IMG.size() - sprite_head_bytes - static_cast<std::size_t>(j1)) / static_cast<std::size_t>(w) + 1);
  whole = std::max(whole, i0);
  const auto rows = [&](int i, int n, int count) {
    return Rows{ScrBuf.data() + ((y + i) * screen_w + x + j0), IMG.data() + row_start(i) + j0, n, count, w};
  };
  if (whole > i0) blend_rows(rows(i0, j1 - j0, whole - i0));
  if (whole < i1 && row_start(whole) + static_cast<std::size_t>(j0) < IMG.size())
    blend_rows(rows(whole, static_cast<int>(IMG.size() - row_start(whole)) - j0, 1));
}

}  // namespace z20
