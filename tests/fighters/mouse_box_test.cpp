// The rectangle test on the last polled mouse position.
#include <gtest/gtest.h>

#include <string>

#include "fighters/act.h"
#include "toolkit/mouse.h"

namespace {

// Sets the mouse position by hand and asks Ms_in about rectangles given as signed corners. A
// position counts only strictly between the edges, and all values compare as unsigned 16-bit
// numbers, so a negative edge acts as a very large one.
TEST(MsIn, StrictlyInsideComparedUnsigned) {
  struct Case {
    const char* name;
    std::uint16_t m_x, m_y;
    std::int16_t x1, y1, x2, y2;
    std::int8_t want;
  };
  const Case cases[] = {
      {"inside", 15, 50, 10, 0, 20, 200, 1},
      {"on the left edge", 10, 50, 10, 0, 20, 200, 0},
      {"on the right edge", 20, 50, 10, 0, 20, 200, 0},
      {"on the top edge", 15, 0, 10, 0, 20, 200, 0},
      {"on the bottom edge", 15, 200, 10, 0, 20, 200, 0},
      {"one inside each edge", 11, 1, 10, 0, 12, 2, 1},
      {"negative left edge is 65535", 100, 100, -1, 0, 320, 200, 0},
      {"negative left edge at the far right", 288, 168, -1, 0, 320, 200, 0},
      {"negative top edge", 100, 100, 0, -5, 320, 200, 0},
      {"negative right edge is large", 100, 100, 0, 0, -1, 200, 1},
      {"negative bottom edge is large", 100, 100, 0, 0, 320, -1, 1},
      {"empty rectangle", 5, 5, 5, 5, 5, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    z20::M_X = c.m_x;
    z20::M_Y = c.m_y;
    EXPECT_EQ(z20::Ms_in(c.x1, c.y1, c.x2, c.y2), c.want);
  }
  // With a left edge of -1, read as 65535, the rectangle that seems to cover the whole screen
  // contains no position; the grid of 8-pixel steps tries this up to 288, 168.
  for (int x = 0; x <= 288; x += 8)
    for (int y = 0; y <= 168; y += 8) {
      z20::M_X = static_cast<std::uint16_t>(x);
      z20::M_Y = static_cast<std::uint16_t>(y);
      ASSERT_EQ(z20::Ms_in(-1, 0, 320, 200), 0) << x << ", " << y;
    }
}

}  // namespace
