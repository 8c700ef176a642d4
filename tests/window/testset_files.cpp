/*
 * Builds a playable set of fighters from plain coloured blocks and writes it to disk. Every action
 * file is first filled with generated frames, then one is written again with a striking frame in
 * its middle.
 */
#include "tests/window/testset.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"

namespace {

using fixture::Bytes;
using fixture::Frame;

// A w x h block of `color` with a darker border, its body box around it.
Frame body(std::uint8_t color, std::uint8_t repeat = 1) {
  Frame f;
  f.repeat = repeat;
  f.w = 24;
  f.h = 48;
  f.pixels.assign(std::size_t{f.w} * f.h, color);
  for (std::size_t y = 0; y < f.h; ++y) {
    for (std::size_t x = 0; x < f.w; ++x) {
      // Halving the colour index gives the border, so it shows against the inside only if the
      // palette differs there.
      if (x == 0 || y == 0 || x + 1 == f.w || y + 1 == f.h) f.pixels[y * f.w + x] = static_cast<std::uint8_t>(color / 2);
    }
  }
  f.box.x1 = 0;
  f.box.y1 = 0;
  // The right and bottom edges lie one past the last pixel, 23 and 47.
  f.box.x2 = 24;
  f.box.y2 = 48;
  return f;
}

Bytes action(std::uint8_t color, std::size_t frames) {
  std::vector<Frame> all;
  for (std::size_t i = 0; i < frames; ++i) all.push_back(body(static_cast<std::uint8_t>(color + 8 * i), 2));
  return fixture::make_act(all);
}

void write(const std::filesystem::path& dir, const std::string& name, const Bytes& bytes) {
  std::ofstream out(dir / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

void write_testset(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  write(dir, "back.pcx", fixture::simple_pcx());
  int n = 0;
  // Colours step by 9 and repeat after twelve names, from 40 to 139.
  for (const std::string& name : fixture::act_names()) write(dir, name, action(static_cast<std::uint8_t>(40 + 9 * (n++ % 12)), 3));
  Frame strike = body(200);
  strike.box.atck = 1;
  strike.box.xa = 235;
  strike.box.ya = 20;
  // Written after the loop, since opening the file truncates it and the last write stays.
  write(dir, "a2.act", fixture::make_act({body(190), strike, body(190)}));
}
