// Small fixtures built in the tests: action files, PCX pictures, a scratch
// directory, and running a program on a freshly booted machine.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "fighters/act.h"
#include "platform/machine.h"

namespace fixture {

using Bytes = std::vector<std::uint8_t>;

// One frame of an action file.
struct Frame {
  std::uint8_t repeat = 1;
  std::vector<std::pair<std::int8_t, std::int8_t>> pairs;  // movement pairs 0.. (rest 0)
  std::uint8_t w = 1, h = 1;
  Bytes pixels;          // w * h bytes; empty: all pixels 1
  z20::Atack box{};      // the frame's Atack record
  std::size_t extra = 0; // bytes of padding after the sprite record
};

// The bytes of an action file: header, box table, size table, frame blocks.
Bytes make_act(const std::vector<Frame>& frames);
// A one-frame action of a w x h sprite of colour `color`.
Bytes simple_act(std::uint8_t w = 4, std::uint8_t h = 4, std::uint8_t color = 1);

// A 256-colour PCX of 320x200: header, run-length coded rows, 0Ch, palette.
Bytes make_pcx(const std::vector<std::uint8_t>& pixels, const std::array<std::uint8_t, 768>& palette);
// A picture of vertical stripes and a grey ramp palette.
Bytes simple_pcx();

// The 24 action file names.
const std::vector<std::string>& act_names();

// A fresh scratch directory, removed at destruction; the process's current
// directory is moved there while it lives and moved back afterwards.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  void write(const std::string& name, const Bytes& bytes) const;

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

// Writes back.pcx and all 24 action files (each `act`) into `dir`.
void write_set(const ScratchDir& dir, const Bytes& act = simple_act(), const Bytes& pcx = simple_pcx());

}  // namespace fixture
