// The pieces of the match loop on their own: the power bars, what a hit
// costs, the knock-out pauses, and the credits.
#include <gtest/gtest.h>

#include <string>

#include "fighters/act.h"
#include "match/z20.h"
#include "platform/machine.h"
#include "toolkit/daru20.h"

namespace {

using namespace z20;

// Every case starts from a booted machine and a reset game, because the fighters' records,
// positions and powers are globals that the case before has changed. The reset leaves both powers
// at 0, which the hit tests count on for the fighter they do not set.
void fresh() {
  pc::boot();
  reset_game();
}

TEST(PowerBars, ColumnsOfTheFills) {
  struct Case {
    std::uint8_t A_power, B_power;
    // A's last column is 6 + power and B's first is 314 - power, so 50 gives 56 and 264. The ends
    // differ at zero: A's range 7..6 is empty, while B's 314..314 still lights one column.
    int A_last, B_first;  // A's fill covers 7..A_last, B's B_first..314
  } cases[] = {{100, 100, 106, 214}, {50, 50, 56, 264}, {0, 0, 6, 314}, {1, 99, 7, 215}};
  for (const Case& c : cases) {
    SCOPED_TRACE("A " + std::to_string(c.A_power) + ", B " + std::to_string(c.B_power));
    fresh();
    ScrBuf.fill(0);
    A_pwr = c.A_power;
    B_pwr = c.B_power;
    show_pwr();
    const auto at = [](int x, int y) { return ScrBuf[static_cast<std::size_t>(y * 320 + x)]; };
    for (int y = 7; y <= 16; ++y) {
      for (int x = 7; x <= 106; ++x) ASSERT_EQ(at(x, y), x <= c.A_last ? 177 : 0) << x << "," << y;
      for (int x = 214; x <= 314; ++x) ASSERT_EQ(at(x, y), x >= c.B_first ? 177 : 0) << x << "," << y;
    }
    // The frames: rows 6 and 16... the outline lacks its bottom-right corner.
    for (int x = 6; x <= 106; ++x) EXPECT_EQ(at(x, 6), 210) << x;
    for (int x = 213; x <= 314; ++x) EXPECT_EQ(at(x, 6), 210) << x;
    EXPECT_EQ(at(6, 10), 210);
    EXPECT_EQ(at(213, 10), 210);
    EXPECT_EQ(at(107, 17), 0);
    EXPECT_EQ(at(315, 17), 0);
    EXPECT_EQ(at(5, 10), 0);
    EXPECT_EQ(at(6, 18), 0);
  }
}

// Only a flag of exactly 1 counts as a hit. It takes 2 off the power, stopping at 0 (3 to 1, 1 to
// 0), and starts action 10, or 11 when the fighter was in 10 already; from 11 it goes back to 10.
TEST(HitConsequences, ReactionKnockDownAndPower) {
  struct Case {
    const char* name;
    std::uint8_t uk, No, power;
    std::uint8_t want_No, want_power;
    std::int16_t want_y;
    unsigned want_hz;
  } cases[] = {
      {"hit while idle", 1, 0, 100, 10, 98, 90, 1000},
      {"hit in the hit reaction", 1, 10, 50, 11, 48, 123, 1000},
      {"hit in the knock-down", 1, 11, 50, 10, 48, 90, 1000},
      {"hit in an attack", 1, 2, 3, 10, 1, 90, 1000},
      {"the hit to zero", 1, 0, 2, 10, 0, 90, 1000},
      {"hit at zero stays at zero", 1, 10, 0, 11, 0, 123, 1000},
      {"power 1 goes to 0", 1, 0, 1, 10, 0, 90, 1000},
      {"no hit", 0, 0, 100, 0, 100, 123, 0},
      {"a flag of 2 is no hit", 2, 0, 100, 0, 100, 123, 0},
  };
  for (const Case& c : cases) {
    for (const char fighter : {'A', 'B'}) {
      SCOPED_TRACE(std::string(c.name) + ", fighter " + fighter);
      fresh();
      A_x = 20;
      B_x = 250;
      // 123 is a marker height: entering action 10 must replace it with 90, while action 11 and no
      // hit must leave it.
      A_y = B_y = 123;
      auto& records = fighter == 'A' ? A : B;
      std::uint8_t& dir = fighter == 'A' ? A_dir : B_dir;
      std::uint8_t& power = fighter == 'A' ? A_pwr : B_pwr;
      const std::int16_t& y = fighter == 'A' ? A_y : B_y;
      records[dir].uk = c.uk;
      records[dir].No = c.No;
      power = c.power;
      fighter == 'A' ? hit_A() : hit_B();
      EXPECT_EQ(records[dir].No, c.want_No);
      EXPECT_EQ(power, c.want_power);
      EXPECT_EQ(y, c.want_y);
      EXPECT_EQ(pc::speaker_hz(), c.want_hz);
      // The other fighter is untouched.
      EXPECT_EQ(fighter == 'A' ? B_y : A_y, 123);
      EXPECT_EQ(fighter == 'A' ? B_pwr : A_pwr, 0);
    }
  }
}

// Both flags are set before either call, so hit_A must leave B's flag standing for hit_B to find.
TEST(HitConsequences, BothFightersInOnePass) {
  fresh();
  A_x = 100;
  B_x = 105;
  A_pwr = B_pwr = 100;
  A[A_dir].uk = 1;
  B[B_dir].uk = 1;
  hit_A();
  hit_B();
  EXPECT_EQ(A_pwr, 98);
  EXPECT_EQ(B_pwr, 98);
  EXPECT_EQ(A[A_dir].No, 10);
  EXPECT_EQ(B[B_dir].No, 10);
  EXPECT_EQ(pc::speaker_hz(), 1000u);
}

// Down means power 0 together with action 11. The first case has each half alone, A in action 11
// with power left and B at 0 in action 10, and must not pause; two down add up to 600.
TEST(KnockOutPause, ThreeHundredMillisecondsPerFighterDown) {
  struct Case {
    const char* name;
    std::uint8_t A_power, A_No, B_power, B_No;
    std::uint64_t want_ms;
  } cases[] = {
      {"nobody down", 100, 11, 0, 10, 0},
      {"A down", 0, 11, 50, 0, 300},
      {"B down", 10, 0, 0, 11, 300},
      {"both down", 0, 11, 0, 11, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    A_pwr = c.A_power;
    A[A_dir].No = c.A_No;
    B_pwr = c.B_power;
    B[B_dir].No = c.B_No;
    const std::uint64_t before = pc::now();
    knock_out_pause();
    EXPECT_EQ(pc::now() - before, c.want_ms * pc::units_per_ms);
  }
}

TEST(Credits, TypedOneCharacterAtATime) {
  fresh();
  std::string typed;
  int writes = 0;
  pc::set_terminal([&](const std::string& text, bool) {
    typed += text;
    ++writes;
  });
  const std::uint64_t before = pc::now();
  EXPECT_EQ(pc::run(_cmmnt), 0);
  // The callback refers to the locals typed and writes, so it is removed while they still exist.
  pc::set_terminal(nullptr);
  const std::string want = "\n\n\n\n\n\n\n" + std::string(credit_lines[0]) + "\n" + std::string(credit_lines[1]) +
                           "\n" + std::string(credit_lines[2]) + "\n\n\n";
  EXPECT_EQ(typed, want);
  // Each of the 156 characters is a write of its own and costs 150 ms, 23400 ms in all; the four
  // runs of newlines are one write each and cost no time.
  EXPECT_EQ(writes, 1 + 52 + 1 + 52 + 1 + 52 + 1);
  EXPECT_EQ(pc::now() - before, 156 * 150 * pc::units_per_ms);
  // On the text screen: seven empty rows, then the three lines.
  const auto& text = pc::video().text;
  for (int row = 0; row < 3; ++row) {
    std::string shown;
    for (int col = 0; col < 52; ++col) shown += static_cast<char>(text[static_cast<std::size_t>((7 + row) * 80 + col)].ch);
    EXPECT_EQ(shown, credit_lines[static_cast<std::size_t>(row)]);
  }
}

}  // namespace
