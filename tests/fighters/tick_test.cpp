// The animation tick: which pair each tick applies, what it draws and where,
// when frames and actions end, and what a change of facing leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/fighters/world.h"

namespace fighters_test {
namespace {

// Runs Do_act one tick at a time and reads the results from the records, the positions and the
// screen buffer. Fighter B stays put as a target while each test loads actions for A, sets its
// counter and repeat count, starts an action and ticks. Those two values must be set by hand
// because starting an action keeps them; a frame's own repeat count arrives only when the
// animation advances into it. Each sprite is a single dot of its own colour, so one pixel tells
// which frame was drawn and where.
constexpr std::uint8_t b_color = 200;

// Fighter B stands still at (100, 90) on a 30-tick frame whose first body box
// spans x 70..130 and y 80..100 (exclusive) around it.
class Tick : public World {
 protected:
  void SetUp() override {
    World::SetUp();
    Frame still = dot(b_color, 30);
    still.box.x1 = static_cast<std::uint8_t>(-30);
    still.box.y1 = static_cast<std::uint8_t>(-10);
    still.box.x2 = 30;
    still.box.y2 = 10;
    load_both('B', 0, fixture::make_act({still}));
    z20::A_pwr = z20::B_pwr = 100;
    z20::B_x = 100;
    z20::B_y = 90;
    z20::B[1].Rcnt = 1;
    z20::B[1].Rpt = 30;
    // Rcnt and Rpt are set beforehand and survive this start, so B's frame lasts 30 ticks, longer
    // than any test here runs.
    z20::set_B(0);
    z20::A_x = 50;
    z20::A_y = 60;
    z20::A[0].Rcnt = 1;
  }

  // The buffer is cleared first, so that pixel and drawn see this tick's drawing alone.
  static void tick() {
    z20::ScrBuf.fill(0);
    z20::Do_act();
  }
  static std::uint8_t pixel(int x, int y) { return z20::ScrBuf[static_cast<std::size_t>(y * 320 + x)]; }
  // Counts the pixels that are not 0, so a dot of colour 0 would go unseen.
  static long drawn() { return std::count_if(z20::ScrBuf.begin(), z20::ScrBuf.end(), [](auto p) { return p != 0; }); }
};

TEST_F(Tick, AFrameShownThreeTicksAppliesItsPairsInTurn) {
  load_both('A', 0, fixture::make_act({dot(9, 1, {{1, 3}})}));
  load('A', 0, 1, fixture::make_act({dot(5), dot(7, 3, {{2, 0}, {2, 0}, {-1, 1}})}));
  // Frame 0 gets one tick; frame 1 then brings its own count of 3.
  z20::A[0].Rpt = 1;
  z20::set_A(1);

  tick();
  EXPECT_EQ(pixel(50, 60), 5) << "frame 0 with its pair (0, 0)";
  const z20::player_type& r = z20::A[0];
  EXPECT_EQ(r.act[0], 1);
  // The copy starts at byte 61 of the block, so act[10] is byte 71, the sprite, and act[11] is
  // byte 72, the first byte of the next block.
  EXPECT_EQ(r.act[10], 5);
  EXPECT_EQ(r.act[11], 3) << "the copy runs 61 bytes past its block: frame 1's repeat count";
  EXPECT_EQ(r.act[12], 2) << "and its first movement pair";
  EXPECT_EQ(r.Frm, 1);
  EXPECT_EQ(r.Rpt, 3);
  EXPECT_EQ(r.Rcnt, 1);
  EXPECT_EQ(r.ptr, 72u);

  struct Step {
    std::int16_t x, y;
  };
  // From (50, 60) the pairs (2, 0), (2, 0) and (-1, 1) add up to these positions.
  const Step steps[] = {{52, 60}, {54, 60}, {53, 61}};
  for (int t = 0; t < 3; ++t) {
    SCOPED_TRACE("tick " + std::to_string(t + 1) + " of frame 1");
    tick();
    EXPECT_EQ(z20::A_x, steps[t].x);
    if (t < 2) {
      EXPECT_EQ(z20::A_y, steps[t].y);  // the last tick's end of the action moves y afterwards
    }
    EXPECT_EQ(pixel(steps[t].x, steps[t].y), 7) << "drawn at the position after the tick's step";
    // One pixel for each fighter.
    EXPECT_EQ(drawn(), 2);
  }
  EXPECT_EQ(r.No, 0) << "the action ended in the tick of its last frame";
  EXPECT_EQ(z20::A_y, 90) << "after the drawing";
  tick();
  // The idle pair (1, 3) moves x from 53 to 54 and y from 90 to 93.
  EXPECT_EQ(pixel(54, 93), 9) << "the next tick draws at 90 plus its dy";
}

TEST_F(Tick, RepeatCountsZeroAndOneShowTheFrameOneTickWithPairZero) {
  load_both('A', 0, fixture::make_act({dot(9)}));
  for (const std::uint8_t repeat : {0, 1}) {
    SCOPED_TRACE("repeat count " + std::to_string(repeat));
    z20::A_x = 50;
    z20::A_y = 60;
    z20::A[0].Rcnt = 1;
    z20::A[0].Rpt = 1;
    // The pair (5, 5) must never be applied: the frame moves once, to 50 + 3 and 60 - 2, and frame
    // 2 is drawn at the same place because its own pair is (0, 0).
    load('A', 0, 1, fixture::make_act({dot(5), dot(7, repeat, {{3, -2}, {5, 5}}), dot(8, 2)}));
    z20::set_A(1);
    tick();
    tick();
    EXPECT_EQ(pixel(53, 58), 7);
    EXPECT_EQ(z20::A[0].Frm, 2);
    EXPECT_EQ(z20::A[0].Rpt, 2);
    tick();
    EXPECT_EQ(pixel(53, 58), 8);
  }
}

TEST_F(Tick, AOneFrameActionEndsInTheTickOfItsLastFrameTick) {
  load_both('A', 0, fixture::make_act({dot(9, 4)}));
  load('A', 0, 5, fixture::make_act({dot(6, 2, {{1, 0}, {1, 0}})}));
  // Equal to the file's count here, but it is this value that times frame 0. Both pairs are
  // applied, 50 + 1 + 1 = 52, before the action ends.
  z20::A[0].Rpt = 2;
  z20::set_A(5);
  tick();
  EXPECT_EQ(z20::A[0].No, 5);
  EXPECT_EQ(z20::A[0].Rcnt, 2);
  tick();
  EXPECT_EQ(pixel(52, 60), 6);
  EXPECT_EQ(z20::A[0].No, 0);
  EXPECT_EQ(z20::A[0].Frm, 0);
  EXPECT_EQ(z20::A[0].Rpt, 4) << "the idle action's own repeat count";
  EXPECT_EQ(z20::A[0].Rcnt, 1);
  EXPECT_EQ(z20::A_y, 90);
}

TEST_F(Tick, AnActionStartedBetweenTicksRunsFrameZeroOnTheKeptCounter) {
  // The steps are powers of two, so the distance moved names the pair used. The point stays inside
  // B's box at every position reached, so a missing hit comes from the counter alone.
  Frame first = dot(6, 9, {{1, 0}, {2, 0}, {4, 0}, {8, 0}, {16, 0}});
  first.box.atck = 1;
  first.box.xa = 45;
  first.box.ya = 30;
  load('A', 0, 2, fixture::make_act({first, dot(7, 2)}));
  struct Case {
    std::uint8_t k, p;
    std::vector<std::int16_t> steps;
    bool strikes;
  };
  // A kept counter k starts with pair k - 1, and the frame runs until the counter has reached the
  // kept repeat count, for one tick at least. So 3 and 4 give pairs 2 and 3, steps 4 and 8, while
  // 5 and 4 give pair 4 once, step 16. Only a counter of 1 strikes.
  const Case cases[] = {
      {1, 4, {1, 2, 4, 8}, true}, {3, 4, {4, 8}, false}, {5, 4, {16}, false},
      {1, 1, {1}, true},          {2, 0, {2}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("kept counter " + std::to_string(c.k) + ", kept repeat count " + std::to_string(c.p));
    z20::A_x = 50;
    z20::A[0].Rcnt = c.k;
    z20::A[0].Rpt = c.p;
    z20::set_A(2);
    for (std::size_t t = 0; t < c.steps.size(); ++t) {
      const std::int16_t x = z20::A_x;
      tick();
      EXPECT_EQ(z20::A_x - x, c.steps[t]) << "tick " << t + 1;
      EXPECT_EQ(pixel(z20::A_x, 60), 6);
      EXPECT_EQ(z20::B[1].uk, t == 0 && c.strikes ? 1 : 0) << "tick " << t + 1;
      EXPECT_EQ(z20::A[0].Frm, t + 1 == c.steps.size() ? 1 : 0) << "tick " << t + 1;
    }
    EXPECT_EQ(z20::A[0].Rpt, 2) << "frame 1 brings its own repeat count";
    EXPECT_EQ(z20::A[0].Rcnt, 1);
  }
}

TEST_F(Tick, AChangeOfFacingInTheFrameAdvanceLeavesTheOldRecordBehind) {
  load('A', 0, 0, fixture::make_act({dot(9)}));
  load('A', 1, 0, fixture::make_act({dot(11, 6, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {7, 1}, {9, 1}})}));
  load('A', 0, 5, fixture::make_act({dot(5), dot(5)}));
  z20::player_type& left = z20::A[0];
  z20::player_type& right = z20::A[1];
  // Marks the idle record with values of its own, so that the checks can tell what the start
  // replaces and what it keeps.
  right.Rcnt = 4;
  right.Rpt = 9;
  right.uk = 1;
  right.act[0] = 33;
  right.No = 3;
  right.Frm = 7;
  right.ptr = 1234;
  left.Rpt = 1;
  z20::A_x = 95;  // within 10 pixels of B: the start keeps facing 0
  z20::set_A(5);
  ASSERT_EQ(z20::A_dir, 0);
  z20::A_x = 200;  // moved past B, as the controls may
  tick();
  tick();

  ASSERT_EQ(z20::A_dir, 1) << "the end of action 5 started the idle action facing 1";
  EXPECT_EQ(left.No, 5);
  // Two blocks of 72 bytes have been passed.
  EXPECT_EQ(left.ptr, 144u) << "the record left behind keeps its advanced ptr";
  EXPECT_EQ(left.Frm, 1) << "its old frame";
  EXPECT_EQ(left.Rpt, 1) << "its old repeat count";
  // The tick's closing increment goes to the record that is current by then, so the old one stays
  // at 0 and the new one goes from 4 to 5.
  EXPECT_EQ(left.Rcnt, 0);
  EXPECT_EQ(right.No, 0);
  EXPECT_EQ(right.ptr, 0u);
  EXPECT_EQ(right.Frm, 0);
  EXPECT_EQ(right.Rpt, 6) << "the repeat count of the new action's block 0";
  EXPECT_EQ(right.Rcnt, 5) << "its last counter plus 1";
  EXPECT_EQ(right.uk, 1) << "not current when the flags were cleared";
  EXPECT_EQ(right.act[0], 33);
  EXPECT_EQ(z20::A_y, 90);
  EXPECT_EQ(z20::Buf2nd[71], 11);

  tick();
  // Counter 5 selects pair 4, which is (7, 1); the next tick takes pair 5, (9, 1), and reaches the
  // repeat count of 6.
  EXPECT_EQ(z20::A_x, 207) << "pair 4 of the new frame 0";
  EXPECT_EQ(z20::A_y, 91);
  EXPECT_EQ(pixel(207, 91), 11);
  EXPECT_EQ(right.uk, 0);
  EXPECT_EQ(right.act[0], 1);
  EXPECT_EQ(right.Rcnt, 6);
  tick();
  EXPECT_EQ(z20::A_x, 216);
  EXPECT_EQ(right.Rcnt, 1) << "frame 0 ended after two ticks";
}

TEST_F(Tick, ARecordWhoseCounterIsZeroStepsByNothing) {
  Frame first = dot(5, 1, {{3, 3}});
  first.box.atck = 1;
  first.box.ya = 30;
  // Bytes 511 and 512 of block 0 would be "pair 255"; make them steps that show.
  Bytes file = fixture::make_act({first, dot(6, 1, {{4, 4}})});
  // Pair n lies at bytes 1 + 2n and 2 + 2n of a block. If the counter went from 0 to 255 and were
  // used as an index, the fill of fives would move the fighter by (5, 5).
  file.resize(464 + 600, 5);
  struct Case {
    const char* name;
    std::uint8_t kept_repeat;
    int frame_after;
  };
  // With a kept repeat count of 0 the standing tick already ends the frame; with 3 the frame goes
  // on and still gets its pair 0 and its strike in the next tick.
  for (const Case c : {Case{"kept repeat count 0", 0, 1}, Case{"kept repeat count 3", 3, 0}}) {
    SCOPED_TRACE(c.name);
    z20::A[1] = z20::player_type{};  // never current: all zero
    z20::A[1].Rpt = c.kept_repeat;
    // More than 10 pixels to the right of B, so the start turns A to facing 1 and picks up the
    // zeroed record.
    z20::A_x = 120;
    z20::A_y = 60;
    z20::A_dir = 0;
    load('A', 1, 2, file);
    z20::set_A(2);
    ASSERT_EQ(z20::A_dir, 1);
    tick();
    EXPECT_EQ(z20::A_x, 120);
    EXPECT_EQ(z20::A_y, 60);
    EXPECT_EQ(pixel(120, 60), 5);
    EXPECT_EQ(z20::B[1].uk, 0) << "no attack in the tick of counter 0";
    EXPECT_EQ(z20::A[1].Frm, c.frame_after);
    EXPECT_EQ(z20::A[1].Rcnt, 1);
    tick();
    if (c.frame_after == 0) {
      EXPECT_EQ(z20::A_x, 123) << "frame 0 goes on with its pair 0";
      EXPECT_EQ(z20::B[1].uk, 1) << "and its attack";
    } else {
      EXPECT_EQ(z20::A_x, 124) << "frame 1 with its pair 0";
    }
  }
}

TEST_F(Tick, FighterAIsDrawnOverFighterB) {
  load_both('A', 0, fixture::make_act({dot(9, 5)}));
  z20::A_x = 100;
  z20::A_y = 90;
  z20::set_A(0);
  tick();
  EXPECT_EQ(pixel(100, 90), 9);
  // Both dots fall on (100, 90), so a single pixel is left, in A's colour.
  EXPECT_EQ(drawn(), 1);
}

}  // namespace
}  // namespace fighters_test
