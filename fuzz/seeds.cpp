// Writes the fuzz targets' seed corpora, made with the tests' fixtures:
//   z20_fuzz_seeds DIR   ->  DIR/act, DIR/pcx, DIR/input, DIR/match
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/targets.h"
#include "tests/support/fixtures.h"

namespace {

namespace fs = std::filesystem;
using fixture::Bytes;
using fixture::Frame;

void put(const fs::path& dir, const std::string& name, const Bytes& b) {
  fs::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                    static_cast<std::streamsize>(b.size()));
}

void put(const fs::path& dir, const std::string& name, const std::string& s) { put(dir, name, Bytes(s.begin(), s.end())); }

// A text with NUL bytes in it, whole.
template <std::size_t N>
std::string with_nuls(const char (&s)[N]) {
  return std::string(s, N - 1);
}

// The header's first bytes place the fighters, pick the action, the powers and the hold keys.
Bytes placed(Bytes file, std::int16_t ax, std::int16_t ay, std::int16_t bx, std::int16_t by, std::uint8_t No,
             std::uint8_t pwr, std::uint8_t holds) {
  const std::int16_t w[] = {ax, ay, bx, by};
  for (std::size_t i = 0; i < 4; ++i) {
    file[2 * i] = static_cast<std::uint8_t>(w[i]);
    file[2 * i + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(w[i]) >> 8);
  }
  file[8] = No;
  file[9] = pwr;
  file[10] = holds;
  return file;
}

Frame frame(std::uint8_t repeat, std::uint8_t w, std::uint8_t h, std::uint8_t color) {
  Frame f;
  f.repeat = repeat;
  f.w = w;
  f.h = h;
  f.pixels.assign(std::size_t{w} * h, color);
  for (std::size_t i = 0; i < f.pixels.size(); i += 3) f.pixels[i] = 0;  // some transparent pixels
  return f;
}

void act_seeds(const fs::path& dir) {
  put(dir, "simple", placed(fixture::simple_act(), 20, 90, 250, 90, 0, 100, 0));
  Frame walk = frame(3, 6, 8, 2);
  walk.pairs = {{2, 0}, {2, 0}, {-1, 1}};
  Frame strike = frame(1, 8, 4, 3);
  strike.box = {1, 0, 30, 20, 0xFE, 0xFE, 30, 60, 0, 0, 0, 0, 2, 2, 10, 10};
  put(dir, "walk-strike", placed(fixture::make_act({walk, strike, frame(0, 3, 3, 4)}), 100, 90, 130, 90, 1, 100, 0));
  Frame far = frame(30, 2, 2, 5);
  far.pairs.assign(30, {127, -128});
  put(dir, "far-off", placed(fixture::make_act({far, far}), 300, 190, -20, -5, 4, 0, 3));
  std::vector<Frame> many;
  for (std::uint8_t f = 0; f < 20; ++f) many.push_back(frame(static_cast<std::uint8_t>(f % 4), f, 2, f));
  put(dir, "twenty-frames", placed(fixture::make_act(many), 0, 0, 319, 199, 9, 50, 1));
  Frame padded = frame(2, 16, 16, 7);
  padded.extra = 40;
  // Two files, the fighters close enough to swap sides as they move.
  Bytes pair = placed(fixture::make_act({walk, walk, strike}), 140, 90, 150, 90, 1, 100, 0);
  const std::string marker = "\xFE" "B0\xFE";
  pair.insert(pair.end(), marker.begin(), marker.end());
  const Bytes other = fixture::make_act({strike, frame(2, 5, 5, 6)});
  pair.insert(pair.end(), other.begin(), other.end());
  put(dir, "two-files", pair);
  put(dir, "padded", placed(fixture::make_act({padded}), -10, 80, 200, 100, 11, 0, 2));
}

void pcx_seeds(const fs::path& dir) {
  put(dir, "stripes", fixture::simple_pcx());
  std::array<std::uint8_t, 768> palette{};
  for (std::size_t k = 0; k < 768; ++k) palette[k] = static_cast<std::uint8_t>(k * 7);
  std::vector<std::uint8_t> pixels(64000);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 31 / 7);
  Bytes noisy = fixture::make_pcx(pixels, palette);
  noisy.resize(128 + 3000);  // cut short: the rest decodes from end-of-file values
  put(dir, "short", noisy);
  Bytes runs(128, 0);
  for (int i = 0; i < 40; ++i) {
    runs.push_back(static_cast<std::uint8_t>(0xC0 | (i % 64)));
    runs.push_back(static_cast<std::uint8_t>(i * 5));
  }
  runs.push_back(0x0C);
  runs.insert(runs.end(), palette.begin(), palette.end());
  put(dir, "runs", runs);
}

void input_seeds(const fs::path& dir) {
  put(dir, "keys", std::string("# Space, then a fight\n1 39\n2 b9\n5 13 48\n7 93 c8 e0 48\n7 e0 c8\n40 01\n"));
  put(dir, "record", std::string("# z20 key record: TICK BYTE...\n1 39 01\n"));
  put(dir, "options", with_nuls("--headless\0--keys\0keys.txt\0--trace=t.jsonl\0--shot\0003:a.png\0--xms-kb\0"
                                "4000\0--max-ticks\0500"));
  put(dir, "window", with_nuls("--scale=3\0--volume\00050\0--mute\0--fullscreen\0--square-pixels"));
  put(dir, "bytes", Bytes{0x39, 0xB9, 0xE0, 0x48, 0xE0, 0xC8, 0xE1, 0x1D, 0x45, 0xFA, 0x7F, 0x00, 0x80});
}

// Key events as the match target reads them: (ticks later, byte) pairs.
void match_seeds(const fs::path& dir) {
  // B walks left into A, both strike, B holds its block; Esc at the end.
  put(dir, "fight", Bytes{0, 0x4B, 3, 0x13, 1, 0x93, 2, 0x48, 3, 0xC8, 3, 0x2E, 1, 0xAE, 2, 0x4C,
                          3, 0x51, 3, 0xD1, 3, 0xCC, 3, 0x12, 3, 0x92, 3, 0xCB, 3, 0x01});
  // The grey cursor keys and fighter A walking right while striking.
  put(dir, "grey-keys", Bytes{0, 0x21, 0, 0xE0, 0, 0x4B, 3, 0x13, 3, 0x93, 3, 0xE0, 0, 0xCB, 2, 0x2D, 3, 0xAD});
  // Keys held for long: no Esc, the run ends at the tick limit.
  put(dir, "held", Bytes{0, 0x21, 0, 0x4B, 0, 0x13, 0, 0x48});
}

// Datagrams as the other machine sends them: a hello, B's keys, a hash, a
// goodbye, and a run of them cut at 7Fh 7Fh.
void packet_seeds(const fs::path& dir) {
  const Bytes hello = {'Z', 'N', 1, 1, 0, 0, 0, 1, 0, 0x34, 0x12, 0, 0, 5, '0', '.', '1', '.', '0'};
  const Bytes input = {'Z', 'N', 2, 2, 0, 0, 0, 7, 0, 0, 0, 2, 5, 0, 0, 0, 8, 0, 0, 0, 2, 0x4B, 0xCB, 1, 0x39};
  const Bytes hash = {'Z', 'N', 3, 3, 0, 0, 0, 16, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  const Bytes bye = {'Z', 'N', 4, 4, 0, 0, 0, 1, 0x90, 1, 0, 0};
  put(dir, "hello", hello);
  put(dir, "input", input);
  put(dir, "hash", hash);
  put(dir, "bye", bye);
  Bytes run = hello;
  for (const Bytes* b : {&input, &input, &hash, &bye}) {
    run.push_back(0x7F);
    run.push_back(0x7F);
    run.insert(run.end(), b->begin(), b->end());
  }
  put(dir, "run", run);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: z20_fuzz_seeds DIR\n");
    return 2;
  }
  const fs::path root = argv[1];
  act_seeds(root / "act");
  pcx_seeds(root / "pcx");
  input_seeds(root / "input");
  match_seeds(root / "match");
  put(root / "state", "file", z20fuzz::state_seed(true));
  put(root / "state", "body", z20fuzz::state_seed(false));
  const auto edits = z20fuzz::state_edit_seeds();
  for (std::size_t k = 0; k < edits.size(); ++k) put(root / "state", "edits-" + std::to_string(k), edits[k]);
  packet_seeds(root / "packet");
  return 0;
}
