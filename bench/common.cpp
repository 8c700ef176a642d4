/*
 * Chooses a folder of game files, writes and parses a scripted key schedule, and brings the game
 * to a chosen moment for timing. Both run_to and start_match go through power_on, then watch the
 * game's loops through z20::pass_probe: run_to leaves by an exception, while start_match advances
 * the machine step by step. The working folder, the probe and the machine are shared by the whole
 * process, so one run replaces the last.
 */
#include "bench/common.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "match/z20.h"
#include "platform/host.h"
#include "platform/machine.h"

#ifdef Z20_BENCH_FIXTURES
#include "tests/support/fixtures.h"
#endif

namespace bench {

namespace fs = std::filesystem;

namespace {

bool complete(const fs::path& dir) {
  std::error_code ec;
  if (!fs::is_regular_file(dir / "back.pcx", ec)) return false;
  for (const char* stem : {"0", "1", "2", "3", "4", "5", "6", "7", "41", "42", "00", "01"}) {
    for (const char side : {'a', 'b'}) {
      if (!fs::is_regular_file(dir / (std::string(1, side) + stem + ".act"), ec)) return false;
    }
  }
  return true;
}

#ifdef Z20_BENCH_FIXTURES
// A stand-in for the bundled set: every action a few frames of a 100x100
// sprite whose corners are transparent, on a striped background.
std::unique_ptr<fixture::ScratchDir> stand_in;

// The ScratchDir is held in stand_in so that it outlives this call. The working folder is put back
// to what it was before the fixtures ran.
fs::path make_stand_in() {
  const fs::path start = fs::current_path();
  stand_in = std::make_unique<fixture::ScratchDir>();
  std::vector<fixture::Frame> frames;
  for (int f = 0; f < 4; ++f) {
    fixture::Frame fr;
    fr.repeat = 2;
    fr.w = 100;
    fr.h = 100;
    fr.pixels.resize(100 * 100);
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) {
        const int dx = x - 50, dy = y - 50;
        // A disc of radius 48 in colours 16 to 215, shifted by one with each frame; outside it the
        // pixel is 0.
        fr.pixels[static_cast<std::size_t>(y * 100 + x)] =
            dx * dx + dy * dy < 48 * 48 ? static_cast<std::uint8_t>(16 + (x + y + f) % 200) : 0;
      }
    frames.push_back(fr);
  }
  fixture::write_set(*stand_in, fixture::make_act(frames), fixture::simple_pcx());
  const fs::path dir = stand_in->path();
  fs::current_path(start);
  return dir;
}
#endif

// Thrown by stop_at to unwind out of z20::main, and caught in run_to.
struct Stop {};
Moment wanted{};

void stop_at(z20::Loop loop) {
  if (loop == z20::Loop::attract && wanted == Moment::first_attract_pass) throw Stop{};
  if (loop == z20::Loop::match && wanted == Moment::first_match_pass) throw Stop{};
}

}  // namespace

// The choice is made once, on the first call, and kept. A folder named in Z20_BENCH_SET that lacks
// a file gives null and does not fall back to the bundled set.
const Set* game_set() {
  static const std::unique_ptr<Set> set = []() -> std::unique_ptr<Set> {
    if (const char* env = std::getenv("Z20_BENCH_SET"); env && *env) {
      // Made absolute because power_on changes the working folder, after which a relative path
      // would point elsewhere.
      if (complete(env)) return std::make_unique<Set>(Set{fs::absolute(env), "given set"});
      return nullptr;
    }
    if (complete(Z20_BUNDLED_SET)) return std::make_unique<Set>(Set{Z20_BUNDLED_SET, "bundled set"});
#ifdef Z20_BENCH_FIXTURES
    return std::make_unique<Set>(Set{make_stand_in(), "stand-in set (bundled set not built)"});
#else
    return nullptr;
#endif
  }();
  return set.get();
}

// A cycle of 64 ticks: A walks in, strikes, walks back and plays other
// actions; B does the same 20 ticks later. Every fourth cycle both walk in
// further, so that some strikes land.
std::string match_script(int seconds) {
  std::ostringstream s;
  s << "# scripted match of about " << seconds << " s\n1 39\n3 b9\n";
  // Seconds become timer ticks, cut to a whole number: 60 s gives 1092, so the end is tick 1096.
  const long end = 4 + static_cast<long>(seconds * 18.2065);
  struct Press {
    int at;
    const char* make;
    const char* brk;
    int hold;
  };
  // (tick in cycle, make, break, ticks held); the walks' length depends on the cycle.
  const Press A[] = {{0, "2f", "af", 3}, {6, "13", "93", 2}, {14, "21", "a1", 6},
                     {24, "2d", "ad", 3}, {30, "12", "92", 2}, {40, "20", "a0", 2}, {50, "2e", "ae", 2}};
  const Press B[] = {{20, "4f", "cf", 3}, {26, "47", "c7", 2}, {34, "4b", "cb", 6},
                     {44, "51", "d1", 3}, {50, "48", "c8", 2}, {58, "4c", "cc", 2}, {4, "50", "d0", 2}};
  std::vector<std::pair<long, std::string>> lines;
  // Only whole cycles that finish before the end are written. With the end at 1096 the last base
  // is 968, which makes 16 cycles.
  for (long base = 8, cycle = 0; base + 64 < end; base += 64, ++cycle) {
    const bool close = cycle % 4 == 3;
    for (const auto* set : {A, B}) {
      // The loop sees A and B as plain pointers, so this 7 must match the length of both tables.
      for (int i = 0; i < 7; ++i) {
        const Press& p = set[i];
        int hold = p.hold;
        // Entries 0 and 3 are the walks; in a close cycle they are held 6 ticks instead of 3.
        if (close && (i == 0 || i == 3)) hold += 3;
        lines.push_back({base + p.at, p.make});
        lines.push_back({base + p.at + hold, p.brk});
      }
    }
  }
  // The sort must be stable: in a close cycle A's first walk is released at tick 6, where the next
  // key is pressed, and the release stays first.
  std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [tick, bytes] : lines) s << tick << ' ' << bytes << '\n';
  s << end << " 01\n" << end + 2 << " 81\n";
  return s.str();
}

// Reads a decimal tick, then hex bytes: "1 39" becomes tick 1 with the byte 0x39. Lines without a
// leading tick, such as comments, are skipped.
std::vector<KeyLine> parse_script(const std::string& text) {
  std::vector<KeyLine> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream ls(line);
    KeyLine k{};
    if (!(ls >> k.tick)) continue;
    std::string b;
    while (ls >> b) k.bytes.push_back(static_cast<std::uint8_t>(std::stoul(b, nullptr, 16)));
    out.push_back(std::move(k));
  }
  return out;
}

bool power_on(const Set& set, const std::vector<KeyLine>& keys) {
  std::error_code ec;
  // Done first, so that a missing folder returns before the game or the machine is touched.
  fs::current_path(set.dir, ec);
  if (ec) return false;
  z20::reset_game();
  pc::boot();
  pc::set_terminal([](const std::string&, bool) {});
  for (const KeyLine& k : keys) pc::schedule_keys(k.tick, k.bytes);
  return true;
}

namespace {

z20::Loop last_loop = z20::Loop::attract;
void note_loop(z20::Loop loop) { last_loop = loop; }

}  // namespace

bool start_match(const Set& set, const std::vector<KeyLine>& keys, std::uint64_t ticks_in) {
  if (!power_on(set, keys)) return false;
  z20::pass_probe = note_loop;
  // Without this reset, the value left by an earlier match would end the wait below before the
  // first advance.
  last_loop = z20::Loop::attract;
  pc::start(z20::program());
  while (pc::running() && last_loop != z20::Loop::match) pc::advance();
  z20::pass_probe = nullptr;
  for (std::uint64_t i = 0; i < ticks_in && pc::running(); ++i) pc::advance();
  return pc::running();
}

// The moment is set before the probe that reads it. If z20::main returns by itself, no Stop is
// caught and the result is false.
bool run_to(const Set& set, const std::vector<KeyLine>& keys, Moment moment) {
  if (!power_on(set, keys)) return false;
  wanted = moment;
  z20::pass_probe = stop_at;
  bool reached = false;
  try {
    pc::run(z20::main);
  } catch (const Stop&) {
    reached = true;
  }
  // Removed on both ways out, so that passes the caller runs later do not throw Stop.
  z20::pass_probe = nullptr;
  return reached;
}

// Gives 49 paths: the background, then all 24 action files in order, then the same 24 again, not
// each file twice in a row.
std::vector<fs::path> startup_reads(const Set& set) {
  std::vector<fs::path> files{set.dir / "back.pcx"};
  for (int pass = 0; pass < 2; ++pass)
    for (const char side : {'a', 'b'})
      for (const char* stem : {"0", "1", "2", "3", "4", "5", "6", "7", "41", "42", "00", "01"})
        files.push_back(set.dir / (std::string(1, side) + stem + ".act"));
  return files;
}

}  // namespace bench
