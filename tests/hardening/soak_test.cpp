// Soak runs: whole headless matches of the z20 command, from the attract loop
// to the credits, on the bundled set and on random sets inside the formats'
// limits, each with a random key schedule. After every pass the trace line
// must be well formed and both powers within 0..100; every run ends with
// status 0 and the credits.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "fighters/act.h"
#include "fuzz/trace_check.h"
#include "match/z20.h"
#include "tests/hardening/match_runs.h"

namespace {

namespace fs = std::filesystem;

constexpr int runs_per_case = 100;

// One match on the set in `set`: its schedule ends with Esc at a random tick.
z20fuzz::TraceSummary one_match(const fs::path& set, const fs::path& work, std::mt19937& rng) {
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
  const z20fuzz::TraceSummary seen = z20fuzz::check_trace(hardening::read_text(work / "trace.jsonl"));
  EXPECT_EQ(seen.problem, "") << "keys:\n" << keys;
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
