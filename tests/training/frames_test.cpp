// actool frames against the game: each action is started in a headless run
// by its key (the follow-up by the jab's key in frame 4, actions 8 and 9 by
// the hold key at the end of action 4) at every moment start_moments names,
// and the passes the game plays, their frames, their attack tests and the
// fighter's movement are those play() predicts, for fighter A (facing a) and
// fighter B (facing b). On the bundled set and on a small set with a repeat
// count 0 frame and one-frame actions, whose figures are also worked out by
// hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "fighters/act.h"
#include "match/z20.h"
#include "platform/host.h"
#include "tests/support/fixtures.h"
#include "tools/commands.h"
#include "tools/frames.h"

namespace {

namespace fs = std::filesystem;
namespace t = z20::tools;

const fs::path bundled = fs::path(Z20_BINARY_DIR) / "assets" / "set";

// The keys of actions 1, 2, 4, 5, 6, 7 for fighter A and fighter B.
std::uint8_t key_of(int side, int action) {
  static const std::uint8_t a[8] = {0, 0x21, 0x13, 0, 0x20, 0x1F, 0x2E, 0x12};
  static const std::uint8_t b[8] = {0, 0x4B, 0x47, 0, 0x4C, 0x4D, 0x50, 0x48};
  return (side == 0 ? a : b)[action];
}

struct Sample {
  int No = 0, Frm = 0;
  bool tested = false;
  int x = 0, y = 0;
};

// One run: the fighter `side`'s action `action` started at `moment`.
struct Trial {
  int side = 0, action = 0;
  t::Start moment;
  int phase = 0;            // 0 before the match, 1 waiting for the moment, 2 key down, 3 key up
  std::size_t pressed = 0;  // the sample the press comes before
  std::vector<Sample> samples;
  std::vector<std::array<int, 2>> positions;  // at each match pass's end
};
Trial* trial = nullptr;

const z20::player_type& record(int side) { return side == 0 ? z20::A[z20::A_dir & 1] : z20::B[z20::B_dir & 1]; }

void type(std::uint8_t code, bool down) {
  const std::uint8_t byte = down ? code : static_cast<std::uint8_t>(code | 0x80);
  pc::type_keys(std::span<const std::uint8_t>(&byte, 1));
}

void on_tick() {
  if (!trial || trial->phase == 0) return;
  const z20::player_type& r = record(trial->side);
  const bool attack = r.Frm < z20::max_frames && r.atk[r.No][r.Frm].atck == 1;
  trial->samples.push_back({r.No, r.Frm, attack && r.Rcnt == 0, trial->side == 0 ? z20::A_x : z20::B_x,
                            trial->side == 0 ? z20::A_y : z20::B_y});
}

// The key that starts the action, and the moment it waits for.
std::uint8_t start_key(const Trial& tr) {
  if (tr.action == 3) return key_of(tr.side, 1);
  if (tr.action == 8 || tr.action == 9) return key_of(tr.side, 4);
  return key_of(tr.side, tr.action);
}

bool at_moment(const Trial& tr) {
  const z20::player_type& r = record(tr.side);
  if (tr.action == 8 || tr.action == 9) return r.No == 0 && r.Rcnt == 1;
  const int from = tr.action == 3 ? 1 : 0;
  const bool frame = tr.action == 3 ? r.Frm == 4 : true;
  return r.No == from && frame && r.Rcnt == tr.moment.Rcnt && r.Rpt == tr.moment.Rpt;
}

void on_pass(z20::Loop loop) {
  Trial& tr = *trial;
  if (loop == z20::Loop::attract) {
    if (tr.phase == 0) type(z20::space_key, true);
    return;
  }
  if (tr.phase == 0) {
    type(z20::space_key, false);
    tr.phase = 1;
    // The follow-up: the jab first, its key let go, pressed again in frame 4.
    if (tr.action == 3) type(key_of(tr.side, 1), true);
  }
  tr.positions.push_back({tr.side == 0 ? z20::A_x : z20::B_x, tr.side == 0 ? z20::A_y : z20::B_y});
  const z20::player_type& r = record(tr.side);
  const std::uint8_t key = start_key(tr);
  if (tr.action == 3 && tr.phase == 1 && r.No == 1 && r.Frm < 4 && tr.samples.size() > 0) type(key, false);
  if (tr.phase == 1 && at_moment(tr)) {
    type(key, true);
    tr.phase = 2;
    tr.pressed = tr.samples.size();
  } else if (tr.phase == 2) {
    // The hold key stays down through action 4 for action 9.
    const bool keep = tr.action == 9 && r.No != 9;
    if (!keep) {
      type(key, false);
      tr.phase = 3;
    }
  } else if (tr.phase == 3 && tr.samples.size() > tr.pressed + 200) {
    type(z20::esc_key, true);
  }
}

// Runs the game in `dir` until the action has been played out.
Trial run_trial(const fs::path& dir, int side, int action, t::Start moment) {
  Trial tr;
  tr.side = side;
  tr.action = action;
  tr.moment = moment;
  trial = &tr;
  const fs::path before = fs::current_path();
  fs::current_path(dir);
  z20::reset_game();
  pc::boot();
  z20::pass_probe = on_pass;
  z20::hit_probe = on_tick;
  pc::start(z20::program());
  while (pc::running() && pc::ticks() < 3000) pc::advance();
  if (pc::running()) pc::stop(0);
  pc::finish();
  z20::pass_probe = nullptr;
  z20::hit_probe = nullptr;
  trial = nullptr;
  fs::current_path(before);
  return tr;
}

// The game's passes of the action: from the first tick after the press that
// draws its frame 0, as long as it goes on.
void expect_as_played(const t::LoadedSet& set, const fs::path& dir, int side, int action, t::Start moment) {
  SCOPED_TRACE("side " + std::to_string(side) + " action " + std::to_string(action) + " Rcnt " +
               std::to_string(moment.Rcnt) + " Rpt " + std::to_string(moment.Rpt));
  const Trial tr = run_trial(dir, side, action, moment);
  ASSERT_EQ(tr.phase, 3) << "the moment never came";
  std::size_t from = tr.pressed;
  while (from < tr.samples.size() && !(tr.samples[from].No == action && tr.samples[from].Frm == 0)) ++from;
  ASSERT_LT(from, tr.samples.size());
  if (action != 8 && action != 9) {
    ASSERT_EQ(from, tr.pressed) << "the key's pass draws frame 0";
  }
  std::size_t end = from;
  while (end < tr.samples.size() && tr.samples[end].No == action &&
         (end == from || tr.samples[end].Frm >= tr.samples[end - 1].Frm))
    ++end;
  const std::vector<t::PassPlayed> want = t::play(set[static_cast<std::size_t>(side)][static_cast<std::size_t>(action)], moment);
  ASSERT_EQ(end - from, want.size());
  const std::array<int, 2> base = tr.positions[from];  // after the pass before
  for (std::size_t k = 0; k < want.size(); ++k) {
    const Sample& s = tr.samples[from + k];
    EXPECT_EQ(s.Frm, want[k].frame) << "pass " << k;
    EXPECT_EQ(s.tested, want[k].tested) << "pass " << k;
    EXPECT_EQ(s.x - base[0], want[k].dx) << "pass " << k;
    EXPECT_EQ(s.y - base[1], want[k].dy) << "pass " << k;
  }
}

void expect_every_moment(const fs::path& dir) {
  const t::LoadedSet set = t::load_set(dir.string());
  for (int side = 0; side < 2; ++side)
    for (const int action : {1, 2, 3, 4, 5, 6, 7, 8, 9}) {
      // Without a frame 4 the jab never leads to the follow-up.
      if (action == 3 && set[static_cast<std::size_t>(side)][1].frames <= 4) continue;
      for (const t::Start& m : t::start_moments(set, side, action)) expect_as_played(set, dir, side, action, m);
    }
}

const t::ActionFacts& facts(const std::vector<t::ActionFacts>& all, int facing, int action) {
  for (const t::ActionFacts& f : all)
    if (f.facing == facing && f.action == action) return f;
  throw std::runtime_error("no such action");
}

TEST(Frames, BundledSetAsTheGamePlaysIt) {
  if (!fs::exists(bundled / "b01.act")) GTEST_SKIP() << "the bundled set is not made in " << bundled;
  expect_every_moment(bundled);
}

// The reach table of the bundled set's own tests (an opponent in its idle
// stance, both at y 90), the follow-up's counted from where the jab's frame 4
// leaves the attacker.
TEST(Frames, BundledReachAndChain) {
  if (!fs::exists(bundled / "b01.act")) GTEST_SKIP() << "the bundled set is not made in " << bundled;
  const t::LoadedSet set = t::load_set(bundled.string());
  const auto all = t::frame_facts(set);
  const struct {
    int action, from, to;
  } reach[] = {{1, 19, 43}, {2, 22, 46}, {5, 26, 50}, {6, 16, 56}, {7, 29, 53}};
  for (int facing = 0; facing < 2; ++facing) {
    for (const auto& c : reach) {
      const t::ActionFacts& f = facts(all, facing, c.action);
      ASSERT_EQ(f.reach.size(), 1u) << c.action;
      EXPECT_EQ(f.reach[0], (std::array<int, 2>{c.from, c.to})) << "action " << c.action << " facing " << facing;
      EXPECT_EQ(*f.startup + *f.active + f.recovery, f.passes);
    }
    const t::ActionFacts& jab = facts(all, facing, 1);
    ASSERT_TRUE(jab.chain);
    const std::vector<t::PassPlayed> jab_passes = t::play(set[static_cast<std::size_t>(facing)][1], jab.start);
    EXPECT_EQ(jab_passes[static_cast<std::size_t>((*jab.chain)[0])].frame, 4);
    EXPECT_EQ(jab_passes[static_cast<std::size_t>((*jab.chain)[0] - 1)].frame, 3);
    const int lead = jab_passes[static_cast<std::size_t>((*jab.chain)[0] - 1)].dx;
    const t::ActionFacts& follow = facts(all, facing, 3);
    ASSERT_EQ(follow.reach.size(), 1u);
    const int sign = facing == 0 ? 1 : -1;
    EXPECT_EQ(follow.reach[0], (std::array<int, 2>{23 - sign * lead, 47 - sign * lead}));
    EXPECT_FALSE(facts(all, facing, 4).startup);
  }
}

// A set whose idle action has a frame of repeat count 3 and one of 0; action
// 2 is a two-tick frame, an attack frame of repeat 0 and a frame of 1; action
// 5 is one attack frame of repeat 2; action 6 one plain frame of repeat 0.
void write_small_set(const fixture::ScratchDir& dir) {
  fixture::write_set(dir);
  fixture::Frame plain;
  plain.w = plain.h = 4;
  plain.box = {0, 0, 0, 0, 0xFE, 0xFE, 30, 60, 0, 0, 0, 0, 0, 0, 0, 0};
  fixture::Frame strike = plain;
  strike.box.atck = 1;
  strike.box.xa = 20;
  strike.box.ya = 10;
  const auto frame = [](fixture::Frame f, std::uint8_t repeat, std::int8_t dx) {
    f.repeat = repeat;
    f.pairs.assign(30, {dx, 0});
    return f;
  };
  for (const char side : {'a', 'b'}) {
    const std::string s(1, side);
    const std::int8_t ahead = side == 'a' ? 1 : -1;
    dir.write(s + "0.act", fixture::make_act({frame(plain, 3, 0), frame(plain, 0, 0)}));
    dir.write(s + "2.act",
              fixture::make_act({frame(plain, 2, ahead), frame(strike, 0, ahead), frame(plain, 1, ahead)}));
    dir.write(s + "5.act", fixture::make_act({frame(strike, 2, ahead)}));
    dir.write(s + "6.act", fixture::make_act({frame(plain, 0, ahead)}));
  }
}

TEST(Frames, RepeatCountZeroAndOneFrameActions) {
  fixture::ScratchDir dir;
  write_small_set(dir);
  const t::LoadedSet set = t::load_set(dir.path().string());
  const auto all = t::frame_facts(set);
  for (int facing = 0; facing < 2; ++facing) {
    SCOPED_TRACE(facing);
    const int ahead = facing == 0 ? 1 : -1;
    // Frame 0 runs on the idle frame's repeat count 3: three passes; then
    // the attack frame one pass, tested; then one pass.
    const t::ActionFacts& two = facts(all, facing, 2);
    EXPECT_EQ(two.start, (t::Start{1, 3}));
    EXPECT_EQ(two.passes, 5);
    EXPECT_EQ(two.startup, 3);
    EXPECT_EQ(two.active, 1);
    EXPECT_EQ(two.recovery, 1);
    EXPECT_EQ(two.frame_passes, (std::vector<int>{3, 1, 1}));
    EXPECT_EQ(two.passes_range, (std::array<int, 2>{3, 5}));
    EXPECT_EQ(two.startup_range, (std::array<int, 2>{1, 3}));
    EXPECT_EQ(two.dx, 5 * ahead);
    // One attack frame: tested only when the key meets the idle frame's
    // first tick; it lasts what is left of the idle frame's count.
    const t::ActionFacts& five = facts(all, facing, 5);
    EXPECT_EQ(five.passes, 3);
    EXPECT_EQ(five.startup, 0);
    EXPECT_EQ(five.active, 1);
    EXPECT_EQ(five.recovery, 2);
    EXPECT_EQ(five.passes_range, (std::array<int, 2>{1, 3}));
    EXPECT_EQ(five.startup_range, (std::array<int, 2>{0, 0}));
    EXPECT_EQ(t::play(set[static_cast<std::size_t>(facing)][5], {2, 3}).size(), 2u);
    EXPECT_FALSE(t::play(set[static_cast<std::size_t>(facing)][5], {2, 3})[0].tested);
    const t::ActionFacts& six = facts(all, facing, 6);
    EXPECT_EQ(six.passes, 3);
    EXPECT_FALSE(six.startup);
    EXPECT_EQ(six.recovery, 3);
  }
  expect_every_moment(dir.path());
}

TEST(Frames, TableAndJsonFromTheCommand) {
  fixture::ScratchDir dir;
  write_small_set(dir);
  std::ostringstream out, err;
  ASSERT_EQ(t::actool_main({"frames", dir.path().string(), "--json"}, out, err), 0) << err.str();
  std::istringstream lines(out.str());
  std::vector<std::string> objects;
  for (std::string line; std::getline(lines, line);) objects.push_back(line);
  ASSERT_EQ(objects.size(), 24u);
  EXPECT_EQ(objects[2],
            "{\"action\":2,\"facing\":\"a\",\"passes\":5,\"startup\":3,\"active\":1,\"recovery\":1,\"tests\":[3],"
            "\"startup_range\":[1,3],\"passes_range\":[3,5],\"movement\":{\"dx\":5,\"dy\":0},\"chain_window\":null,"
            "\"reach\":[[-5,25]],\"start\":{\"Rcnt\":1,\"Rpt\":3},\"frames\":[{\"repeat\":2,\"passes\":3,\"attack\":false},"
            "{\"repeat\":0,\"passes\":1,\"attack\":true},{\"repeat\":1,\"passes\":1,\"attack\":false}],"
            "\"then\":\"0 (11 at power 0)\"}");
  EXPECT_NE(objects[16].find("\"startup\":null,\"active\":null,\"recovery\":"), std::string::npos) << objects[16];
  std::ostringstream table;
  ASSERT_EQ(t::actool_main({"frames", dir.path().string()}, table, err), 0);
  EXPECT_NE(table.str().find("startup"), std::string::npos);
  // A missing file is named.
  fs::remove(dir.path() / "b7.act");
  std::ostringstream none, why;
  EXPECT_EQ(t::actool_main({"frames", dir.path().string()}, none, why), 1);
  EXPECT_NE(why.str().find("b7.act"), std::string::npos) << why.str();
}

}  // namespace
