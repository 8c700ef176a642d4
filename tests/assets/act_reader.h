// Reads the bytes of an action file back into frames, independently of the
// generator's encoder, so that the tests check what the game will read.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace z20_test {

struct ReadFrame {
  int repeat = 0;
  std::array<int, 30> dx{}, dy{};
  int w = 0, h = 0;
  std::vector<std::uint8_t> pixels;
  int atck = 0, xa = 0, ya = 0;
  std::array<int, 4> body{}, legs{};  // x1, y1, x2, y2 as signed offsets
};

inline int s8(std::uint8_t b) { return b < 128 ? b : b - 256; }

inline std::vector<ReadFrame> read_act(const std::vector<std::uint8_t>& f) {
  auto word = [&](std::size_t at) { return f[at] | (f[at + 1] << 8); };
  const int frames = word(336 + 2 * 63) + 1;
  std::vector<ReadFrame> out;
  std::size_t at = 464;
  for (int i = 0; i < frames; ++i) {
    ReadFrame r;
    const std::uint8_t* box = &f[16 + 16 * static_cast<std::size_t>(i)];
    r.atck = box[0];
    r.xa = box[2];
    r.ya = box[3];
    r.body = {s8(box[4]), s8(box[5]), s8(box[6]), s8(box[7])};
    r.legs = {s8(box[12]), s8(box[13]), s8(box[14]), s8(box[15])};
    const std::size_t length = static_cast<std::size_t>(word(336 + 2 * static_cast<std::size_t>(i)));
    const std::uint8_t* b = &f[at];
    r.repeat = b[0];
    for (std::size_t k = 0; k < 30; ++k) {
      r.dx[k] = s8(b[1 + 2 * k]);
      r.dy[k] = s8(b[2 + 2 * k]);
    }
    r.w = b[61];
    r.h = b[62];
    r.pixels.assign(b + 71, b + 71 + r.w * r.h);
    out.push_back(r);
    at += length;
  }
  return out;
}

// The columns and rows the figure covers within its sprite.
struct Extent {
  int x0 = 1 << 20, x1 = -1, y0 = 1 << 20, y1 = -1;
};
inline Extent extent(const ReadFrame& f) {
  Extent e;
  for (int y = 0; y < f.h; ++y)
    for (int x = 0; x < f.w; ++x)
      if (f.pixels[static_cast<std::size_t>(y * f.w + x)] != 0) {
        e.x0 = x < e.x0 ? x : e.x0;
        e.x1 = x > e.x1 ? x : e.x1;
        e.y0 = y < e.y0 ? y : e.y0;
        e.y1 = y > e.y1 ? y : e.y1;
      }
  return e;
}

}  // namespace z20_test
