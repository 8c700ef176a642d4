// Hit detection: the attacker's point against the defender's body boxes, when
// a frame strikes within the ticks, the tone, and the mouse rectangle test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fighters/world.h"
#include "toolkit/mouse.h"

namespace fighters_test {
namespace {

// Checks who gets flagged as hit. The first tests place both fighters by hand through a Side,
// which lets one body of code run with either fighter as defender, and call the check directly.
// The HitTicks tests load real actions and let Do_act reach the same check, which adds the timing:
// when a flag rises and when it is cleared. The tone and mouse rectangle tests stand apart and
// share only the World fixture. Offsets are bytes, so a negative one is stored modulo 256, -10 as
// 246.
constexpr std::uint8_t neg(int v) { return static_cast<std::uint8_t>(v); }

using Hits = World;

// The fields left out stay zero, so the entry does not attack, and its other two rectangles run
// from 0 to 0 and have nothing strictly inside.
z20::Atack box1(int x1, int y1, int x2, int y2) {
  z20::Atack a{};
  a.x1 = neg(x1);
  a.y1 = neg(y1);
  a.x2 = neg(x2);
  a.y2 = neg(y2);
  return a;
}

TEST_F(Hits, TheAttackPointStrictlyInsideABodyBoxFlagsTheDefender) {
  struct Case {
    const char* name;
    // These belong to the attacker's entry. The usual 60 and 40 put its point at 40 + 60 = 100 and
    // 50 + 40 = 90, the defender's own position.
    std::uint8_t atck, xa, ya;
    z20::Atack body;  // the defender's frame entry
    std::uint8_t attacker_count;
    std::int16_t attacker_x;
    std::uint8_t hit;
  };
  // The attacker stands at (40, 50); the defender at (100, 90), its usual box
  // spanning x 90..110 and y 80..100 (edges excluded).
  const z20::Atack usual = box1(-10, -10, 10, 10);
  // The corners x3 to y4 do not count for hits: this entry has only them, and its case expects no
  // flag although the point is at their centre.
  z20::Atack third_only{};
  third_only.x3 = third_only.y3 = neg(-10);
  third_only.x4 = third_only.y4 = 10;
  z20::Atack second_only{};
  second_only.x5 = second_only.y5 = neg(-10);
  second_only.x6 = second_only.y6 = 10;
  z20::Atack both = usual;
  both.x5 = both.y5 = neg(-3);
  both.x6 = both.y6 = 3;
  // An attack in the defender's own entry must neither shield it nor flag it; the last two cases
  // differ only in the attacker's atck.
  z20::Atack defender_attacking = usual;
  defender_attacking.atck = 1;
  defender_attacking.xa = 200;
  // Box edges are read as signed bytes but xa as unsigned. An edge of 250 lies at 100 - 6 = 94, so
  // a point at 40 + 55 = 95 is inside and one at 94 is not. An xa of 250 from x -150 reaches 100,
  // while read as -6 it would miss.
  const std::vector<Case> cases = {
      {"inside", 1, 60, 40, usual, 0, 40, 1},
      {"on the left edge", 1, 50, 40, usual, 0, 40, 0},
      {"right of the left edge", 1, 51, 40, usual, 0, 40, 1},
      {"on the right edge", 1, 70, 40, usual, 0, 40, 0},
      {"left of the right edge", 1, 69, 40, usual, 0, 40, 1},
      {"on the top edge", 1, 60, 30, usual, 0, 40, 0},
      {"below the top edge", 1, 60, 31, usual, 0, 40, 1},
      {"on the bottom edge", 1, 60, 50, usual, 0, 40, 0},
      {"above the bottom edge", 1, 60, 49, usual, 0, 40, 1},
      {"a left edge of 250 is 6 left", 1, 55, 40, box1(250, -10, 10, 10), 0, 40, 1},
      {"on that edge", 1, 54, 40, box1(250, -10, 10, 10), 0, 40, 0},
      {"xa of 250 is 250 right", 1, 250, 40, usual, 0, -150, 1},
      {"atck 2", 2, 60, 40, usual, 0, 40, 0},
      {"atck 0", 0, 60, 40, usual, 0, 40, 0},
      {"atck 255", 255, 60, 40, usual, 0, 40, 0},
      {"attacker's counter 1", 1, 60, 40, usual, 1, 40, 0},
      {"attacker's counter 255", 1, 60, 40, usual, 255, 40, 0},
      {"left edge on the right edge", 1, 60, 40, box1(0, -10, 0, 10), 0, 40, 0},
      {"left edge right of the right edge", 1, 66, 40, box1(5, -10, 250, 10), 0, 40, 0},
      {"top edge below the bottom edge", 1, 60, 46, box1(-10, 5, 10, 250), 0, 40, 0},
      {"inside the third rectangle only", 1, 60, 40, third_only, 0, 40, 0},
      {"inside the second box only", 1, 60, 40, second_only, 0, 40, 1},
      {"inside both boxes", 1, 60, 40, both, 0, 40, 1},
      {"the defender attacking too", 1, 60, 40, defender_attacking, 0, 40, 1},
      {"only the defender attacking", 0, 60, 40, defender_attacking, 0, 40, 0},
  };
  for (const Side& s : {side_A(), side_B()}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string("defender ") + s.name + ": " + c.name);
      z20::player_type& d = s.current();
      z20::player_type& a = s.other_current();
      // The two fighters use different actions and frames, so a check that looked up the wrong
      // record or entry would find no box or no attack there.
      d.No = 6;
      d.Frm = 1;
      d.atk[6][1] = c.body;
      d.uk = 0;
      a.No = 3;
      a.Frm = 2;
      a.Rcnt = c.attacker_count;
      a.atk[3][2] = z20::Atack{};
      a.atk[3][2].atck = c.atck;
      a.atk[3][2].xa = c.xa;
      a.atk[3][2].ya = c.ya;
      a.uk = 0;
      s.x = 100;
      s.y = 90;
      s.other_x = c.attacker_x;
      s.other_y = 50;
      // The positions, both records and both flags must be in place before this call, since it
      // judges them as they stand.
      s.state();
      EXPECT_EQ(d.uk, c.hit);
      EXPECT_EQ(a.uk, 0) << "the attacker is not flagged";
      EXPECT_EQ(d.No + d.Frm + a.No + a.Frm + a.Rcnt, 6 + 1 + 3 + 2 + c.attacker_count) << "nothing else changes";
      EXPECT_EQ(s.x + s.y + s.other_x + s.other_y, 100 + 90 + c.attacker_x + 50);

      // Run again with the flag already up: the cases that miss must leave it at 1. Clearing is
      // left to the next tick, as the HitTicks test shows.
      d.uk = 1;
      s.state();
      EXPECT_EQ(d.uk, 1) << "a test never clears the flag";
    }
  }
}

// The opponent's point comes from the record of its current facing. The two records differ only in
// xa, 0 and 30, so the answer tells which one was read.
TEST_F(Hits, TheRectangleTestComparesSignedAndReadsTheAttackersCurrentRecord) {
  for (const Side& s : {side_A(), side_B()}) {
    SCOPED_TRACE(std::string("the point of the opponent of ") + s.name);
    s.other_x = 0;
    s.other_y = 0;
    for (std::uint8_t d = 0; d < 2; ++d) {
      s.other_records[d].atk[0][0] = z20::Atack{};
      s.other_records[d].atk[0][0].xa = static_cast<std::uint8_t>(30 * d);
    }
    s.other_dir = 0;
    // The point is (0, 0). Compared unsigned, -10 would become a huge left edge and this would
    // fail; the next two calls put the point exactly on the left and the bottom edge.
    EXPECT_EQ(s.s_in(-10, -10, 10, 10), 1);
    EXPECT_EQ(s.s_in(0, -10, 10, 10), 0);
    EXPECT_EQ(s.s_in(-10, -10, 10, 0), 0);
    s.other_dir = 1;
    EXPECT_EQ(s.s_in(-10, -10, 10, 10), 0) << "the other facing's point is 30 to the right";
    EXPECT_EQ(s.s_in(29, -1, 31, 1), 1);
  }
}

// Fighter A at (100, 90) facing 0 and fighter B at (120, 90) facing 1, each
// playing its action 1 from frame 0 with the counter at 1.
class HitTicks : public World {
 protected:
  // Positions are set before set_A and set_B because starting an action picks the facing from
  // them; A to the left of B gives the facings 0 and 1 that were loaded. Starting keeps Rcnt and
  // Rpt, so the values set here, not the file's repeat count, time frame 0.
  void start(const Bytes& a_action, const Bytes& b_action) {
    load('A', 0, 1, a_action);
    load('B', 1, 1, b_action);
    z20::A_pwr = z20::B_pwr = 100;
    z20::A_x = 100;
    z20::B_x = 120;
    z20::A_y = z20::B_y = 90;
    z20::A[0].Rcnt = z20::B[1].Rcnt = 1;
    z20::A[0].Rpt = z20::B[1].Rpt = 1;
    z20::set_A(1);
    z20::set_B(1);
  }
};

// Both points land at x 120, A's by 100 + 20 and B's by 120 + 0, and both bodies span 115 to 125.
// Flagging one fighter must not stop the check for the other.
TEST_F(HitTicks, BothFightersCanBeFlaggedInOneTick) {
  Frame a = dot(1, 5);
  a.box = box1(15, -5, 25, 5);  // A's body 115..125, right around B
  a.box.atck = 1;
  a.box.xa = 20;  // A's point at B's position
  Frame b = dot(2, 5);
  b.box = box1(-5, -5, 5, 5);
  b.box.atck = 1;
  b.box.xa = 0;  // B's point inside A's body
  start(fixture::make_act({a}), fixture::make_act({b}));
  z20::Do_act();
  EXPECT_EQ(z20::A[0].uk, 1);
  EXPECT_EQ(z20::B[1].uk, 1);
  z20::Do_act();
  EXPECT_EQ(z20::A[0].uk, 0) << "cleared in the next tick";
  EXPECT_EQ(z20::B[1].uk, 0);
}

// Frame 0 fills tick 1, the striking frame ticks 2 to 4 and its repeat ticks 5 and 6. The point
// stays in B's box throughout, so flags in ticks 2 and 5 alone show that a new frame strikes anew,
// even with the same entry.
TEST_F(HitTicks, AnAttackingFrameStrikesOnItsFirstTickOnly) {
  Frame calm = dot(1, 1);
  Frame strike = dot(1, 3);
  strike.box.atck = 1;
  strike.box.xa = 20;
  Frame again = dot(1, 2);
  again.box = strike.box;
  Frame body = dot(2, 30);
  body.box = box1(-5, -5, 5, 5);
  start(fixture::make_act({calm, strike, again}), fixture::make_act({body}));
  // With the 1 that start sets, B's frame would end after the first tick and take its body box
  // with it.
  z20::B[1].Rpt = 30;
  const std::uint8_t expected[] = {0, 1, 0, 0, 1, 0};
  for (std::size_t t = 0; t < std::size(expected); ++t) {
    z20::Do_act();
    EXPECT_EQ(z20::B[1].uk, expected[t]) << "tick " << t + 1;
    EXPECT_EQ(z20::A[0].uk, 0) << "tick " << t + 1;
  }
}

TEST_F(Hits, TheToneIs1000HzFor100Milliseconds) {
  const std::uint64_t before = pc::now();
  // The log may already hold changes, so the new ones are found by counting from its present
  // length.
  const std::size_t changes = pc::speaker_log().size();
  z20::beep();
  // Stops the test here if entries are lacking, because the lines below index them.
  ASSERT_EQ(pc::speaker_log().size(), changes + 2);
  const pc::ToneChange on = pc::speaker_log()[changes];
  const pc::ToneChange off = pc::speaker_log()[changes + 1];
  EXPECT_EQ(on.hz, 1000u);
  EXPECT_EQ(on.time, before);
  EXPECT_EQ(off.hz, 0u);
  EXPECT_EQ(off.time - on.time, 100 * pc::units_per_ms);
  EXPECT_EQ(pc::speaker_hz(), 0u);
}

TEST_F(Hits, TheMouseTestComparesUnsigned) {
  struct Case {
    std::uint16_t mx, my;
    std::int16_t x1, y1, x2, y2;
    std::int8_t inside;
  };
  // A negative coordinate turns into a large unsigned one: -1 as left edge is 65535, which no
  // mouse position exceeds, while -1 as right or bottom edge lets every smaller position in.
  const Case cases[] = {
      {10, 100, 10, 0, 20, 200, 0},   {10, 100, 9, 0, 20, 200, 1},  {10, 100, 9, 0, 10, 200, 0},
      {10, 100, 9, 100, 11, 200, 0},  {10, 100, 9, 99, 11, 101, 1}, {0, 0, -1, 0, 320, 200, 0},
      {288, 168, -1, 0, 320, 200, 0}, {10, 100, 0, -5, 320, 200, 0}, {10, 100, 0, 0, -1, -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mouse at " + std::to_string(c.mx) + ", " + std::to_string(c.my) + " against " +
                 std::to_string(c.x1) + ", " + std::to_string(c.y1) + ", " + std::to_string(c.x2) + ", " +
                 std::to_string(c.y2));
    z20::M_X = c.mx;
    z20::M_Y = c.my;
    EXPECT_EQ(z20::Ms_in(c.x1, c.y1, c.x2, c.y2), c.inside);
  }
}

}  // namespace
}  // namespace fighters_test
