// Only what changed is painted again: the frame's changed tiles as
// rectangles, and a window painted by changes alone showing exactly what a
// whole repaint shows.
#include <gtest/gtest.h>

#include <SDL.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/window/display.h"

namespace {

using pc::Rect;
using Frame = std::array<std::uint8_t, 64000>;

struct Pixel {
  int x, y;
};

struct ChangeCase {
  const char* name;
  std::vector<Pixel> changed;
  std::vector<Rect> rects;
};

std::string describe(const std::vector<Rect>& rects) {
  std::string s;
  for (const Rect& r : rects) {
    s += "(" + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" +
         std::to_string(r.h) + ")";
  }
  return s.empty() ? "none" : s;
}

TEST(FrameChanges, ChangedTilesBecomeFewRectangles) {
  const std::vector<ChangeCase> cases = {
      {"equal frames", {}, {}},
      {"one pixel", {{17, 9}}, {{16, 8, 16, 8}}},
      {"the last pixel", {{319, 199}}, {{304, 192, 16, 8}}},
      {"the first pixel", {{0, 0}}, {{0, 0, 16, 8}}},
      {"neighbours in a row join", {{15, 0}, {16, 0}}, {{0, 0, 32, 8}}},
      {"a gap keeps them apart", {{0, 0}, {40, 0}}, {{0, 0, 16, 8}, {32, 0, 16, 8}}},
      {"the same columns below grow down", {{20, 3}, {20, 12}, {20, 23}}, {{16, 0, 16, 24}}},
      {"a skipped tile row ends the rectangle", {{20, 3}, {20, 19}}, {{16, 0, 16, 8}, {16, 16, 16, 8}}},
      {"other columns below start anew", {{20, 3}, {20, 12}, {40, 12}}, {{16, 0, 16, 8}, {16, 8, 32, 8}}},
      // Two fighters and a bar: the shapes a match pass changes.
      {"two columns side by side grow together",
       {{8, 100}, {8, 108}, {200, 100}, {200, 108}, {60, 6}},
       {{48, 0, 16, 8}, {0, 96, 16, 16}, {192, 96, 16, 16}}},
  };
  Frame shown{}, now{};
  std::vector<Rect> out;
  for (const ChangeCase& c : cases) {
    now = shown;
    for (const Pixel& p : c.changed) now[static_cast<std::size_t>(p.y * 320 + p.x)] ^= 0x5A;
    pc::window::frame_changes(shown, now, out);
    EXPECT_EQ(describe(out), describe(c.rects)) << c.name;
  }
}

// Every changed pixel lies in a rectangle, and every rectangle holds one.
TEST(FrameChanges, RandomChangesAreAllCovered) {
  std::mt19937 random(20);
  Frame shown{}, now{};
  std::vector<Rect> out;
  for (int round = 0; round < 200; ++round) {
    now = shown;
    const int count = static_cast<int>(random() % 40);
    for (int i = 0; i < count; ++i) now[random() % now.size()] ^= 1 + random() % 255;
    pc::window::frame_changes(shown, now, out);
    std::vector<int> cover(64000, 0);
    for (const Rect& r : out) {
      bool holds_one = false;
      for (int y = r.y; y < r.y + r.h; ++y) {
        for (int x = r.x; x < r.x + r.w; ++x) {
          ++cover[static_cast<std::size_t>(y * 320 + x)];
          holds_one = holds_one || shown[static_cast<std::size_t>(y * 320 + x)] != now[static_cast<std::size_t>(y * 320 + x)];
        }
      }
      EXPECT_TRUE(holds_one) << "round " << round << ": " << describe(out);
    }
    for (std::size_t i = 0; i < now.size(); ++i) {
      if (now[i] != shown[i]) ASSERT_EQ(cover[i], 1) << "round " << round << ", pixel " << i;
      else ASSERT_LE(cover[i], 1) << "round " << round << ", pixel " << i;
    }
    shown = now;
  }
}

// Two windows in SDL's dummy driver: one painted by changes pass after pass,
// one painted whole each time; their pixels stay equal.
class PartialPresent : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    pc::boot();
    pc::REGS r{};
    r.ax = 0x0013;
    pc::int86(0x10, r);
  }
  void TearDown() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
};

std::vector<std::uint32_t> pixels_of(SDL_Window* window) {
  SDL_Surface* s = SDL_GetWindowSurface(window);
  std::vector<std::uint32_t> out;
  for (int y = 0; y < s->h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch);
    out.insert(out.end(), row, row + s->w);
  }
  return out;
}

TEST_P(PartialPresent, ChangesAloneShowWhatAWholeRepaintShows) {
  const bool square = GetParam();
  // 4:3 at 960x720 repeats rows unevenly (200 rows to 720); 3x square is even.
  const int w = 960, h = square ? 600 : 720;
  SDL_Window* a = SDL_CreateWindow("a", 0, 0, w, h, SDL_WINDOW_HIDDEN);
  SDL_Window* b = SDL_CreateWindow("b", 0, 0, w, h, SDL_WINDOW_HIDDEN);
  ASSERT_TRUE(a && b) << SDL_GetError();
  {
    pc::window::Display by_changes(a, square), whole(b, square);
    std::mt19937 random(7);
    for (int pass = 0; pass < 30; ++pass) {
      // A sprite's worth of pixels somewhere, as a pass draws.
      const int x0 = static_cast<int>(random() % 300), y0 = static_cast<int>(random() % 180);
      for (int y = y0; y < y0 + 20; ++y) {
        for (int x = x0; x < x0 + 20; ++x) {
          pc::video_memory()[y * 320 + x] = static_cast<std::uint8_t>(random());
        }
      }
      // And a lone pixel: its tile painted by the few window pixels showing it.
      pc::video_memory()[random() % 64000] = static_cast<std::uint8_t>(random());
      by_changes.present();
      whole.present(true);
      ASSERT_EQ(pixels_of(a), pixels_of(b)) << "pass " << pass;
      if (pass > 0) {
        ASSERT_FALSE(by_changes.painted().empty()) << "pass " << pass;
        int area = 0;
        for (const SDL_Rect& r : by_changes.painted()) area += r.w * r.h;
        EXPECT_LT(area, w * h / 4) << "pass " << pass << ": a small change repaints a small part";
      }
    }
    // Nothing changed: nothing painted, nothing handed on.
    const auto before = by_changes.painted().size();
    by_changes.present();
    EXPECT_EQ(by_changes.painted().size(), before);
  }
  SDL_DestroyWindow(a);
  SDL_DestroyWindow(b);
}

INSTANTIATE_TEST_SUITE_P(Shapes, PartialPresent, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "square_3x" : "four_by_three"; });

}  // namespace
