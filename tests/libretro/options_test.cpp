// The core's options as frontends of each age see them, and the computer
// they choose: it plays through the keyboard as the command's --cpu does,
// frame for frame; a change waits for the next match; the states taken
// while it plays load to the same frames.
#include <gtest/gtest.h>
#include <xxhash.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "tests/libretro/checks.h"
#include "tests/libretro/frontend.h"
#include "tests/libretro/schedule.h"

namespace retro_test {
namespace {

bool logged(const Frontend& f, const std::string& text) {
  return std::any_of(f.log().begin(), f.log().end(), [&](const std::string& l) { return l.find(text) != l.npos; });
}

// Puts the frontend's options back to none and its newest interface.
struct FreshOptions {
  FreshOptions() { Frontend::get().clear_options(); }
  ~FreshOptions() {
    Frontend::get().clear_options();
    Frontend::get().offer_options_version(2);
  }
};

TEST(Options, DeclaredByTheNewestInterfaceTheFrontendKnows) {
  const FreshOptions fresh;
  Frontend& f = Frontend::get();
  for (const unsigned version : {2u, 1u, 0u}) {
    SCOPED_TRACE("version " + std::to_string(version));
    f.offer_options_version(version);
    EXPECT_EQ(f.declared_version(), version);
    const std::vector<DeclaredOption>& d = f.declared();
    ASSERT_EQ(d.size(), 6u);
    EXPECT_EQ(d[0].key, "z20_cpu");
    EXPECT_EQ(d[1].key, "z20_cpu_level");
    EXPECT_EQ(d[2].key, "z20_cpu_seed");
    EXPECT_EQ(d[3].key, "z20_training");
    EXPECT_EQ(d[4].key, "z20_dummy");
    EXPECT_EQ(d[5].key, "z20_dummy_side");
    EXPECT_EQ(d[0].default_value, "none");
    EXPECT_EQ(d[1].default_value, "3");
    EXPECT_EQ(d[2].default_value, "0");
    EXPECT_EQ(d[3].default_value, "off");
    EXPECT_EQ(d[4].default_value, "person");
    EXPECT_EQ(d[5].default_value, "b");
    std::vector<std::string> cpu = d[0].values, level = d[1].values;
    std::sort(cpu.begin(), cpu.end());
    std::sort(level.begin(), level.end());
    EXPECT_EQ(cpu, (std::vector<std::string>{"a", "b", "both", "none"}));
    EXPECT_EQ(level, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    EXPECT_GE(d[2].values.size(), 3u);
    for (const DeclaredOption& o : d) {
      EXPECT_FALSE(o.desc.empty());
      if (version > 0 && o.key.starts_with("z20_cpu")) {
        EXPECT_NE(o.info.find("when the next match starts"), std::string::npos) << o.info;
      }
      if (version > 0) {
        EXPECT_FALSE(o.info.empty()) << o.key;
      }
    }
  }
}

struct CpuCase {
  const char* cpu;
  const char* level;
  const char* seed;
  const char* command;  // the command's options for the same
  const char* log;
  std::vector<PadChange> pads;
};

// Through the options the computer plays as `z20 --cpu` does: the same frames.
TEST(Options, TheComputerPlaysAsTheCommandsCpu) {
  const FreshOptions fresh;
  Frontend& f = Frontend::get();
  const std::vector<PadChange> walk_in = {{1, 0, bit(Start)}, {3, 0, 0}, {4, 0, bit(Right)}, {30, 0, 0},
                                          {60, 0, bit(B)}, {62, 0, 0}, {90, 0, bit(Right)}, {99, 0, 0}};
  const CpuCase cases[] = {
      {"b", "3", "0", " --cpu b", "the computer plays fighter B (z20_cpu=b z20_cpu_level=3 z20_cpu_seed=0)", walk_in},
      {"both", "5", "7", " --cpu a:5 --cpu b:5 --cpu-seed 7", "the computer plays both fighters", {}},
      {"a", "1", "2", " --cpu a:1 --cpu-seed 2", "the computer plays fighter A",
       {{1, 1, bit(Start)}, {3, 1, 0}, {4, 1, bit(Left)}, {40, 1, 0}, {70, 1, bit(A)}, {72, 1, 0}}},
  };
  const std::vector<int> ticks = {40, 120, 250};
  for (const CpuCase& c : cases) {
    SCOPED_TRACE(c.command);
    f.set_option("z20_cpu", c.cpu);
    f.set_option("z20_cpu_level", c.level);
    f.set_option("z20_cpu_seed", c.seed);
    ASSERT_TRUE(f.load_no_game());
    std::vector<std::vector<std::uint32_t>> core;
    const std::string keys = play(f, c.pads, ticks.back(), [&](int frame) {
      if (std::find(ticks.begin(), ticks.end(), frame) != ticks.end()) core.push_back(f.pixels());
    });
    EXPECT_TRUE(logged(f, std::string("z20: ") + c.log));
    f.unload();
    expect_frames_equal(core, headless_shots(keys, ticks, work("cpu"), c.command), ticks);
    // And not as the same keys alone play.
    const auto alone = headless_shots(keys, {ticks.back()}, work("alone"));
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_NE(alone[0], core.back());
  }
}

// Chosen during a match, the computer waits for the next one (after Restart
// here: a game holds one match), and the log says what it was given.
TEST(Options, AChangeTakesEffectWhenTheNextMatchStarts) {
  const FreshOptions fresh;
  Frontend& f = Frontend::get();
  ASSERT_TRUE(f.load_no_game());
  const std::vector<PadChange> start = {{1, 0, bit(Start)}, {3, 0, 0}, {4, 0, bit(Right)}, {30, 0, 0}};
  const std::vector<int> ticks = {60, 150};
  std::vector<std::vector<std::uint32_t>> during;
  const std::string keys = play(f, start, ticks.back(), [&](int frame) {
    if (frame == 20) f.set_option("z20_cpu", "b");
    if (std::find(ticks.begin(), ticks.end(), frame) != ticks.end()) during.push_back(f.pixels());
  });
  EXPECT_TRUE(logged(f, "z20: core options z20_cpu=b z20_cpu_level=3 z20_cpu_seed=0"));
  EXPECT_FALSE(logged(f, "the computer plays fighter B"));
  expect_frames_equal(during, headless_shots(keys, ticks, work("during")), ticks);

  f.reset();
  std::vector<std::vector<std::uint32_t>> after;
  play(f, start, ticks.back(), [&](int frame) {
    if (std::find(ticks.begin(), ticks.end(), frame) != ticks.end()) after.push_back(f.pixels());
  });
  EXPECT_TRUE(logged(f, "z20: the computer plays fighter B (z20_cpu=b z20_cpu_level=3 z20_cpu_seed=0)"));
  f.unload();
  expect_frames_equal(after, headless_shots(keys, ticks, work("after"), " --cpu b"), ticks);
}

// Training mode through the options plays the command's --training with the
// same dummy: the same frames above the panel's rows, and the meter over the
// picture in them.
TEST(Options, TrainingDrawsTheMeterOverTheCommandsFrames) {
  const FreshOptions fresh;
  Frontend& f = Frontend::get();
  f.set_option("z20_training", "on");
  f.set_option("z20_dummy", "guard");
  ASSERT_TRUE(f.load_no_game());
  const std::vector<PadChange> strikes = {{1, 0, bit(Start)}, {3, 0, 0},  {4, 0, bit(Right)}, {21, 0, 0},
                                          {30, 0, bit(A)},    {32, 0, 0}, {70, 0, bit(Y)},     {72, 0, 0}};
  const std::vector<int> ticks = {45, 90};
  std::vector<std::vector<std::uint32_t>> core;
  const std::string keys = play(f, strikes, ticks.back(), [&](int frame) {
    if (std::find(ticks.begin(), ticks.end(), frame) != ticks.end()) core.push_back(f.pixels());
  });
  EXPECT_TRUE(logged(f, "z20: core options z20_training=on z20_dummy=guard z20_dummy_side=b"));
  f.unload();
  const auto shots = headless_shots(keys, ticks, work("training"), " --training --dummy guard");
  ASSERT_EQ(shots.size(), ticks.size());
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    ASSERT_EQ(core[i].size(), 64000u);
    std::size_t above = 0, in_panel = 0;
    constexpr std::size_t panel_top = 158;  // the panel's first row (hosts/training/panel.h)
    for (std::size_t p = 0; p < 64000; ++p) (p / 320 < panel_top ? above : in_panel) += core[i][p] != shots[i][p];
    EXPECT_EQ(above, 0u) << "tick " << ticks[i];
    EXPECT_GT(in_panel, 500u) << "tick " << ticks[i];
  }
  // And the dummy played: without it the same keys give another match.
  const auto plain = headless_shots(keys, {ticks.back()}, work("untrained"));
  ASSERT_EQ(plain.size(), 1u);
  std::size_t moved = 0;
  for (std::size_t p = 0; p < 158 * 320; ++p) moved += core.back()[p] != plain[0][p];
  EXPECT_GT(moved, 0u);
}

// The tick of the match's first pass: the first match line of the command's
// trace for the same keys.
int first_match_tick(const std::string& keys, const std::filesystem::path& dir) {
  { std::ofstream(dir / "run.keys") << keys; }
  const std::string command = std::string(Z20_COMMAND) + " --headless --data '" + set_dir().string() + "' --keys '" +
                              (dir / "run.keys").string() + "' --max-ticks 200 --trace '" + (dir / "run.jsonl").string() +
                              "' >/dev/null 2>&1";
  if (std::system(command.c_str()) == -1) return -1;
  std::ifstream trace(dir / "run.jsonl");
  for (std::string line; std::getline(trace, line);) {
    int tick = 0;
    if (std::sscanf(line.c_str(), "{\"pass\":%*d,\"loop\":\"match\",\"tick\":%d", &tick) == 1) return tick;
  }
  return -1;
}

// Training's positions, by the window's keys and by the RetroPad: F10 (L2)
// loads the state the core took at the match's first pass, Ctrl+F10 (R3)
// saves the position and Shift+F10 (R2) goes back to it. The state the core
// gives then is the one it had there, byte for byte, and the same pads play
// on from it to the same states; without training F10 changes nothing.
TEST(Options, TrainingGoesBackToTheMatchsStartAndTheSavedPositionByteForByte) {
  const FreshOptions fresh;
  Frontend& f = Frontend::get();
  constexpr unsigned f10 = 291;  // RETROK_F10
  constexpr std::uint16_t shift = 1, ctrl = 2;
  const auto press = [&f](std::uint16_t modifiers) {
    f.key(f10, true, modifiers);
    f.key(f10, false, modifiers);
  };
  const auto state = [&f] {
    std::vector<std::uint8_t> s;
    EXPECT_TRUE(f.serialize(s));
    return s;
  };
  // Off, F10 is a key of the game's like any other.
  ASSERT_TRUE(f.load_no_game());
  play(f, fight, 30, [](int) {});
  const std::vector<std::uint8_t> untouched = state();
  press(0);
  EXPECT_TRUE(state() == untouched) << "F10 without training";
  f.unload();

  f.set_option("z20_training", "on");
  ASSERT_TRUE(f.load_no_game());
  constexpr int frames = 70, saved_at = 45;
  std::vector<std::vector<std::uint8_t>> states(frames + 1);
  std::vector<std::array<std::uint16_t, 2>> held(frames + 1);
  std::array<std::uint16_t, 2> now{};
  const std::string keys = play(f, fight, frames, [&](int frame) {
    for (const PadChange& c : fight)
      if (c.frame == frame) now[c.port] = c.bits;
    held[frame] = now;
    states[frame] = state();
    if (frame == saved_at) press(ctrl);
  });
  EXPECT_TRUE(logged(f, "z20: position saved"));
  const int start = first_match_tick(keys, work("positions"));
  ASSERT_GE(start, 1);
  ASSERT_LT(start + 10, saved_at);

  press(0);
  EXPECT_TRUE(state() == states[start]) << "F10: the match's first pass";
  EXPECT_TRUE(logged(f, "z20: back to the match's start"));
  for (int frame = start + 1; frame <= start + 10; ++frame) {
    f.hold(0, held[frame][0]);
    f.hold(1, held[frame][1]);
    f.run();
    ASSERT_TRUE(state() == states[frame]) << "played on from the start, frame " << frame;
  }
  press(shift);
  EXPECT_TRUE(state() == states[saved_at]) << "Shift+F10: the saved position";

  // The pads' buttons act as their frame begins; a frame without the game's
  // buttons follows. From each position, that frame is the same as after
  // the key.
  struct PadCase {
    const char* name;
    unsigned port;
    Pad button;
    std::uint16_t key_modifiers;
  };
  for (const PadCase& c : {PadCase{"L2", 0, L2, 0}, PadCase{"R2", 1, R2, shift}}) {
    SCOPED_TRACE(c.name);
    press(c.key_modifiers);
    f.hold(0, 0);
    f.hold(1, 0);
    f.run();
    const std::vector<std::uint8_t> after_key = state();
    for (int i = 0; i < 5; ++i) f.run();
    f.hold(c.port, bit(c.button));
    f.run();
    EXPECT_TRUE(state() == after_key);
    f.hold(c.port, 0);
  }
  // R3 saves the position the frame starts from.
  for (int i = 0; i < 5; ++i) f.run();
  const std::vector<std::uint8_t> here = state();
  f.hold(1, bit(R3));
  f.run();
  f.hold(1, 0);
  f.run();
  press(shift);
  EXPECT_TRUE(state() == here) << "R3 saved the position";
  f.unload();
}

// Rewind, run-ahead and netplay load states while the computer plays: from
// each state the frames are those of the run it was taken in.
TEST(Options, StatesTakenWhileTheComputerPlaysLoadToTheSameFrames) {
  const FreshOptions fresh;
  Frontend& f = Frontend::get();
  f.set_option("z20_cpu", "both");
  ASSERT_TRUE(f.load_no_game());
  constexpr int frames = 260;
  const std::vector<int> picks = {1, 2, 40, 41, 117, 200};
  std::map<int, std::vector<std::uint8_t>> states;
  std::vector<std::uint64_t> first(frames + 1);
  const auto hash = [&] { return XXH3_64bits(f.pixels().data(), f.pixels().size() * 4); };
  play(f, {}, frames, [&](int frame) {
    first[frame] = hash();
    if (std::find(picks.begin(), picks.end(), frame) != picks.end()) {
      ASSERT_TRUE(f.serialize(states[frame]));
    }
  });
  EXPECT_NE(first[frames], first[picks.back()]) << "the computer's match goes on";
  for (const auto& [from, state] : states) {
    SCOPED_TRACE("from frame " + std::to_string(from));
    ASSERT_TRUE(f.unserialize(state.data(), state.size()));
    for (int frame = from + 1; frame <= frames; ++frame) {
      f.run();
      ASSERT_EQ(hash(), first[frame]) << "frame " << frame;
    }
  }
  // Run-ahead: each frame run, taken back and run again.
  ASSERT_TRUE(f.unserialize(states[40].data(), states[40].size()));
  std::vector<std::uint8_t> s;
  for (int frame = 41; frame <= 120; ++frame) {
    ASSERT_TRUE(f.serialize(s));
    f.run();
    f.run();
    ASSERT_TRUE(f.unserialize(s.data(), s.size()));
    f.run();
    ASSERT_EQ(hash(), first[frame]) << "frame " << frame;
  }
  f.unload();
}

}  // namespace
}  // namespace retro_test
