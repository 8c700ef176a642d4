// The built core driven through the libretro API by the tests' frontend:
// what it declares, its frames against the headless command's shots, its
// sound, the keyboard, the end of the program, and files that are missing.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include <sys/wait.h>
#include <unistd.h>

#include "tests/libretro/checks.h"
#include "tests/libretro/frontend.h"
#include "tests/libretro/schedule.h"

namespace retro_test {
namespace {

namespace fs = std::filesystem;

TEST(Core, DeclaresItselfAndItsGame) {
  Frontend& f = Frontend::get();
  EXPECT_EQ(f.api_version(), 1u);
  const auto info = f.system_info();
  EXPECT_EQ(info.name, "z20");
  EXPECT_EQ(info.extensions, "pcx");
  EXPECT_TRUE(info.need_fullpath);

  ASSERT_TRUE(f.load_no_game());
  const auto av = f.av_info();
  EXPECT_EQ(av.geometry.base_width, 320u);
  EXPECT_EQ(av.geometry.base_height, 200u);
  EXPECT_EQ(av.geometry.max_width, 640u);
  EXPECT_EQ(av.geometry.max_height, 400u);
  EXPECT_FLOAT_EQ(av.geometry.aspect, 4.0f / 3.0f);
  EXPECT_DOUBLE_EQ(av.fps, 1193182.0 / 65536.0);
  EXPECT_DOUBLE_EQ(av.sample_rate, 48000.0);
  EXPECT_TRUE(f.keyboard());
  // Ten buttons of the game's on each of the two pads and training's three,
  // each named.
  ASSERT_EQ(f.descriptors().size(), 26u);
  int training = 0;
  for (const Descriptor& d : f.descriptors()) {
    EXPECT_LT(d.port, 2u);
    EXPECT_FALSE(d.description.empty());
    training += d.description.starts_with("Training: ");
  }
  EXPECT_EQ(training, 6);
  f.unload();
}

TEST(Core, FramesAreTheHeadlessShotsOfTheSamePads) {
  Frontend& f = Frontend::get();
  ASSERT_TRUE(f.load(set_dir() / "back.pcx"));
  std::vector<int> ticks;
  for (int t = 1; t <= 110; t += (t < 20 ? 1 : 3)) ticks.push_back(t);
  std::vector<std::vector<std::uint32_t>> core;
  const std::string keys = play(f, fight, 110, [&](int frame) {
    if (std::find(ticks.begin(), ticks.end(), frame) != ticks.end()) core.push_back(f.pixels());
  });
  EXPECT_GT(f.duplicates(), 0u) << "a frame that shows what the last showed comes as a duplicate";
  f.unload();
  expect_frames_equal(core, headless_shots(keys, ticks, work("pads")), ticks);
}

// The keyboard callback sends what the window sends for the same keys: the
// letters by place, the keypad, the grey arrows after E0h (which the game
// reads as the keypad's).
TEST(Core, KeyboardSendsTheWindowsBytes) {
  struct Press {
    int frame;
    unsigned retrok;
    bool down;
  };
  const std::vector<Press> presses = {
      {2, 32, true}, {4, 32, false},      // Space
      {6, 118, true}, {14, 118, false},   // v: A walks right
      {6, 257, true}, {12, 257, false},   // keypad 1: B walks left
      {20, 114, true}, {23, 114, false},  // r: A's second strike
      {30, 276, true}, {33, 276, false},  // grey left: B's first strike
      {40, 273, true}, {44, 273, false},  // grey up: B's jump kick
  };
  const std::string keys = "2 39\n4 b9\n6 2f 4f\n12 cf\n14 af\n20 13\n23 93\n30 e0 4b\n33 e0 cb\n40 e0 48\n44 e0 c8\n";
  Frontend& f = Frontend::get();
  ASSERT_TRUE(f.load(set_dir() / "back.pcx"));
  const std::vector<int> ticks = {3, 7, 13, 21, 25, 31, 35, 41, 45, 60};
  std::vector<std::vector<std::uint32_t>> core;
  for (int frame = 1; frame <= 60; ++frame) {
    for (const Press& p : presses)
      if (p.frame == frame) f.key(p.retrok, p.down);
    f.run();
    if (std::find(ticks.begin(), ticks.end(), frame) != ticks.end()) core.push_back(f.pixels());
  }
  f.unload();
  expect_frames_equal(core, headless_shots(keys, ticks, work("keyboard")), ticks);
}

// Samples at machine time: after n frames, exactly n ticks' worth at 48 kHz
// however the frames round; and a hit sounds the speaker's 1000 Hz tone.
TEST(Core, SoundIsTheSpeakerAtItsRateFrameByFrame) {
  Frontend& f = Frontend::get();
  ASSERT_TRUE(f.load_no_game());
  std::uint64_t total = 0;
  std::vector<std::int16_t> sound;
  int frames_with_tone = 0;
  const int frames = 120;
  play(f, fight, frames, [&](int) {
    const std::size_t n = f.samples().size() / 2;
    EXPECT_TRUE(n == 2636 || n == 2637) << n << " samples in one frame";
    total += n;
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) {
      EXPECT_EQ(f.samples()[2 * i], f.samples()[2 * i + 1]);
      sound.push_back(f.samples()[2 * i]);
      any = any || f.samples()[2 * i] != 0;
    }
    frames_with_tone += any;
  });
  f.unload();
  // 48000 * 65536 / 1193182 samples a tick, rounded down over the whole run only.
  EXPECT_EQ(total, std::uint64_t{frames} * 65536 * 48000 / 1193182);
  ASSERT_GT(frames_with_tone, 0) << "the hit made no sound";
  // The first tone's pitch from its rising zero crossings: cycles over the
  // time from the first crossing to the last.
  std::vector<std::size_t> rising;
  for (std::size_t i = 0; i + 1 < sound.size(); ++i) {
    if (sound[i] < 0 && sound[i + 1] >= 0) {
      if (!rising.empty() && i - rising.back() > 480) break;  // a silence: the next tone
      rising.push_back(i);
    }
  }
  ASSERT_GT(rising.size(), 20u) << "the tone of one tick lasts some fifty cycles";
  const double hz = static_cast<double>(rising.size() - 1) * 48000.0 / static_cast<double>(rising.back() - rising.front());
  EXPECT_NEAR(hz, 1000.0, 2.0);
}

// Esc: the fades, then the credits typed in text mode (640x400), then the
// end, which the core tells the frontend; the last screen stays, and the
// sound keeps its count.
TEST(Core, TheEndShowsTheCreditsAndShutsDown) {
  Frontend& f = Frontend::get();
  ASSERT_TRUE(f.load_no_game());
  const std::vector<PadChange> quit = {{2, 0, bit(Start)}, {4, 0, 0}, {10, 1, bit(Select)}, {12, 1, 0}};
  int frames = 0;
  play(f, quit, 2000, [&](int frame) {
    if (f.shutdown() && frames == 0) frames = frame;
  });
  ASSERT_GT(frames, 400) << "the credits take their time";
  EXPECT_EQ(f.width(), 640u);
  EXPECT_EQ(f.height(), 400u);
  ASSERT_FALSE(f.geometries().empty());
  EXPECT_EQ(f.geometries().back().base_width, 640u);
  EXPECT_FLOAT_EQ(f.geometries().back().aspect, 4.0f / 3.0f);
  std::size_t lit = 0;
  for (const std::uint32_t p : f.pixels()) lit += p != 0;
  EXPECT_GT(lit, 1000u) << "the credits are on the screen";
  const auto last = f.pixels();
  const unsigned dupes = f.duplicates();
  f.run();
  EXPECT_EQ(f.pixels(), last);
  EXPECT_EQ(f.duplicates(), dupes + 1);
  EXPECT_GE(f.samples().size() / 2, 2636u);
  std::vector<std::uint8_t> state;
  EXPECT_FALSE(f.serialize(state)) << "no state after the end";
  f.unload();
}

// Game files that are missing or broken: the game's own message in the
// frontend's message area and its log, and the content refused.
TEST(Core, MissingOrBrokenFilesRefuseTheContentWithTheGamesMessage) {
  struct Case {
    const char* name;
    const char* remove;
    const char* truncate;
    const char* expected;  // in the message
  };
  const Case cases[] = {
      {"no back.pcx", "back.pcx", nullptr, "back.pcx"},
      {"no action file", "a3.act", nullptr, ""},
      {"a broken action file", nullptr, "b41.act", ""},
  };
  Frontend& f = Frontend::get();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = work("files");
    for (const auto& e : fs::directory_iterator(set_dir())) fs::copy_file(e.path(), dir / e.path().filename());
    if (c.remove) fs::remove(dir / c.remove);
    if (c.truncate) fs::resize_file(dir / c.truncate, 7);
    const fs::path before = fs::current_path();
    EXPECT_FALSE(f.load(dir / "back.pcx"));
    EXPECT_EQ(fs::current_path(), before) << "the frontend's directory is its own again";
    ASSERT_EQ(f.messages().size(), 1u);
    const std::string& m = f.messages()[0];
    EXPECT_FALSE(m.empty());
    EXPECT_NE(m.find(c.expected), std::string::npos) << m;
    bool logged = false;
    for (const std::string& line : f.log()) logged = logged || line.find(m) != std::string::npos;
    EXPECT_TRUE(logged) << m;
    f.unload();
  }
}

// Calls out of order or with nothing in them change nothing and break nothing.
TEST(Core, CallsOutOfOrderAreHarmless) {
  Frontend& f = Frontend::get();
  ASSERT_TRUE(f.load_no_game());
  f.unload();
  f.run();  // no game
  std::vector<std::uint8_t> state(64);
  EXPECT_EQ(f.serialize_size(), 0u);
  EXPECT_FALSE(f.serialize_into(state.data(), state.size()));
  EXPECT_FALSE(f.unserialize(state.data(), state.size()));
  f.reset();
  ASSERT_TRUE(f.load_no_game());
  EXPECT_FALSE(f.serialize_into(nullptr, f.serialize_size()));
  EXPECT_FALSE(f.unserialize(nullptr, f.serialize_size()));
  f.run();
  state.assign(f.serialize_size() - 1, 0);
  EXPECT_FALSE(f.serialize_into(state.data(), state.size())) << "a buffer of the wrong size";
  // A second load replaces the first.
  ASSERT_TRUE(f.load(set_dir() / "back.pcx"));
  f.run();
  EXPECT_EQ(f.width(), 320u);
  f.unload();
}

// A frontend that exits with the game loaded and running (a crash handler,
// a kill that lets exit handlers run), never calling retro_unload_game nor
// retro_deinit, or after retro_unload_game alone: the process ends cleanly.
TEST(Core, ExitWithoutUnloadIsClean) {
  for (const bool unload_first : {false, true}) {
    SCOPED_TRACE(unload_first ? "after retro_unload_game alone" : "with the game running");
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      Frontend& f = Frontend::get();
      if (!f.load_no_game()) std::_Exit(3);
      for (int i = 0; i < 120; ++i) f.run();  // into the match, the program suspended at its tick wait
      if (unload_first) f.unload_game_only();
      std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0);
    }
  }
}

}  // namespace
}  // namespace retro_test
