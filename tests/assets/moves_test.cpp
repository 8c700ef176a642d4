// The actions as a fighting game plays them: what each action's frames do
// with the game's tick rules, and which attacks reach at which distance, from
// either side.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "assets/gen/set.h"
#include "tests/assets/built_set.h"
#include "tests/assets/reach.h"

namespace {

namespace ag = z20::assetgen;
using z20_test::ReadFrame;

using z20_test::the_set;
using z20_test::act;

struct Total {
  int dx = 0, dy = 0, lowest_dy = 0;  // lowest_dy: the highest point reached, as a negative y
};
// The movement of an action entered at a frame end: every frame its own ticks.
Total total(const std::vector<ReadFrame>& frames) {
  Total t;
  for (const ReadFrame& f : frames)
    for (int k = 0; k < std::max(1, f.repeat); ++k) {
      t.dx += f.dx[static_cast<std::size_t>(k)];
      t.dy += f.dy[static_cast<std::size_t>(k)];
      t.lowest_dy = std::min(t.lowest_dy, t.dy);
    }
  return t;
}

const std::vector<std::string> stems{"0", "1", "2", "3", "4", "5", "6", "7", "41", "42", "00", "01"};

TEST(Moves, FirstFramesNeitherMoveNorStrike) {
  // A key or a hit starts an action between ticks, so its first frame plays on
  // the interrupted frame's counter: any of its pairs may be used.
  for (const std::string& s : stems)
    for (const char* facing : {"a", "b"}) {
      const ReadFrame f = act(facing + s)[0];
      for (std::size_t k = 0; k < 30; ++k) {
        EXPECT_EQ(f.dx[k], 0) << facing << s << " pair " << k;
        EXPECT_EQ(f.dy[k], 0) << facing << s << " pair " << k;
      }
      EXPECT_NE(f.atck, 1) << facing << s;
    }
}

TEST(Moves, LoopsAndTheJumpEndWhereTheyBegan) {
  struct Case {
    const char* file;
    bool moves_x;  // may end somewhere else along the floor
  } cases[] = {{"a0", false}, {"a4", false}, {"a42", false}, {"a41", false}, {"a7", true},
               {"a1", false}, {"a2", false}, {"a3", false},  {"a5", false},  {"a6", false}};
  for (const Case& c : cases) {
    const Total t = total(act(c.file));
    if (!c.moves_x) {
      EXPECT_EQ(t.dx, 0) << c.file;
    }
    EXPECT_EQ(t.dy, 0) << c.file;
  }
  EXPECT_LT(total(act("a7")).lowest_dy, -25) << "the jump leaves the floor";
  EXPECT_LT(total(act("a00")).dx, -5) << "the hit knocks the fighter back";
  EXPECT_LT(total(act("a01")).dx, -5) << "the knock-down throws the fighter back";
}

TEST(Moves, AttacksStrikeOnceAndOnlyTheAttacksStrike) {
  struct Case {
    const char* file;
    int attack_frames;
  } cases[] = {{"a0", 0}, {"a1", 1}, {"a2", 1}, {"a3", 1},  {"a4", 0},  {"a5", 1},
               {"a6", 1}, {"a7", 1}, {"a41", 0}, {"a42", 0}, {"a00", 0}, {"a01", 0}};
  for (const Case& c : cases) {
    int n = 0;
    for (const ReadFrame& f : act(c.file)) n += f.atck == 1 ? 1 : 0;
    EXPECT_EQ(n, c.attack_frames) << c.file;
  }
  // Holding the punch key into frame 4 chains into the follow-up.
  EXPECT_GE(act("a1").size(), 5u);
  EXPECT_EQ(act("a1")[4].atck, 0);
}

TEST(Moves, AttackPointsLieOnTheFighter) {
  for (const char* file : {"a1", "a2", "a3", "a5", "a6", "a7", "b1", "b2", "b3", "b5", "b6", "b7"})
    for (const ReadFrame& f : act(file)) {
      if (f.atck != 1) continue;
      ASSERT_LT(f.xa, f.w) << file;
      ASSERT_LT(f.ya, f.h) << file;
      EXPECT_NE(f.pixels[static_cast<std::size_t>(f.ya * f.w + f.xa)], 0) << file << ": the point is off the figure";
    }
}

// B_x - A_x at which each attack lands on an idle opponent; the same numbers
// hold for B attacking A. Close range is 20 to 45; the fighters start 230 apart.
TEST(Reach, AttacksLandAtCloseRangeAndMissFarAway) {
  struct Case {
    const char* attack;
    int lands_from, lands_to;  // every distance in between lands, none outside
    bool hits_crouch_at_35;
  } cases[] = {
      {"1", 19, 43, false},  // jab, at the head: the crouch ducks it
      {"2", 22, 46, false},  // chop with a step in
      {"3", 23, 47, true},   // the follow-up cross, at the chest
      {"5", 26, 50, true},   // side kick, stepping in
      {"6", 16, 56, true},   // low sweep
      {"7", 29, 53, false},  // jumping kick
  };
  const ReadFrame a_idle = act("a0")[0];
  const ReadFrame b_idle = act("b0")[0];
  const ReadFrame a_crouch = act("a42")[0];
  const ReadFrame b_crouch = act("b42")[0];
  for (const Case& c : cases) {
    const auto a = act(std::string("a") + c.attack), b = act(std::string("b") + c.attack);
    // The follow-up starts where the jab's frame 4 has brought the attacker.
    const bool chained = c.attack == std::string("3");
    const int a_lead = chained ? z20_test::moved_before(act("a1"), 4) : 0;
    const int b_lead = chained ? z20_test::moved_before(act("b1"), 4) : 0;
    for (int d = -60; d <= 240; ++d) {
      const bool expected = d >= c.lands_from && d <= c.lands_to;
      // A at 20 facing right, B at 20 + d facing left; then B striking A.
      EXPECT_EQ(z20_test::lands(a, 20 + a_lead, b_idle, 20 + d), expected) << "a" << c.attack << " at distance " << d;
      EXPECT_EQ(z20_test::lands(b, 20 + d + b_lead, a_idle, 20), expected) << "b" << c.attack << " at distance " << d;
    }
    EXPECT_EQ(z20_test::lands(a, 20 + a_lead, b_crouch, 55), c.hits_crouch_at_35) << "a" << c.attack << " on a crouch";
    EXPECT_EQ(z20_test::lands(b, 55 + b_lead, a_crouch, 20), c.hits_crouch_at_35) << "b" << c.attack << " on a crouch";
  }
}

}  // namespace
