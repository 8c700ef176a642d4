// Sharp scaling of the picture in the window.
#include <gtest/gtest.h>

#include "platform/geometry.h"

namespace {

using pc::place;
using pc::Rect;
using pc::Size;
using pc::window_size;

// Runs place and window_size over tables of cases, each row giving the arguments and the exact
// result, with a name that is printed when it fails. Both functions share one rule of shape: with
// square false a 320x200 picture takes up 320x240 at scale 1, with square true it stays 320x200.
struct PlaceCase {
  const char* name;
  Size window;
  Size source;
  bool square;
  Rect expected;
};

TEST(Geometry, PlacesThePictureByWholeMultiplesCentred) {
  // In full HD at 4:3 the width allows 1920 / 320 = 6 and the height 1080 / 240 = 4, so the scale
  // is 4: 1280x960, with margins of 320 and 60. Odd margins round down: 639 - 320 = 319 gives 159.
  // Below scale 1 the picture shrinks by a fraction instead of vanishing.
  const PlaceCase cases[] = {
      {"4:3 exact, 3x", {960, 720}, {320, 200}, false, {0, 0, 960, 720}},
      {"square exact, 3x", {960, 600}, {320, 200}, true, {0, 0, 960, 600}},
      {"4:3 in a square-pixel window", {960, 600}, {320, 200}, false, {160, 60, 640, 480}},
      {"square in a 4:3 window", {960, 720}, {320, 200}, true, {0, 60, 960, 600}},
      {"4:3 full HD", {1920, 1080}, {320, 200}, false, {320, 60, 1280, 960}},
      {"square full HD", {1920, 1080}, {320, 200}, true, {160, 40, 1600, 1000}},
      {"4:3 just short of 2x", {639, 479}, {320, 200}, false, {159, 119, 320, 240}},
      {"4:3 1x", {320, 240}, {320, 200}, false, {0, 0, 320, 240}},
      {"wide window", {3000, 240}, {320, 200}, false, {1340, 0, 320, 240}},
      {"smaller than 1x keeps the aspect", {160, 240}, {320, 200}, false, {0, 60, 160, 120}},
      {"square smaller than 1x", {320, 100}, {320, 200}, true, {80, 0, 160, 100}},
      {"text 4:3 in 960x720", {960, 720}, {640, 400}, false, {160, 120, 640, 480}},
      {"text 4:3 2x", {1280, 960}, {640, 400}, false, {0, 0, 1280, 960}},
      {"text square in 960x600", {960, 600}, {640, 400}, true, {160, 100, 640, 400}},
      {"empty window", {0, 0}, {320, 200}, false, {0, 0, 0, 0}},
  };
  for (const PlaceCase& c : cases) {
    const Rect r = place(c.window, c.source, c.square);
    EXPECT_EQ(r, c.expected) << c.name << ": got " << r.x << "," << r.y << " " << r.w << "x" << r.h;
  }
}

struct SizeCase {
  const char* name;
  int scale;
  bool square;
  Size desktop;
  Size expected;
};

TEST(Geometry, WindowSizeIsTheLargestWholeScaleThatFitsComfortably) {
  // Scale 0 lets the function choose, and it leaves room on the desktop: on 1920x1050 a 4x picture
  // of 1280x960 would fit, but 3x is expected. It does not go below 1x. A scale that was asked for
  // is kept even when too large, as 5x on 1024x768 shows.
  const SizeCase cases[] = {
      {"full HD, 4:3", 0, false, {1920, 1050}, {960, 720}},
      {"full HD, square", 0, true, {1920, 1050}, {1280, 800}},
      {"1280x1024, 4:3", 0, false, {1280, 1000}, {960, 720}},
      {"4K, 4:3", 0, false, {3840, 2100}, {2240, 1680}},
      {"tiny desktop still 1x", 0, false, {400, 300}, {320, 240}},
      {"asked 2x", 2, false, {1920, 1050}, {640, 480}},
      {"asked 3x square", 3, true, {1920, 1050}, {960, 600}},
      {"asked more than fits", 5, false, {1024, 768}, {1600, 1200}},
  };
  for (const SizeCase& c : cases) {
    const Size s = window_size(c.scale, c.square, c.desktop);
    EXPECT_EQ(s, c.expected) << c.name << ": got " << s.w << "x" << s.h;
  }
}

}  // namespace
