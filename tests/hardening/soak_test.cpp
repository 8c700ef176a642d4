// Soak runs: whole headless matches of the z20 command, from the attract loop
// to the credits, on the bundled set and on random sets inside the formats'
// limits, each with a random key schedule. After every pass the trace line
// must be well formed and both powers within 0..100; every run ends with
// status 0 and the credits.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

#include "act.h"
#include "match_runs.h"
#include "z20.h"

namespace {

namespace fs = std::filesystem;
using hardening::Pass;

constexpr int runs_per_case = 100;

// The lowest power seen in the run, the number of match passes.
struct Seen {
  long long lowest_power = 100;
  int match_passes = 0;
};

// Checks one run's trace, line by line.
Seen check_trace(const std::string& trace, const std::string& keys) {
  std::istringstream in(trace);
  long long expect_pass = 1, last_tick = 0;
  bool in_match = false;
  Seen seen;
  for (std::string line; std::getline(in, line);) {
    const std::optional<Pass> p = hardening::read_trace_line(line);
    if (!p) {
      ADD_FAILURE() << "malformed trace line: " << line << "\nkeys:\n" << keys;
      return seen;
    }
    const bool fine = p->pass == expect_pass && p->tick >= last_tick && (p->match || !in_match) &&
                      p->A.pwr >= 0 && p->A.pwr <= 100 && p->B.pwr >= 0 && p->B.pwr <= 100 &&
                      (p->esc == 0 || p->esc == 1) && p->Z_on >= z20::Z_on_min && p->Z_on <= z20::Z_on_max &&
                      p->A.dir >= 0 && p->A.dir <= 1 && p->B.dir >= 0 && p->B.dir <= 1 && p->A.No >= 0 &&
                      p->A.No < 12 && p->B.No >= 0 && p->B.No < 12 && p->A.Frm >= 0 && p->A.Frm < z20::max_frames &&
                      p->B.Frm >= 0 && p->B.Frm < z20::max_frames && (p->A.uk == 0 || p->A.uk == 1) &&
                      (p->B.uk == 0 || p->B.uk == 1);
    if (!fine) {
      ADD_FAILURE() << "pass out of bounds: " << line << "\nkeys:\n" << keys;
      return seen;
    }
    ++expect_pass;
    last_tick = p->tick;
    in_match = p->match;
    seen.match_passes += p->match;
    seen.lowest_power = std::min({seen.lowest_power, p->A.pwr, p->B.pwr});
  }
  return seen;
}

// One match on the set in `set`: its schedule ends with Esc at a random tick.
Seen one_match(const fs::path& set, const fs::path& work, std::mt19937& rng) {
  // One match in five a long brawl, which can go on to a knock-out.
  const bool brawl = std::uniform_int_distribution<int>(0, 4)(rng) == 0;
  const std::uint64_t last = std::uniform_int_distribution<std::uint64_t>(2, brawl ? 5000 : 400)(rng);
  const std::string keys = hardening::random_keys(rng, last, brawl);
  std::ofstream(work / "keys.txt") << keys;
  const hardening::Outcome o =
      hardening::run_z20({"--headless", "--data", set.string(), "--keys", (work / "keys.txt").string(), "--trace",
                          (work / "trace.jsonl").string(), "--max-ticks", "200000"});
  EXPECT_EQ(o.status, 0) << o.err << "\nkeys:\n" << keys;
  EXPECT_EQ(o.err, "") << "keys:\n" << keys;
  EXPECT_TRUE(o.out.ends_with(std::string(z20::credit_lines[2]) + "\n\n\n")) << o.out;
  const Seen seen = check_trace(hardening::read_text(work / "trace.jsonl"), keys);
  EXPECT_GE(seen.match_passes, 1);
  return seen;
}

class Soak : public ::testing::TestWithParam<int> {
 protected:
  fixture::ScratchDir dir;
  std::mt19937 rng{static_cast<std::mt19937::result_type>(0x5eed0 + GetParam())};
};

TEST_P(Soak, BundledSet) {
  const fs::path set = fs::path(Z20_BINARY_DIR) / "assets" / "set";
  if (!fs::exists(set / "back.pcx")) GTEST_SKIP() << "no bundled set in " << set;
  long long lowest = 100;
  for (int i = 0; i < runs_per_case && !HasFailure(); ++i)
    lowest = std::min(lowest, one_match(set, dir.path(), rng).lowest_power);
  EXPECT_LT(lowest, 100) << "no hit landed in " << runs_per_case << " matches";
}

TEST_P(Soak, RandomSets) {
  const fs::path set = dir.path() / "set";
  fs::create_directory(set);
  long long lowest = 100;
  for (int i = 0; i < runs_per_case && !HasFailure(); ++i) {
    hardening::write_random_set(set, rng);
    lowest = std::min(lowest, one_match(set, dir.path(), rng).lowest_power);
  }
  EXPECT_LT(lowest, 100) << "no hit landed in " << runs_per_case << " matches";
}

// Five cases of each, so that CTest spreads them over the processors.
INSTANTIATE_TEST_SUITE_P(Runs, Soak, ::testing::Range(0, 5));

}  // namespace
