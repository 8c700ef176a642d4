/*
 * Builds random input for whole matches and runs the command on it inside the test process. The
 * functions that draw share the caller's generator by reference, so the number and order of draws
 * decide the files and key text that come out: one more draw changes what a given seed yields from
 * there on. A set is a background picture plus action files, and a key schedule is plain text for
 * a keys file. Running the command hands back its exit status and both captured streams.
 */
#include "tests/hardening/match_runs.h"

#include <fstream>
#include <sstream>
#include <string_view>

#include "fighters/act.h"
#include "hosts/command/run.h"

namespace hardening {

namespace fs = std::filesystem;
using fixture::Bytes;
using fixture::Frame;

namespace {

// Both ends can be drawn, and lo must not exceed hi.
int pick(std::mt19937& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
std::uint8_t byte(std::mt19937& rng) { return static_cast<std::uint8_t>(pick(rng, 0, 255)); }

}  // namespace

Outcome run_z20(const std::vector<std::string>& args) {
  // The views point into args, which therefore has to outlive the run.
  const std::vector<std::string_view> views(args.begin(), args.end());
  std::ostringstream out, err;
  Outcome o;
  o.status = z20cmd::run(views, out, err);
  o.out = out.str();
  o.err = err.str();
  return o;
}

std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

Bytes random_act(std::mt19937& rng) {
  std::vector<Frame> frames(static_cast<std::size_t>(pick(rng, 1, 20)));
  // Half the files strike often at bodies that fill most of the boxes' reach.
  const bool fierce = pick(rng, 0, 1) == 1;
  for (Frame& f : frames) {
    f.repeat = static_cast<std::uint8_t>(pick(rng, 0, 30));
    f.pairs.resize(30);
    // Mostly small steps; now and then a wild one that throws the fighter off the screen.
    const int reach = pick(rng, 0, 9) == 0 ? 127 : 3;
    for (auto& [dx, dy] : f.pairs) {
      dx = static_cast<std::int8_t>(pick(rng, -reach, reach));
      dy = static_cast<std::int8_t>(pick(rng, -reach, reach));
    }
    f.w = static_cast<std::uint8_t>(pick(rng, 0, 40));
    f.h = static_cast<std::uint8_t>(pick(rng, 0, 40));
    f.pixels.resize(std::size_t{f.w} * f.h);
    for (std::uint8_t& p : f.pixels) p = pick(rng, 0, 3) == 0 ? 0 : byte(rng);
    // Boxes anywhere, degenerate and inside out among them.
    std::uint8_t* box = &f.box.atck;
    // Walks the struct byte by byte from atck, so atck must stay its first member.
    for (std::size_t k = 0; k < sizeof(z20::Atack); ++k) box[k] = byte(rng);
    f.box.atck = static_cast<std::uint8_t>(pick(rng, 0, 2));
    if (fierce) {
      f.box.atck = static_cast<std::uint8_t>(pick(rng, 0, 1));
      // As signed bytes the edges are -128 to -96 and 96 to 127, so a body spans at least 192 each
      // way.
      f.box.x1 = f.box.y1 = static_cast<std::uint8_t>(pick(rng, 0x80, 0xA0));
      f.box.x2 = f.box.y2 = static_cast<std::uint8_t>(pick(rng, 0x60, 0x7F));
    }
    f.extra = static_cast<std::size_t>(pick(rng, 0, 3) == 0 ? pick(rng, 1, 100) : 0);
  }
  return fixture::make_act(frames);
}

Bytes random_pcx(std::mt19937& rng) {
  std::vector<std::uint8_t> pixels(64000);
  for (std::size_t i = 0; i < pixels.size();) {
    // Runs of up to 80 exceed the 63 pixels one PCX run code can hold, and they may cross row
    // ends.
    const std::size_t run = static_cast<std::size_t>(pick(rng, 1, 80));
    const std::uint8_t v = byte(rng);
    for (std::size_t k = 0; k < run && i < pixels.size(); ++k) pixels[i++] = v;
  }
  std::array<std::uint8_t, 768> palette{};
  for (std::uint8_t& c : palette) c = byte(rng);
  return fixture::make_pcx(pixels, palette);
}

void write_random_set(const fs::path& dir, std::mt19937& rng) {
  const auto put = [&](const std::string& name, const Bytes& b) {
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  };
  put("back.pcx", random_pcx(rng));
  for (const std::string& name : fixture::act_names()) put(name, random_act(rng));
}

std::string random_keys(std::mt19937& rng, std::uint64_t last_tick, bool brawl) {
  // The players' keys; 0 stands for a grey cursor key (E0h and its code).
  static constexpr std::uint8_t keys[] = {0x02, 0x03, 0x12, 0x13, 0x1F, 0x20, 0x21, 0x2D, 0x2E, 0x2F,
                                          0x47, 0x48, 0x4B, 0x4C, 0x4D, 0x4F, 0x50, 0x51, 0x00};
  static constexpr std::uint8_t grey[] = {0x47, 0x48, 0x4B, 0x4D, 0x4F, 0x50, 0x51};
  std::ostringstream s;
  const std::uint64_t space = static_cast<std::uint64_t>(pick(rng, 1, 4));
  s << space << " 39\n";
  char hex[4];
  // Starts after Space and stops before last_tick, which keeps the ticks ascending and leaves Esc
  // a line of its own.
  for (std::uint64_t tick = space + 1; tick < last_tick; ++tick) {
    // Outside a brawl about one tick in four has keys; a brawl skips that draw.
    const int events = brawl || pick(rng, 0, 3) == 0 ? pick(rng, 1, 4) : 0;
    if (events == 0) continue;
    s << tick;
    for (int e = 0; e < events; ++e) {
      // Now and then any byte at all, as a keyboard may send it.
      if (pick(rng, 0, 19) == 0) {
        std::snprintf(hex, sizeof hex, " %02x", byte(rng));
        s << hex;
        continue;
      }
      std::uint8_t code = keys[pick(rng, 0, static_cast<int>(std::size(keys)) - 1)];
      if (code == 0) {
        code = grey[pick(rng, 0, static_cast<int>(std::size(grey)) - 1)];
        s << " e0";
      }
      // Bit 7 marks the release: 4Bh becomes CBh, and a grey key keeps its E0h in front.
      if (pick(rng, 0, 1)) code |= 0x80;  // a release
      std::snprintf(hex, sizeof hex, " %02x", code);
      s << hex;
    }
    s << "\n";
  }
  s << last_tick << " 01\n";
  return s.str();
}

}  // namespace hardening
