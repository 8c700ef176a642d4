// The enlarged sprite: its stretch, its raise, fighter A's first box carried
// along, transparency and clipping.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fighters/act.h"
#include "platform/machine.h"
#include "toolkit/capture.h"
#include "toolkit/graphics.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using z20::ScrBuf;

z20::Picture patterned() {
  z20::Picture p{};
  for (std::size_t k = 0; k < p.size(); ++k) p[k] = static_cast<std::uint8_t>(100 + k % 97);
  return p;
}

std::size_t at(int x, int y) { return static_cast<std::size_t>(y) * 320 + static_cast<std::size_t>(x); }

Bytes record(std::uint8_t w, std::uint8_t h, const Bytes& pixels) {
  Bytes r(10 + pixels.size(), 0);
  r[0] = w;
  r[1] = h;
  for (std::size_t k = 0; k < pixels.size(); ++k) r[10 + k] = pixels[k];
  return r;
}

// Rows of the picture the drawing should leave, '.' for the background.
void expect_image(const z20::Picture& before, int x0, int y0, const std::vector<std::string>& rows) {
  z20::Picture want = before;
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      const int x = x0 + static_cast<int>(c), y = y0 + static_cast<int>(r);
      if (rows[r][c] != '.' && x >= 0 && x < 320 && y >= 0 && y < 200)
        want[at(x, y)] = static_cast<std::uint8_t>(rows[r][c] - '0');
    }
  for (std::size_t k = 0; k < want.size(); ++k)
    if (ScrBuf[k] != want[k]) {
      ADD_FAILURE() << "pixel (" << k % 320 << ", " << k / 320 << ") is " << int{ScrBuf[k]} << ", want "
                    << int{want[k]};
      return;
    }
}

class Zoom : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::boot();
    z20::init_Z();
    ScrBuf = before;
    z20::A_dir = 1;
    z20::A[1].No = 3;
    z20::A[1].Frm = 2;
    z20::A[1].atk[3][2] = box;
    z20::A_uh = {};
  }
  const z20::Picture before = patterned();
  const z20::Atack box{1, 2, 3, 4, 0, 0, 1, 1, 9, 10, 11, 12, 13, 14, 15, 16};
};

const Bytes two_by_two = record(2, 2, {1, 2, 3, 0});

TEST_F(Zoom, Row2DoublesEveryPixelAcrossAndDown) {
  z20::Z_img(50, 100, two_by_two, 2);
  expect_image(before, 50, 100 - 45, {"1122", "1122", "33..", "33.."});
}

TEST_F(Zoom, EachRowRaisesTheDrawingBy15RowsAStep) {
  struct Case {
    std::uint8_t z_int;
    int raise;
    std::vector<std::string> image;
  };
  const Case cases[] = {
      {0, 75, {"12", "3."}},
      {2, 45, {"1122", "1122", "33..", "33.."}},
      {3, 30, {"112", "112", "33."}},  // only column and row 0 repeat within the sprite
      {4, 15, {"112", "112", "33."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("z_int " + std::to_string(c.z_int));
    ScrBuf = before;
    z20::Z_img(60, 120, two_by_two, c.z_int);
    expect_image(before, 60, 120 - c.raise, c.image);
  }
}

// Row 1 would repeat every column for ever and rows past 4 do not exist: both
// draw the sprite at its size, raised by (5 - z_int) * 15 rows as the others.
TEST_F(Zoom, RowsWithoutAStretchDrawAtSize) {
  struct Case {
    std::uint8_t z_int;
    int raise;
  };
  const Case cases[] = {{1, 60}, {5, 0}, {6, -15}, {12, -105}};
  for (const Case& c : cases) {
    SCOPED_TRACE("z_int " + std::to_string(c.z_int));
    ScrBuf = before;
    z20::A_uh = {};
    z20::Z_img(60, 120, two_by_two, c.z_int);
    expect_image(before, 60, 120 - c.raise, {"12", "3."});
    EXPECT_EQ(z20::A_uh.x2, box.x2) << "nothing repeated, nothing moved";
    EXPECT_EQ(z20::A_uh.y2, box.y2);
  }
  ScrBuf = before;
  z20::Z_img(60, 120, two_by_two, 255);  // far below the screen
  expect_image(before, 0, 0, {});
}

TEST_F(Zoom, TransparentPixelsStayTransparentWhenRepeated) {
  z20::Z_img(10, 100, record(3, 1, {0, 5, 0}), 2);
  expect_image(before, 10, 55, {"..55..", "..55.."});
}

TEST_F(Zoom, ClippedAtEveryEdge) {
  struct Case {
    const char* name;
    int x, y;  // y before the raise of 45
  };
  const Case cases[] = {
      {"left", -1, 100}, {"right", 318, 100}, {"top", 10, 44}, {"bottom", 10, 243}, {"far right", 400, 100},
      {"below the wrap", 10, 302},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScrBuf = before;
    z20::Z_img(static_cast<std::int16_t>(c.x), static_cast<std::int16_t>(c.y), two_by_two, 2);
    expect_image(before, c.x, c.y - 45, {"1122", "1122", "33..", "33.."});
  }
}

// A sprite whose enlargement reaches past the stretch table's 130 entries:
// the table has nothing to repeat there, so the rest is drawn at its size.
TEST_F(Zoom, PastTheTableTheSpriteGoesOnAtItsSize) {
  const Bytes wide = record(100, 1, Bytes(100, 4));
  z20::Z_img(0, 45, wide, 2);
  // 130 output columns for the first 65 source columns, then 35 more.
  std::string row(165, '4');
  expect_image(before, 0, 0, {row, row});
}

TEST_F(Zoom, ZeroLeavesTheBoxAsCopied) {
  z20::Z_img(60, 120, two_by_two, 0);
  EXPECT_EQ(std::memcmp(&z20::A_uh, &box, sizeof box), 0);
}

// The 2x2 sprite at row 2: output columns 0 and 2 repeat, in each of the four
// output rows, and output rows 0 and 2. Repeating source column or row 0
// moves no edge; repeating source column 1 (0 after the step back) moves the
// x edges above 0, once in every output row; repeating source row 1 moves the
// y edges at or above 0.
TEST_F(Zoom, TheFirstBoxFollowsTheEnlargement) {
  struct Case {
    const char* name;
    std::uint8_t x1, y1, x2, y2;
    std::uint8_t want_x1, want_y1, want_x2, want_y2;
  };
  const Case cases[] = {
      {"edges at 0", 0, 0, 0, 0, 0, 1, 0, 1},
      {"edges at 1", 1, 1, 1, 1, 5, 2, 5, 2},
      {"mixed", 0, 3, 2, 0, 0, 4, 6, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    z20::Atack b = box;
    b.x1 = c.x1;
    b.y1 = c.y1;
    b.x2 = c.x2;
    b.y2 = c.y2;
    z20::A[1].atk[3][2] = b;
    z20::Z_img(60, 120, two_by_two, 2);
    EXPECT_EQ(z20::A_uh.x1, c.want_x1);
    EXPECT_EQ(z20::A_uh.y1, c.want_y1);
    EXPECT_EQ(z20::A_uh.x2, c.want_x2);
    EXPECT_EQ(z20::A_uh.y2, c.want_y2);
    EXPECT_EQ(z20::A_uh.atck, b.atck);
    EXPECT_EQ(z20::A_uh.x3, b.x3);
    EXPECT_EQ(z20::A_uh.y6, b.y6);
  }
}

TEST_F(Zoom, TheBoxIsTakenFromTheCurrentRecord) {
  z20::A_dir = 0;
  z20::A[0].No = 0;
  z20::A[0].Frm = 0;
  z20::A[0].atk[0][0] = z20::Atack{7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
  z20::Z_img(60, 120, two_by_two, 0);
  EXPECT_EQ(z20::A_uh.x3, 7);
}

}  // namespace
