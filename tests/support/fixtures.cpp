/*
 * Builds action files and pictures as byte vectors in memory and writes them into a temporary
 * directory. make_act and make_pcx lay out the formats, the simple_ functions feed them plain
 * content, and write_set stores one action under all the names beside one picture. A ScratchDir
 * changes the current directory of the whole process, so nested ones must end in reverse order.
 */
#include "tests/support/fixtures.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>


namespace fixture {

namespace {

// Low byte first. The buffer must already reach past at + 1; nothing is grown here.
void put16(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

Bytes atack_bytes(const z20::Atack& a) {
  return {a.atck, a.dfns, a.xa, a.ya, a.x1, a.y1, a.x2, a.y2, a.x3, a.y3, a.x4, a.y4, a.x5, a.y5, a.x6, a.y6};
}

}  // namespace

Bytes make_act(const std::vector<Frame>& frames) {
  // 16 bytes of text, 20 boxes of 16 bytes from 16, and 64 two-byte entries from 336: 464 in all.
  Bytes file(464, 0);
  for (std::size_t i = 0; i < 16; ++i) file[i] = static_cast<std::uint8_t>("z20 test action "[i]);
  for (std::size_t f = 0; f < frames.size() && f < 20; ++f) {
    const Bytes a = atack_bytes(frames[f].box);
    std::copy(a.begin(), a.end(), file.begin() + 16 + 16 * static_cast<std::ptrdiff_t>(f));
  }
  for (std::size_t f = 0; f < frames.size(); ++f) {
    const Frame& fr = frames[f];
    // The repeat byte and 30 pairs make 61 bytes and the sprite's header 10, so pixels start at
    // 71. A 4x4 frame without padding takes 87 bytes.
    Bytes block(61 + 10 + std::size_t{fr.w} * fr.h + fr.extra, 0);
    block[0] = fr.repeat;
    for (std::size_t k = 0; k < fr.pairs.size() && k < 30; ++k) {
      block[1 + 2 * k] = static_cast<std::uint8_t>(fr.pairs[k].first);
      block[2 + 2 * k] = static_cast<std::uint8_t>(fr.pairs[k].second);
    }
    block[61] = fr.w;
    block[62] = fr.h;
    for (std::size_t p = 0; p < std::size_t{fr.w} * fr.h; ++p)
      block[71 + p] = fr.pixels.empty() ? 1 : fr.pixels.at(p);
    // Entry 63 is kept for the index of the last frame, written after the loop, so only the first
    // 63 frames get a size entry.
    if (f < 63) put16(file, 336 + 2 * f, static_cast<std::uint16_t>(block.size()));
    file.insert(file.end(), block.begin(), block.end());
  }
  put16(file, 336 + 2 * 63, static_cast<std::uint16_t>(frames.empty() ? 0 : frames.size() - 1));
  return file;
}

Bytes simple_act(std::uint8_t w, std::uint8_t h, std::uint8_t color) {
  Frame f;
  f.w = w;
  f.h = h;
  f.pixels.assign(std::size_t{w} * h, color);
  return make_act({f});
}

Bytes make_pcx(const std::vector<std::uint8_t>& pixels, const std::array<std::uint8_t, 768>& palette) {
  Bytes file(128, 0);
  file[0] = 0x0A;
  file[1] = 5;
  file[2] = 1;
  file[3] = 8;
  put16(file, 8, 319);
  put16(file, 10, 199);
  put16(file, 12, 320);
  put16(file, 14, 200);
  file[65] = 1;
  put16(file, 66, 320);
  put16(file, 68, 1);
  for (std::size_t row = 0; row < 200; ++row) {
    std::size_t x = 0;
    while (x < 320) {
      const std::uint8_t v = pixels.at(row * 320 + x);
      std::size_t run = 1;
      while (x + run < 320 && run < 63 && pixels.at(row * 320 + x + run) == v) ++run;
      // The top two bits mark a count, leaving six for it, hence runs of at most 63. A lone value
      // from 0xC0 up would look like a count and needs one of its own: 0xC8 becomes C1 C8, while a
      // lone 0x11 stays as it is.
      if (run > 1 || v >= 0xC0) {
        file.push_back(static_cast<std::uint8_t>(0xC0 | run));
        file.push_back(v);
      } else {
        file.push_back(v);
      }
      x += run;
    }
  }
  file.push_back(0x0C);
  file.insert(file.end(), palette.begin(), palette.end());
  return file;
}

Bytes simple_pcx() {
  std::vector<std::uint8_t> pixels(64000);
  // Sixteen stripes of 20 pixels, coloured 16 to 31.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>((i % 320) / 20 + 16);
  std::array<std::uint8_t, 768> palette{};
  for (std::size_t k = 0; k < 256; ++k)
    for (std::size_t c = 0; c < 3; ++c) palette[3 * k + c] = static_cast<std::uint8_t>(k);
  return make_pcx(pixels, palette);
}

const std::vector<std::string>& act_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const char side : {'a', 'b'})
      for (const char* stem : {"0", "1", "2", "3", "4", "5", "6", "7", "41", "42", "00", "01"})
        n.push_back(std::string(1, side) + stem + ".act");
    return n;
  }();
  return names;
}

ScratchDir::ScratchDir() : previous_(std::filesystem::current_path()) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "z20-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs a writable string, which then holds the real
  // path.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
  std::filesystem::current_path(path_);
}

ScratchDir::~ScratchDir() {
  // The error codes keep the destructor from throwing. The process leaves the directory before it
  // is removed.
  std::error_code ec;
  std::filesystem::current_path(previous_, ec);
  std::filesystem::remove_all(path_, ec);
}

void ScratchDir::write(const std::string& name, const Bytes& bytes) const {
  std::ofstream out(path_ / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void write_set(const ScratchDir& dir, const Bytes& act, const Bytes& pcx) {
  dir.write("back.pcx", pcx);
  for (const std::string& name : act_names()) dir.write(name, act);
}

}  // namespace fixture
