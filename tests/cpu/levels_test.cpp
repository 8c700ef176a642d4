// The levels on the bundled set: computer against computer at every pair of
// levels, and against a beginner who holds one strike key down.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "fighters/act.h"
#include "tests/hardening/match_runs.h"

namespace {

namespace fs = std::filesystem;

constexpr int seeds = 20;
constexpr int tick_limit = 10000;

fs::path bundled_set() { return fs::path(Z20_BINARY_DIR) / "assets" / "set"; }

struct Ending {
  int status = -1;
  int A_pwr = -1, B_pwr = -1;
};

// One headless match with these extra arguments; the powers as it ended.
Ending play(std::vector<std::string> args) {
  std::vector<std::string> all{"--headless", "--data", bundled_set().string(), "--max-ticks",
                               std::to_string(tick_limit)};
  all.insert(all.end(), args.begin(), args.end());
  const hardening::Outcome o = hardening::run_z20(all);
  EXPECT_EQ(o.err, "");
  return {o.status, z20::A_pwr, z20::B_pwr};
}

// Every pair of levels meets once per seed, the higher level playing A on
// even seeds and B on odd ones. Each match must end by a knock-out within
// the tick limit; the higher level must win at least 65% against each lower.
class LevelPairs : public ::testing::TestWithParam<int> {};

TEST_P(LevelPairs, EveryMatchEndsByAKnockOutAndTheHigherLevelWins) {
  if (!fs::exists(bundled_set() / "back.pcx")) GTEST_SKIP() << "no bundled set";
  const int high = GetParam();
  for (int low = 1; low <= high; ++low) {
    int high_wins = 0, low_wins = 0, both_down = 0;
    for (int seed = 0; seed < seeds; ++seed) {
      SCOPED_TRACE("level " + std::to_string(high) + " against " + std::to_string(low) + ", seed " +
                   std::to_string(seed));
      const bool high_is_A = seed % 2 == 0;
      const int a = high_is_A ? high : low, b = high_is_A ? low : high;
      const Ending e = play({"--cpu", "a:" + std::to_string(a), "--cpu", "b:" + std::to_string(b), "--cpu-seed",
                             std::to_string(seed)});
      ASSERT_EQ(e.status, 0) << "no knock-out within " << tick_limit << " ticks";
      ASSERT_TRUE(e.A_pwr == 0 || e.B_pwr == 0) << "the match ended without a knock-out";
      if (e.A_pwr == e.B_pwr) ++both_down;
      else if ((e.A_pwr > e.B_pwr) == high_is_A) ++high_wins;
      else ++low_wins;
    }
    std::cout << "level " << high << " against level " << low << ": " << high_wins << " won, " << low_wins
              << " lost, " << both_down << " both knocked out, of " << seeds << "\n";
    if (low < high) {
      EXPECT_GE(high_wins * 100, 65 * seeds) << "level " << high << " against level " << low;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Higher, LevelPairs, ::testing::Range(1, 6));

// A beginner on fighter A presses Space and then holds one strike key for
// the whole match. Level 1 loses to most of them; level 5 to none.
TEST(Beginner, BeatsLevelOneAndLosesToLevelFive) {
  if (!fs::exists(bundled_set() / "back.pcx")) GTEST_SKIP() << "no bundled set";
  fixture::ScratchDir dir;
  const std::string strike_keys[] = {"21", "13", "1f", "2e", "12"};  // F R S C E
  int at_one = 0, at_five = 0, matches = 0;
  for (const std::string& key : strike_keys) {
    std::ofstream(dir.path() / "beginner.keys") << "1 39\n3 b9 " << key << "\n";
    for (int seed = 0; seed < 3; ++seed, ++matches) {
      for (const int level : {1, 5}) {
        SCOPED_TRACE("key " + key + ", level " + std::to_string(level) + ", seed " + std::to_string(seed));
        const Ending e = play({"--keys", (dir.path() / "beginner.keys").string(), "--cpu",
                               "b:" + std::to_string(level), "--cpu-seed", std::to_string(seed)});
        ASSERT_EQ(e.status, 0);
        if (e.A_pwr > e.B_pwr) ++(level == 1 ? at_one : at_five);
      }
    }
  }
  EXPECT_GE(at_one * 3, matches * 2) << "the beginner won " << at_one << " of " << matches << " at level 1";
  EXPECT_EQ(at_five, 0) << "the beginner won at level 5";
}

}  // namespace
