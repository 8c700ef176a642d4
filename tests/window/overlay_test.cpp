// The box overlay's shapes as window rectangles, at every scale and aspect:
// the same geometry as the picture's own pixels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/window/overlay.h"

namespace {

using pc::Overlay;
using pc::window::Colour;
using pc::window::cover;
using pc::window::Mark;
using pc::window::overlay_colours;
using pc::window::overlay_marks;
using pc::place;
using pc::Rect;
using pc::Size;

constexpr Size frame{320, 200};

std::string show(const Rect& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" + std::to_string(r.h);
}

// The painter's choice: painted pixel i shows source pixel nearest(i).
int nearest(int i, int painted, int source) {
  // Takes the centre of painted pixel i, (i + 0.5) * source / painted, doubled to stay in
  // integers. With 960 painted for 320 source, i = 2 gives 1600 / 1920 = 0 and i = 3 gives 2240 /
  // 1920 = 1, so each column is three pixels wide.
  return static_cast<int>((2 * static_cast<long>(i) + 1) * source / (2 * static_cast<long>(painted)));
}

TEST(Overlay, EachFramePixelCoversExactlyThePixelsThatShowIt) {
  const struct {
    const char* name;
    Size window;
    bool square;
  } cases[] = {
      {"1x square", {320, 200}, true},       {"3x 4:3", {960, 720}, false},
      {"2x 4:3 centred", {960, 600}, false}, {"4:3 full HD", {1920, 1080}, false},
      {"below 1x", {200, 150}, false},       {"5x square", {1600, 1000}, true},
  };
  for (const auto& c : cases) {
    const Rect picture = place(c.window, frame, c.square);
    for (int x = 0; x < frame.w; ++x) {
      // One source column as a half-open range, x to x + 1. Where the picture is narrower than the
      // frame some columns are never shown: at 200 painted for 320, pixel 0 shows column 0 and
      // pixel 1 column 2, so the rectangle for column 1 must cover no painted pixel.
      const Rect r = cover(picture, frame, x, 0, x + 1, 1);
      for (int i = 0; i < picture.w; ++i) {
        // The rectangle is in window coordinates while i counts from the picture's left edge, so
        // the picture's offset is taken off first.
        const bool inside = i >= r.x - picture.x && i < r.x - picture.x + r.w;
        // Compared both ways: a pixel wrongly covered fails as much as one left out.
        ASSERT_EQ(inside, nearest(i, picture.w, frame.w) == x) << c.name << ": column " << x << ", painted " << i;
      }
    }
    for (int y = 0; y < frame.h; ++y) {
      const Rect r = cover(picture, frame, 0, y, 1, y + 1);
      for (int i = 0; i < picture.h; ++i) {
        const bool inside = i >= r.y - picture.y && i < r.y - picture.y + r.h;
        ASSERT_EQ(inside, nearest(i, picture.h, frame.h) == y) << c.name << ": row " << y << ", painted " << i;
      }
    }
  }
}

// A fighter at (20, 90) whose first box is (0, 0)-(24, 48) and whose second
// has the stored left edge 250 (-6); the other's point at (255, 110).
Overlay known_frame() {
  Overlay o;
  // Edges are absolute frame positions: left, top, right, bottom, so the box's 24 and 48 are added
  // to the fighter's 20 and 90.
  o.boxes[0][0] = {20, 90, 44, 138};
  o.boxes[0][1] = {14, 100, 30, 120};
  o.points[1] = {true, 255, 110};
  return o;
}

struct MarksCase {
  const char* name;
  Size window;
  bool square;
  Overlay shapes;
  std::vector<Mark> expected;
};

TEST(Overlay, ShapesOfAKnownFrameLandOnTheirWindowPixels) {
  // The first index is the fighter, the second the shape: 0 and 1 for its boxes, 2 for its point.
  const Colour box1 = overlay_colours[0][0], box2 = overlay_colours[0][1], point = overlay_colours[1][2];
  Overlay clipped;
  // Both edges are drawn, so columns 0 to 5 of the top line remain, 6 wide. The left side and the
  // bottom line fall outside, and the right side keeps rows 191 to 199.
  clipped.boxes[1][0] = {-10, 190, 5, 210};  // partly off the frame
  clipped.boxes[1][1] = {5, 5, 5, 20};       // no inside: not drawn
  // In the last corner the cross keeps its centre, two pixels to the left and two above.
  clipped.points[0] = {true, 319, 199};
  Overlay hidden;
  hidden.points[0] = {false, 100, 100};
  // A box expects top, bottom, left, right, the sides without the corners: rows 90 to 138 leave 47
  // for a side. A point expects its five-pixel bar, then the parts above and below it, so no pixel
  // is painted twice.
  const MarksCase cases[] = {
      {"1x square", {320, 200}, true, known_frame(),
       {{{20, 90, 25, 1}, box1}, {{20, 138, 25, 1}, box1}, {{20, 91, 1, 47}, box1}, {{44, 91, 1, 47}, box1},
        {{14, 100, 17, 1}, box2}, {{14, 120, 17, 1}, box2}, {{14, 101, 1, 19}, box2}, {{30, 101, 1, 19}, box2},
        {{253, 110, 5, 1}, point}, {{255, 108, 1, 2}, point}, {{255, 111, 1, 2}, point}}},
      // 3x with 4:3: columns 3 wide; frame row r starts at window row
      // ceil(3.6 r - 0.5), so rows are 4 or 3 tall.
      {"3x 4:3", {960, 720}, false, known_frame(),
       {{{60, 324, 75, 4}, box1}, {{60, 497, 75, 3}, box1}, {{60, 328, 3, 169}, box1}, {{132, 328, 3, 169}, box1},
        {{42, 360, 51, 4}, box2}, {{42, 432, 51, 4}, box2}, {{42, 364, 3, 68}, box2}, {{90, 364, 3, 68}, box2},
        {{759, 396, 15, 4}, point}, {{765, 389, 3, 7}, point}, {{765, 400, 3, 7}, point}}},
      // 2x 4:3 centred in a square-pixel 3x window: offset (160, 60).
      {"2x 4:3 centred", {960, 600}, false, known_frame(),
       {{{200, 276, 50, 2}, box1}, {{200, 391, 50, 3}, box1}, {{200, 278, 2, 113}, box1}, {{248, 278, 2, 113}, box1},
        {{188, 300, 34, 2}, box2}, {{188, 348, 34, 2}, box2}, {{188, 302, 2, 46}, box2}, {{220, 302, 2, 46}, box2},
        {{666, 324, 10, 2}, point}, {{670, 319, 2, 5}, point}, {{670, 326, 2, 5}, point}}},
      {"clipped at the frame's edges", {320, 200}, true, clipped,
       {{{0, 190, 6, 1}, overlay_colours[1][0]}, {{5, 191, 1, 9}, overlay_colours[1][0]},
        {{317, 199, 3, 1}, overlay_colours[0][2]}, {{319, 197, 1, 2}, overlay_colours[0][2]}}},
      {"nothing set, nothing shown", {320, 200}, true, Overlay{}, {}},
      {"a point not shown", {320, 200}, true, hidden, {}},
  };
  for (const MarksCase& c : cases) {
    const std::vector<Mark> got = overlay_marks(c.shapes, place(c.window, frame, c.square), frame);
    // Must stop the test on a mismatch, as the loop below indexes both lists by the same i. The
    // order of the marks is therefore checked too.
    ASSERT_EQ(got.size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].rect, c.expected[i].rect)
          << c.name << ", mark " << i << ": got " << show(got[i].rect) << ", expected " << show(c.expected[i].rect);
      EXPECT_EQ(got[i].colour, c.expected[i].colour) << c.name << ", mark " << i;
    }
  }
}

TEST(Overlay, ColoursAreAllDistinct) {
  for (int a = 0; a < 6; ++a) {
    for (int b = a + 1; b < 6; ++b) {
      // Counts both fighters' colours as one row of six: 4 is [1][1].
      EXPECT_NE(overlay_colours[a / 3][a % 3], overlay_colours[b / 3][b % 3]) << a << " and " << b;
    }
  }
}

}  // namespace
