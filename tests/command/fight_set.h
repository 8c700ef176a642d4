// A small set of action files on which hits land, and running the z20
// command in-process on it.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/command/run.h"
#include "match/z20.h"
#include "tests/support/fixtures.h"

namespace fight {

using fixture::Bytes;
using fixture::Frame;

// Every frame: a 4x4 sprite and a body box from (-2, -2) to (30, 60) around
// the fighter's position; the second box is empty.
inline Frame body(std::uint8_t repeat = 1, std::uint8_t color = 1) {
  Frame f;
  f.repeat = repeat;
  f.w = 4;
  f.h = 4;
  f.pixels.assign(16, color);
  f.box.x1 = 0xFE;
  f.box.y1 = 0xFE;
  f.box.x2 = 30;
  f.box.y2 = 60;
  return f;
}

inline Bytes frames(std::size_t n, std::uint8_t repeat = 1, std::uint8_t color = 1) {
  return fixture::make_act(std::vector<Frame>(n, body(repeat, color)));
}

// Fighter A's action 2 (facing 0): a plain frame, then an attack frame whose
// point (235, 20) lies inside B's body box at the start distance (A at 20,
// B at 250). Action 1 has six frames, so that it reaches frame 4. The hit
// reaction lasts 3 frames of 2 ticks that raise the fighter 1 pixel a tick,
// the knock-down 3 frames of 1 tick that each drop it 5 pixels.
inline void write(const fixture::ScratchDir& dir) {
  fixture::write_set(dir, frames(1), fixture::simple_pcx());
  for (const char side : {'a', 'b'}) {
    const std::string s(1, side);
    dir.write(s + "1.act", frames(6, 1, 2));
    dir.write(s + "2.act", frames(2, 1, 3));
    dir.write(s + "3.act", frames(2, 1, 4));
    Frame rise = body(2, 5);
    rise.pairs.assign(30, {0, -1});
    dir.write(s + "00.act", fixture::make_act({rise, rise, rise}));
    Frame fall = body(1, 6);
    fall.pairs.assign(30, {0, 5});
    dir.write(s + "01.act", fixture::make_act({fall, fall, fall}));
  }
  Frame strike = body(1, 3);
  strike.box.atck = 1;
  strike.box.xa = 235;
  strike.box.ya = 20;
  dir.write("a2.act", fixture::make_act({body(1, 3), strike}));
}

struct Result {
  int status = -1;
  std::string out, err;
};

inline Result run(std::vector<std::string> args) {
  std::vector<std::string_view> views(args.begin(), args.end());
  std::ostringstream out, err;
  Result r;
  r.status = z20cmd::run(views, out, err);
  r.out = out.str();
  r.err = err.str();
  return r;
}

inline std::string read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The number after "key": in a trace line, inside the object `object` when
// given ("A" or "B").
inline long long field(const std::string& line, const std::string& key, const std::string& object = "") {
  std::size_t from = 0;
  if (!object.empty()) from = line.find("\"" + object + "\":{");
  const std::string k = "\"" + key + "\":";
  const std::size_t at = line.find(k, from);
  if (at == std::string::npos) return -999999;
  return std::stoll(line.substr(at + k.size()));
}

inline bool is_match(const std::string& line) { return line.find("\"loop\":\"match\"") != std::string::npos; }

}  // namespace fight
