// What the program shows: the loading screen with its title and loading
// line, the prompt over the attract loop's frames, the power bars in the
// match, and the fades of the ending.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "fighters/act.h"
#include "match/z20.h"
#include "platform/machine.h"
#include "tests/support/fixtures.h"
#include "toolkit/daru20.h"

namespace {

using Frame = std::array<std::uint8_t, 64000>;

// Keeps the screen as it stood when the machine first waited: the pause
// after the loading line, before the attract loop's first frame.
struct FirstWait : pc::Backend {
  bool seen = false;
  Frame frame{};
  std::uint8_t mode = 0;
  void wait_until(std::uint64_t) override {
    if (seen) return;
    seen = true;
    const auto f = pc::frame();
    std::copy(f.begin(), f.end(), frame.begin());
    mode = pc::video().mode;
  }
};

// The text in an 8x8 cell row, as far as the console's glyphs make it out.
std::string cells(const Frame& frame, int first_col, int count, int row) {
  std::string out;
  for (int col = first_col; col < first_col + count; ++col) {
    char found = '?';
    for (int ch = 32; ch < 127; ++ch) {
      const auto g = pc::glyph8(static_cast<std::uint8_t>(ch));
      bool same = true;
      for (int y = 0; y < 8 && same; ++y)
        for (int x = 0; x < 8 && same; ++x) {
          const bool lit = frame[static_cast<std::size_t>(((row - 1) * 8 + y) * 320 + (col - 1) * 8 + x)] != 0;
          same = lit == ((g[static_cast<std::size_t>(y)] & (0x80 >> x)) != 0);
        }
      if (same) {
        found = static_cast<char>(ch);
        break;
      }
    }
    out += found;
  }
  return out;
}

Frame pass_frame;
int passes = 0;
int wanted_pass = 0;
void keep_frame(z20::Loop) {
  if (++passes != wanted_pass) return;
  const auto f = pc::frame();
  std::copy(f.begin(), f.end(), pass_frame.begin());
}

int play(const std::vector<std::uint8_t>& first_tick_keys, int shot_pass, pc::Backend* backend = nullptr) {
  pc::boot();
  z20::reset_game();
  pc::schedule_keys(1, first_tick_keys);
  pc::attach(backend);
  passes = 0;
  wanted_pass = shot_pass;
  z20::pass_probe = keep_frame;
  pc::set_terminal([](const std::string&, bool) {});
  const int status = pc::run(z20::main);
  pc::set_terminal(nullptr);
  z20::pass_probe = nullptr;
  pc::attach(nullptr);
  return status;
}

TEST(Screen, LoadingScreenAfterTheLoads) {
  fixture::ScratchDir dir;
  fixture::write_set(dir);
  FirstWait first;
  ASSERT_EQ(play({0x39, 0x01}, 0, &first), 0);
  ASSERT_TRUE(first.seen);
  EXPECT_EQ(first.mode, 0x13);
  EXPECT_EQ(cells(first.frame, 10, 18, 15), "     Loading ....!");
  EXPECT_EQ(cells(first.frame, 14, 15, 8), "=== Z  2  0 ===");
  // Nothing of the picture yet: the texts stand on an empty screen.
  for (int y = 0; y < 50; ++y) EXPECT_EQ(first.frame[static_cast<std::size_t>(y * 320 + 100)], 0);
}

TEST(Screen, PromptOverTheAttractFrameAndBarsInTheMatch) {
  fixture::ScratchDir dir;
  fixture::write_set(dir);
  ASSERT_EQ(play({0x39, 0x01}, 1), 0);
  EXPECT_EQ(cells(pass_frame, 11, 22, 13), "-- PRESS SPACE BAR! --");
  EXPECT_EQ(pass_frame[7 * 320 + 7], 16);  // the background, no bar
  ASSERT_EQ(play({0x39, 0x01}, 2), 0);
  EXPECT_NE(cells(pass_frame, 11, 22, 13), "-- PRESS SPACE BAR! --");
  EXPECT_EQ(pass_frame[6 * 320 + 6], 210);
  EXPECT_EQ(pass_frame[10 * 320 + 50], 177);
  EXPECT_EQ(pass_frame[10 * 320 + 300], 177);
}

// Watches the colour registers at every wait while the graphics mode is on.
struct DacWatch : pc::Backend {
  std::array<std::array<std::uint8_t, 3>, 256> last{};
  std::uint8_t brightest_20 = 0;
  void wait_until(std::uint64_t) override {
    if (pc::video().mode != 0x13) return;
    last = pc::video().dac;
    brightest_20 = std::max(brightest_20, last[20][0]);
  }
};

TEST(Screen, EndingFadesUpThenToBlackBeforeTextMode) {
  fixture::ScratchDir dir;
  fixture::write_set(dir);  // palette entry k holds k, k, k: entry 20 loads as 5
  DacWatch watch;
  ASSERT_EQ(play({0x39, 0x01}, 0, &watch), 0);
  EXPECT_EQ(watch.brightest_20, 35);  // 30 steps up
  for (const auto& c : watch.last) EXPECT_EQ(c, (std::array<std::uint8_t, 3>{0, 0, 0}));
  for (const auto& c : z20::p256.Palette) EXPECT_EQ(c.red + c.green + c.blue, 0);
  EXPECT_EQ(pc::video().mode, 0x03);
}

}  // namespace
