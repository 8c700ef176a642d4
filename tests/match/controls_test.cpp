// The players' controls read straight from the key-state table: which action
// key wins, walking and clamping, the chain into action 3, Z_on's bounds.
// Action starts here find no store (no block is claimed): they settle the
// facing and reset the record, which is what the controls decide.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fighters/act.h"
#include "match/z20.h"
#include "platform/machine.h"
#include "toolkit/daru20.h"

namespace {

using namespace z20;

struct Case {
  std::string name;
  char fighter;                    // 'A' or 'B'
  std::vector<std::uint8_t> held;  // scan codes whose entry is 1
  std::int16_t x, other_x;
  std::uint8_t No = 0, Frm = 0;
  std::uint8_t want_No;
  std::int16_t want_x;
  std::optional<std::uint8_t> want_dir = std::nullopt;
};

void fresh() {
  pc::boot();
  reset_game();
}

TEST(Controls, OnePass) {
  const Case cases[] = {
      // Action keys in their order of priority, for A then B.
      {"A R", 'A', {0x13}, 20, 250, 0, 0, 2, 20},
      {"A R and F: R wins", 'A', {0x21, 0x13}, 20, 250, 0, 0, 2, 20},
      {"A F and E", 'A', {0x21, 0x12}, 20, 250, 0, 0, 1, 20},
      {"A E and D", 'A', {0x12, 0x20}, 20, 250, 0, 0, 7, 20},
      {"A D and C", 'A', {0x20, 0x2E}, 20, 250, 0, 0, 4, 20},
      {"A C and S", 'A', {0x2E, 0x1F}, 20, 250, 0, 0, 6, 20},
      {"A S", 'A', {0x1F}, 20, 250, 0, 0, 5, 20},
      {"B 7 and 4: 7 wins", 'B', {0x4B, 0x47}, 250, 20, 0, 0, 2, 250},
      {"B 4 and 8", 'B', {0x4B, 0x48}, 250, 20, 0, 0, 1, 250},
      {"B 8 and 5", 'B', {0x48, 0x4C}, 250, 20, 0, 0, 7, 250},
      {"B 5 and 2", 'B', {0x4C, 0x50}, 250, 20, 0, 0, 4, 250},
      {"B 2 and 6", 'B', {0x50, 0x4D}, 250, 20, 0, 0, 6, 250},
      {"B 6", 'B', {0x4D}, 250, 20, 0, 0, 5, 250},
      {"a key's entry must be exactly 1", 'A', {}, 20, 250, 0, 0, 0, 20},
      // Busy fighters ignore the action keys but walk.
      {"A busy, R and V", 'A', {0x13, 0x2F}, 20, 250, 5, 0, 5, 30},
      {"B busy, 7 and 1", 'B', {0x47, 0x4F}, 250, 20, 10, 1, 10, 240},
      // Walking and clamping.
      {"A X", 'A', {0x2D}, 100, 250, 0, 0, 0, 90},
      {"A both walk keys", 'A', {0x2D, 0x2F}, 100, 250, 0, 0, 0, 100},
      {"A V from 265", 'A', {0x2F}, 265, 20, 0, 0, 0, 270},
      {"A X from 0", 'A', {0x2D}, 0, 250, 0, 0, 0, 0},
      {"A X from 5", 'A', {0x2D}, 5, 250, 0, 0, 0, 0},
      {"A moved off by its frames, no key", 'A', {}, -7, 250, 3, 1, 3, 0},
      {"A beyond the right edge, no key", 'A', {}, 300, 20, 3, 1, 3, 270},
      {"B 3 from 265", 'B', {0x51}, 265, 20, 0, 0, 0, 270},
      {"B both walk keys", 'B', {0x4F, 0x51}, 100, 20, 0, 0, 0, 100},
      {"B 1 from 3", 'B', {0x4F}, 3, 200, 0, 0, 0, 0},
      // The chain into action 3.
      {"A F at frame 4 of action 1", 'A', {0x21}, 20, 250, 1, 4, 3, 20},
      {"A F at frame 3 of action 1", 'A', {0x21}, 20, 250, 1, 3, 1, 20},
      {"A frame 4 of action 1 without F", 'A', {}, 20, 250, 1, 4, 1, 20},
      {"A F at frame 4 of action 2", 'A', {0x21}, 20, 250, 2, 4, 2, 20},
      {"B 4 at frame 4 of action 1", 'B', {0x4B}, 250, 20, 1, 4, 3, 250},
      // Facing: action keys see the position before walking, the chain after clamping.
      {"A R and V within 10 of B keeps facing", 'A', {0x13, 0x2F}, 255, 250, 0, 0, 2, 265, 0},
      {"A chain after walking past B turns", 'A', {0x21, 0x2F}, 265, 250, 1, 4, 3, 270, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    for (const std::uint8_t k : c.held) _KEY[k] = 1;
    if (c.name == "a key's entry must be exactly 1") _KEY[0x13] = 2;
    const bool is_A = c.fighter == 'A';
    auto& records = is_A ? A : B;
    std::uint8_t& dir = is_A ? A_dir : B_dir;
    std::int16_t& x = is_A ? A_x : B_x;
    (is_A ? B_x : A_x) = c.other_x;
    x = c.x;
    records[dir].No = c.No;
    records[dir].Frm = c.Frm;
    records[dir].Rcnt = 7;
    is_A ? Do_A_key() : Do_B_key();
    EXPECT_EQ(records[dir].No, c.want_No);
    EXPECT_EQ(x, c.want_x);
    if (c.want_dir) {
      EXPECT_EQ(dir, *c.want_dir);
    }
    if (c.want_No != c.No) {
      EXPECT_EQ(records[dir].Frm, 0);
    }
    EXPECT_EQ(Z_on, Z_on_initial);
  }
}

TEST(Controls, OnlyTheActionKeysAreRefusedToABusyFighter) {
  fresh();
  A_x = 20;
  B_x = 250;
  _KEY[0x13] = 1;
  Act_A_Key(0x13, 2);
  EXPECT_EQ(A[A_dir].No, 2);
  Act_A_Key(0x13, 5);  // busy now: refused
  EXPECT_EQ(A[A_dir].No, 2);
  Act_B_Key(0x13, 6);  // B idle: any held key starts B's action
  EXPECT_EQ(B[B_dir].No, 6);
}

TEST(Controls, ZonStaysWithinItsBounds) {
  struct Step {
    std::vector<std::uint8_t> held;
    std::uint8_t want;
  };
  const std::vector<Step> steps{
      {{0x02}, 5}, {{0x03}, 4}, {{0x03}, 3}, {{0x03}, 3}, {{0x02, 0x03}, 3},
      {{0x02}, 4}, {{0x02, 0x03}, 4}, {{0x02}, 5}, {{0x02}, 5}, {{}, 5},
  };
  fresh();
  A_x = 20;
  B_x = 250;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("pass " + std::to_string(i + 1));
    _KEY.fill(0);
    for (const std::uint8_t k : steps[i].held) _KEY[k] = 1;
    Do_A_key();
    EXPECT_EQ(Z_on, steps[i].want);
    Do_B_key();  // fighter B's keys leave it alone
    EXPECT_EQ(Z_on, steps[i].want);
  }
}

}  // namespace
