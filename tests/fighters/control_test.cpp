// Starting an action (the facing, the record made current, the buffer
// refilled) and the frame advance with the end-of-action rules.
#include <gtest/gtest.h>

#include <string>

#include "tests/fighters/world.h"

namespace fighters_test {
namespace {

// Every action of both facings of both fighters has a one-frame file whose
// sprite pixel (buffer byte 71) tells fighter, facing and action apart.
std::uint8_t tag(char fighter, std::uint8_t dir, std::int16_t No) {
  // A's tags run from 1 to 24 and B's from 101 to 124, so none collide and none is 0. Fighter B,
  // facing 1, action 2 gives 101 + 2 + 12 = 115.
  return static_cast<std::uint8_t>((fighter == 'A' ? 1 : 101) + No + 12 * dir);
}

class Control : public World {
 protected:
  void SetUp() override {
    World::SetUp();
    // Actions 0 to 11 in both facings make 48 files. The 2 given to still_act is the repeat count
    // that the tests read back from buffer[0].
    for (const char fighter : {'A', 'B'})
      for (std::uint8_t dir = 0; dir < 2; ++dir)
        for (std::int16_t No = 0; No < 12; ++No) load(fighter, dir, No, still_act(tag(fighter, dir, No), 2));
  }
};

TEST_F(Control, TheFacingChangesOnlyBeyondTenPixels) {
  struct Case {
    std::int16_t own_x, other_x;
    std::uint8_t before, after;
  };
  // A distance of exactly 10 keeps whichever facing was there, and 11 turns the fighter: from 100,
  // an opponent at 90 changes nothing, one at 89 gives facing 1 and one at 111 gives facing 0. The
  // negative positions check that the distance holds across zero, as from -5 to 6.
  const Case cases[] = {
      {100, 89, 0, 1},  {100, 89, 1, 1},  {100, 90, 0, 0},  {100, 90, 1, 1},   {100, 100, 0, 0},
      {100, 110, 1, 1}, {100, 110, 0, 0}, {100, 111, 1, 0}, {100, 111, 0, 0},  {-20, 100, 1, 0},
      {100, -50, 0, 1}, {-5, 5, 1, 1},    {-5, 6, 1, 0},    {-5, -16, 0, 1},
  };
  for (const Side& s : {side_A(), side_B()}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(s.name) + " at " + std::to_string(c.own_x) + ", opponent at " +
                   std::to_string(c.other_x) + ", facing " + std::to_string(c.before));
      s.x = c.own_x;
      s.other_x = c.other_x;
      s.dir = c.before;
      s.y = 77;
      s.pwr = 40;
      // The counters and the sprite byte differ between the two records, so a value carried over
      // from the other facing's record would show.
      for (std::uint8_t d = 0; d < 2; ++d) {
        z20::player_type& r = s.records[d];
        r.Rcnt = static_cast<std::uint8_t>(3 + d);
        r.Rpt = static_cast<std::uint8_t>(7 + d);
        r.uk = 1;
        r.act[0] = static_cast<std::uint8_t>(55 + d);
        r.No = 5;
        r.Frm = 2;
        r.ptr = 999;
      }
      s.set(2);
      ASSERT_EQ(s.dir, c.after);
      const z20::player_type& now = s.records[c.after];
      EXPECT_EQ(now.No, 2);
      EXPECT_EQ(now.Frm, 0);
      EXPECT_EQ(now.ptr, 0u);
      EXPECT_EQ(now.Rcnt, 3 + c.after) << "the counter stays";
      EXPECT_EQ(now.Rpt, 7 + c.after) << "the repeat count stays";
      EXPECT_EQ(now.uk, 1) << "the hit flag stays";
      EXPECT_EQ(now.act[0], 55 + c.after) << "the sprite stays";
      // The record of the facing not chosen must keep its action and its place in it.
      const z20::player_type& other = s.records[1 - c.after];
      EXPECT_EQ(other.No, 5);
      EXPECT_EQ(other.Frm, 2);
      EXPECT_EQ(other.ptr, 999u);
      EXPECT_EQ(s.buffer[71], tag(s.letter, c.after, 2)) << "the buffer holds the facing's action 2";
      EXPECT_EQ(s.buffer[0], 2) << "with its repeat count";
      EXPECT_EQ(s.x, c.own_x);
      EXPECT_EQ(s.y, 77);
      EXPECT_EQ(s.pwr, 40);
    }
  }
}

TEST_F(Control, StartingTheActionPlayingRestartsItAndRefillsTheBuffer) {
  for (const Side& s : {side_A(), side_B()}) {
    SCOPED_TRACE(s.name);
    s.set(6);
    s.current().Frm = 1;
    s.current().ptr = 72;
    // The filler shows which bytes the second start writes: byte 71 must be the tag again, while
    // byte 200 lies past the end of the one-frame file.
    s.buffer.fill(0xEE);
    s.set(6);
    EXPECT_EQ(s.current().Frm, 0);
    EXPECT_EQ(s.current().ptr, 0u);
    EXPECT_EQ(s.buffer[71], tag(s.letter, s.dir, 6));
    EXPECT_EQ(s.buffer[200], 0xEE) << "only the stored length is moved";
  }
}

TEST_F(Control, TheFrameAdvanceGivesTheNextFrameUntilTheLast) {
  for (const Side& s : {side_A(), side_B()}) {
    SCOPED_TRACE(s.name);
    // With power left, the end of action 2 leads to the idle action; at power 0 it would lead to
    // action 11.
    s.pwr = 50;
    s.set(2);
    s.current().Frm = 3;
    s.current().ptr = 500;
    s.y = 33;
    // No tag is 0, so a refill during a plain advance would be noticed.
    s.buffer[71] = 0;
    // The next frame, 3 + 1 = 4, is still below 5 and is only returned: the record's Frm stays at
    // 3.
    EXPECT_EQ(s.pp(3, 5), 4);
    EXPECT_EQ(s.current().No, 2) << "nothing starts";
    EXPECT_EQ(s.current().Frm, 3);
    EXPECT_EQ(s.current().ptr, 500u);
    EXPECT_EQ(s.buffer[71], 0);
    EXPECT_EQ(s.y, 33);

    // Frame 4 is the last of five, so the advance wraps to 0 and the end-of-action rules run.
    EXPECT_EQ(s.pp(4, 5), 0);
    EXPECT_EQ(s.current().No, 0) << "the end of action 2 starts the idle action";
    EXPECT_EQ(s.current().ptr, 0u);
    EXPECT_EQ(s.buffer[71], tag(s.letter, s.dir, 0));
    EXPECT_EQ(s.y, 90);
  }
}

TEST_F(Control, WithAtMostOneFrameEveryCallEndsTheAction) {
  struct Case {
    std::int16_t val, max;
  };
  for (const Side& s : {side_A(), side_B()}) {
    // The action ends whenever val + 1 is not below max, so a val already past the end also gives
    // 0 instead of counting on.
    for (const Case c : {Case{0, 0}, Case{0, 1}, Case{5, 0}, Case{5, 1}}) {
      SCOPED_TRACE(std::string(s.name) + ": Pp(" + std::to_string(c.val) + ", " + std::to_string(c.max) + ")");
      s.set(5);
      s.y = 20;
      s.pwr = 10;
      EXPECT_EQ(s.pp(c.val, c.max), 0);
      EXPECT_EQ(s.current().No, 0);
      EXPECT_EQ(s.y, 90);
    }
  }
}

TEST_F(Control, WhatFollowsTheEndOfAnAction) {
  enum Hold { up, down, entry_2, opponents_down };
  constexpr int none = -1;
  struct Case {
    std::int16_t ending;
    std::uint8_t pwr;
    Hold hold;
    int next;  // the action started, or none
    bool y_to_90;
    bool match_ends;
  };
  // Actions 4 and 9 look only at the fighter's own hold key, even at power 0: exactly 1 leads to
  // 9, anything else to 8, and y stays. A beaten fighter thus goes from 4 to 8, and the end of 8
  // then starts 11. Action 11 ends the match at power 0 but returns to idle with even 1 left.
  std::vector<Case> cases = {
      {4, 50, down, 9, false, false},         {4, 50, up, 8, false, false},
      {9, 50, down, 9, false, false},         {9, 50, up, 8, false, false},
      {4, 0, down, 9, false, false},          {4, 0, up, 8, false, false},
      {9, 0, down, 9, false, false},          {9, 0, up, 8, false, false},
      {4, 50, entry_2, 8, false, false},      {9, 50, opponents_down, 8, false, false},
      {11, 0, up, none, false, true},         {11, 0, down, none, false, true},
      {11, 50, up, 0, true, false},           {11, 1, down, 0, true, false},
  };
  // For the remaining actions the hold key makes no difference; power alone chooses between 11 and
  // idle, and y returns to 90 either way.
  for (const std::int16_t N : {0, 1, 2, 3, 5, 6, 7, 8, 10}) {
    cases.push_back({N, 0, up, 11, true, false});
    cases.push_back({N, 0, down, 11, true, false});
    cases.push_back({N, 50, down, 0, true, false});
    cases.push_back({N, 255, up, 0, true, false});
  }
  for (const Side& s : {side_A(), side_B()}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(s.name) + " ends action " + std::to_string(c.ending) + " at power " +
                   std::to_string(c.pwr) + ", hold " + std::to_string(c.hold));
      // This also clears entry 1, which an earlier case that ended the match has set.
      z20::_KEY.fill(0);
      if (c.hold == down) z20::_KEY[s.hold_key] = 1;
      if (c.hold == entry_2) z20::_KEY[s.hold_key] = 2;
      if (c.hold == opponents_down) z20::_KEY[s.other_hold_key] = 1;
      // Equal positions keep the facing, so the action started by the advance uses the same record
      // and tag row as the one ending.
      s.x = s.other_x = 100;
      s.set(c.ending);
      // These are set after the start, which zeroes both; finding them at 0 later proves that a
      // new action began.
      s.current().Frm = 3;
      s.current().ptr = 777;
      s.pwr = c.pwr;
      s.y = 37;
      EXPECT_EQ(s.pp(3, 4), 0);
      const z20::player_type& r = s.current();
      if (c.next == none) {
        EXPECT_EQ(r.No, c.ending) << "no action starts";
        EXPECT_EQ(r.Frm, 3);
        EXPECT_EQ(r.ptr, 777u);
        EXPECT_EQ(s.buffer[71], tag(s.letter, s.dir, c.ending));
      } else {
        EXPECT_EQ(r.No, c.next);
        EXPECT_EQ(r.Frm, 0);
        EXPECT_EQ(r.ptr, 0u);
        EXPECT_EQ(s.buffer[71], tag(s.letter, s.dir, static_cast<std::int16_t>(c.next)));
      }
      EXPECT_EQ(s.y, c.y_to_90 ? 90 : 37);
      // The end of the match shows as entry 1 of the key table being set, as if that key were
      // down.
      EXPECT_EQ(z20::_KEY[1], c.match_ends ? 1 : 0);
      EXPECT_EQ(s.pwr, c.pwr);
    }
  }
}

}  // namespace
}  // namespace fighters_test
