// The look of the set: sprite sizes, feet on the arena's floor, colours the
// fighters own, transparency only around the figure, and bars that stand out.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "assets/gen/set.h"
#include "tests/assets/act_reader.h"
#include "tests/assets/built_set.h"

namespace {

namespace ag = z20::assetgen;
using z20_test::ReadFrame;

using z20_test::the_set;

using z20_test::extent;
using z20_test::Extent;

TEST(Art, TheStandingFighterIsFortyToSixtyWideAndStandsOnTheFloor) {
  for (const char* file : {"a0", "b0"})
    for (const ReadFrame& f : z20_test::read_act(the_set().files.at(std::string(file) + ".act"))) {
      const Extent e = extent(f);
      EXPECT_GE(e.x1 - e.x0 + 1, 40) << file;
      EXPECT_LE(e.x1 - e.x0 + 1, 60) << file;
      EXPECT_GE(e.y1 - e.y0 + 1, 95) << file;
      EXPECT_LE(e.y1 - e.y0 + 1, 105) << file;
      // Drawn at y 90, the soles' outline lies on row 190 of the arena's floor.
      EXPECT_EQ(90 + e.y1, 190) << file;
    }
}

TEST(Art, FightersUseOnlyTheirOwnColoursAndColourZeroOnlyAroundTheOutline) {
  for (const auto& [name, bytes] : the_set().files) {
    if (name == "back.pcx") continue;
    int frame = 0;
    for (const ReadFrame& f : z20_test::read_act(bytes)) {
      // Colour 0 is transparent, and the figure is outlined: a 0 next to any
      // colour but the outline would be a hole in the figure.
      auto at = [&](int x, int y) -> int {
        if (x < 0 || y < 0 || x >= f.w || y >= f.h) return 0;
        return f.pixels[static_cast<std::size_t>(y * f.w + x)];
      };
      const int edge = the_set().palette.ramp("outline").first;
      int holes = 0, foreign = 0;
      for (int y = 0; y < f.h; ++y)
        for (int x = 0; x < f.w; ++x) {
          const int c = at(x, y);
          if (c >= 32) ++foreign;  // 1..31 are the fighter's colours
          if (c != 0) continue;
          for (int n : {at(x - 1, y), at(x + 1, y), at(x, y - 1), at(x, y + 1)})
            if (n != 0 && n != edge) ++holes;
        }
      EXPECT_EQ(holes, 0) << name << " frame " << frame;
      EXPECT_EQ(foreign, 0) << name << " frame " << frame;
      ++frame;
    }
  }
}

double luma(const ag::Rgb& c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; }

TEST(Art, TheArenaIsA256ColourPcxAndThePowerBarsStandOut) {
  const auto& pcx = the_set().files.at("back.pcx");
  ASSERT_GT(pcx.size(), 128u + 769u);
  EXPECT_EQ(pcx[0], 0x0A);
  EXPECT_EQ(pcx[3], 8);
  EXPECT_EQ(pcx[8] | (pcx[9] << 8), 319);
  EXPECT_EQ(pcx[10] | (pcx[11] << 8), 199);
  EXPECT_EQ(pcx[pcx.size() - 769], 0x0C);
  const auto& pal = the_set().palette.colors;
  // The frame is bright, the fill strongly red, and both differ from the sky
  // behind the bars.
  double sky = 0;
  int n = 0;
  for (int y = 6; y <= 17; ++y)
    for (int x : {10, 50, 100, 220, 260, 310}) {
      sky += luma(pal[the_set().back[static_cast<std::size_t>(y * 320 + x)]]);
      ++n;
    }
  sky /= n;
  EXPECT_GT(luma(pal[210]), sky + 120);
  EXPECT_GT(pal[177].r, 180);
  EXPECT_LT(pal[177].g, 80);
  EXPECT_GT(std::abs(luma(pal[177]) - sky), 25);
  // Text printed over the picture (the loading lines, the prompt) comes in
  // colour 15 on colour 0.
  EXPECT_GT(luma(pal[15]), luma(pal[0]) + 180);
}

TEST(Art, TheFloorMeetsTheFeet) {
  // Rows 190..199 under the fighters are floor, not sky or wall: the colours
  // there come from the floor's ramp.
  const ag::Ramp floor = the_set().palette.ramp("floor");
  for (int y = 186; y < 200; ++y)
    for (int x = 0; x < 320; x += 7) {
      const int c = the_set().back[static_cast<std::size_t>(y * 320 + x)];
      EXPECT_TRUE(c >= floor.first && c < floor.first + floor.count) << x << "," << y;
    }
}

}  // namespace
