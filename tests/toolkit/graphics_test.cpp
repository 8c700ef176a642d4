// Mode switches, pixels, outlines, fills and sprites into ScrBuf.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "toolkit/graphics.h"

namespace {

using z20::ScrBuf;

// Lies outside the background's values, 100 to 196, so a pixel drawn in it can't be mistaken for
// an untouched one.
constexpr std::uint8_t ink = 9;

// A background that no drawing here produces, so every write shows.
z20::Picture patterned() {
  z20::Picture p{};
  // The period of 97 doesn't divide the row length: a pixel and the one below it are 29 steps
  // apart in the cycle (320 = 3 * 97 + 29), so data moved by a whole row shows too.
  for (std::size_t k = 0; k < p.size(); ++k) p[k] = static_cast<std::uint8_t>(100 + k % 97);
  return p;
}

// Does no bounds check, so callers must drop points off the screen first. The last valid point,
// (319, 199), gives 63999.
std::size_t at(int x, int y) { return static_cast<std::size_t>(y) * 320 + static_cast<std::size_t>(x); }

// The buffer differs from `before` exactly at the listed pixels, which hold `color`.
void expect_drawn(const z20::Picture& before, const std::vector<std::pair<int, int>>& pixels, std::uint8_t color) {
  // The whole buffer is compared with a picture built from the list, so a stray write fails the
  // test just as a missing one does.
  z20::Picture want = before;
  for (const auto& [x, y] : pixels) want[at(x, y)] = color;
  for (std::size_t k = 0; k < want.size(); ++k)
    if (ScrBuf[k] != want[k]) {
      ADD_FAILURE() << "pixel (" << k % 320 << ", " << k / 320 << ") is " << int{ScrBuf[k]} << ", want "
                    << int{want[k]};
      // Stops at the first wrong pixel; a misplaced shape could otherwise report thousands.
      return;
    }
}

// Gives no pixels when an end lies before its start, which lets callers describe an empty fill.
std::vector<std::pair<int, int>> block(int x0, int y0, int x1, int y1) {  // inclusive
  std::vector<std::pair<int, int>> v;
  for (int x = x0; x <= x1; ++x)
    for (int y = y0; y <= y1; ++y) v.emplace_back(x, y);
  return v;
}

// Both loops stop short of their far end, so the corner (x1, y1) is never listed, while the other
// three are. For 6,6,107,17 the rows run over x 6 to 106 and the columns over y 6 to 16. The
// corner (x0, y0) comes twice, which does no harm as both entries get the same colour.
std::vector<std::pair<int, int>> outline(int x0, int y0, int x1, int y1) {  // x0 < x1, y0 < y1
  std::vector<std::pair<int, int>> v;
  for (int x = x0; x < x1; ++x) {
    v.emplace_back(x, y0);
    v.emplace_back(x, y1);
  }
  for (int y = y0; y < y1; ++y) {
    v.emplace_back(x0, y);
    v.emplace_back(x1, y);
  }
  return v;
}

// Joins two shapes into one list; the clipped outlines below need it, since what is left of them
// is two separate strokes.
std::vector<std::pair<int, int>> operator+(std::vector<std::pair<int, int>> a,
                                           const std::vector<std::pair<int, int>>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class Graphics : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::boot();
    // ScrBuf is a global that outlives each test, so it is set afresh here. Tests that loop over
    // cases set it again for each case, or the drawings would add up.
    ScrBuf = before;
  }
  const z20::Picture before = patterned();
};

TEST_F(Graphics, ModeSwitchesGoThroughTheVideoBios) {
  z20::init_256();
  EXPECT_EQ(pc::video().mode, 0x13);
  z20::close_256();
  EXPECT_EQ(pc::video().mode, 0x03);
  EXPECT_EQ(z20::Scr, pc::video_memory());
}

TEST_F(Graphics, PutPixelWritesOnScreenAndDropsTheRest) {
  struct Case {
    const char* name;
    int x, y;
    bool drawn;
  };
  // The points just right of row 0 and left of row 1 have offsets 320 and 319, both inside the
  // buffer, so a check of the offset alone would draw them in the wrong row. The far pair would
  // come out at offset 32767 if the sum were done in 16 bits.
  const Case cases[] = {
      {"first byte", 0, 0, true},     {"last byte", 319, 199, true},   {"right of row 0", 320, 0, false},
      {"left of row 1", -1, 1, false}, {"below", 0, 200, false},         {"above", 5, -1, false},
      {"far off", 32767, -32768, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScrBuf = before;
    z20::put_pixel(static_cast<std::int16_t>(c.x), static_cast<std::int16_t>(c.y), ink);
    expect_drawn(before, c.drawn ? std::vector<std::pair<int, int>>{{c.x, c.y}} : std::vector<std::pair<int, int>>{},
                 ink);
  }
  // Checks the last byte by its plain offset, without relying on `at`.
  ScrBuf = before;
  z20::put_pixel(319, 199, ink);
  EXPECT_EQ(ScrBuf[63999], ink);
}

TEST_F(Graphics, RectanglesAreHalfOpenInEitherCornerOrder) {
  using Draw = std::function<void()>;
  struct Case {
    const char* name;
    Draw draw;
    std::vector<std::pair<int, int>> pixels;
  };
  // The far column and row of a fill are left out: F_rect 7,7,107,17 covers x 7 to 106 and y 7 to
  // 16. Equal corners therefore fill nothing, while an outline with one equal side still leaves a
  // line. Of the outline from -2,-2 to 5,5 only the bottom and right strokes are on screen,
  // without their shared corner.
  const Case cases[] = {
      {"rect 6,6,107,17", [] { z20::rect(6, 6, 107, 17, ink); }, outline(6, 6, 107, 17)},
      {"rect corners swapped", [] { z20::rect(107, 17, 6, 6, ink); }, outline(6, 6, 107, 17)},
      {"rect one point", [] { z20::rect(40, 40, 40, 40, ink); }, {}},
      {"rect one column", [] { z20::rect(30, 5, 30, 8, ink); }, block(30, 5, 30, 7)},
      {"rect one row", [] { z20::rect(30, 5, 34, 5, ink); }, block(30, 5, 33, 5)},
      {"F_rect inside the outline", [] { z20::F_rect(7, 7, 107, 17, ink); }, block(7, 7, 106, 16)},
      {"F_rect corners swapped", [] { z20::F_rect(107, 7, 7, 17, ink); }, block(7, 7, 106, 16)},
      {"F_rect same column", [] { z20::F_rect(7, 7, 7, 17, ink); }, {}},
      {"F_rect same row", [] { z20::F_rect(7, 7, 50, 7, ink); }, {}},
      {"rect off the top left", [] { z20::rect(-2, -2, 5, 5, ink); }, block(0, 5, 4, 5) + block(5, 0, 5, 4)},
      {"rect off the bottom right", [] { z20::rect(315, 195, 325, 205, ink); },
       block(315, 195, 319, 195) + block(315, 195, 315, 199)},
      {"F_rect off every edge", [] { z20::F_rect(-10, -10, 400, 300, ink); }, block(0, 0, 319, 199)},
      {"F_rect off the right edge", [] { z20::F_rect(318, 10, 322, 12, ink); }, block(318, 10, 319, 11)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScrBuf = before;
    c.draw();
    expect_drawn(before, c.pixels, ink);
  }
}

// The match's two power bars: A's fill grows from the left inside its frame,
// B's from the right, each frame without its bottom-right corner.
TEST_F(Graphics, PowerBars) {
  struct Case {
    int a_pwr, b_pwr;
  };
  const Case cases[] = {{100, 100}, {0, 0}, {1, 2}, {57, 98}};
  for (const Case& c : cases) {
    SCOPED_TRACE("A_pwr " + std::to_string(c.a_pwr) + ", B_pwr " + std::to_string(c.b_pwr));
    ScrBuf = before;
    z20::rect(6, 6, 107, 17, 210);
    // The right end is exclusive: power 100 fills x 7 to 106, and power 0 gives equal columns and
    // no fill.
    z20::F_rect(7, 7, static_cast<std::int16_t>(7 + c.a_pwr), 17, 177);
    z20::rect(213, 6, 315, 17, 210);
    // B's bar is one column wider than its power: 100 fills x 214 to 314, and 0 still fills column
    // 314. The expected block below counts that column too.
    z20::F_rect(static_cast<std::int16_t>(314 - c.b_pwr), 7, 315, 17, 177);

    z20::Picture want = before;
    for (const auto& [x, y] : outline(6, 6, 107, 17) + outline(213, 6, 315, 17)) want[at(x, y)] = 210;
    if (c.a_pwr > 0)
      for (const auto& [x, y] : block(7, 7, 6 + c.a_pwr, 16)) want[at(x, y)] = 177;
    for (const auto& [x, y] : block(314 - c.b_pwr, 7, 314, 16)) want[at(x, y)] = 177;
    EXPECT_TRUE(ScrBuf == want);
    // The frames' open corners must keep the background.
    EXPECT_EQ(ScrBuf[at(107, 17)], before[at(107, 17)]);
    EXPECT_EQ(ScrBuf[at(315, 17)], before[at(315, 17)]);
    EXPECT_EQ(ScrBuf[at(6, 6)], 210);
    EXPECT_EQ(ScrBuf[at(107, 6)], 210);
    EXPECT_EQ(ScrBuf[at(6, 17)], 210);
    if (c.a_pwr == 100) {
      EXPECT_EQ(ScrBuf[at(106, 16)], 177);
    }
    if (c.b_pwr == 100) {
      EXPECT_EQ(ScrBuf[at(214, 16)], 177);
    }
  }
}

// A 3x2 sprite: 1 2 0 / 0 255 4, and its eight carried bytes.
const std::vector<std::uint8_t> sprite = {3, 2, 11, 12, 13, 14, 15, 16, 17, 18, 1, 2, 0, 0, 255, 4};

// Where the sprite's non-zero pixels land when its top-left is at (x, y).
std::vector<std::pair<std::pair<int, int>, std::uint8_t>> sprite_pixels(int x, int y) {
  // The sprite's two zeros, at (x + 2, y) and (x, y + 1), are not listed, so the background must
  // show through there.
  return {{{x, y}, 1}, {{x + 1, y}, 2}, {{x + 1, y + 1}, 255}, {{x + 2, y + 1}, 4}};
}

TEST_F(Graphics, PutImgLeavesTransparentPixelsAndClipsAtEveryEdge) {
  struct Case {
    const char* name;
    int x, y;
  };
  // At x -2 only the third column is on screen, and its upper pixel is clear, so a single 4 is
  // drawn at (0, 21). Row 257 would turn into row 1 if cut to eight bits, and must draw nothing.
  const Case cases[] = {
      {"inside", 100, 50},         {"top-left corner", 0, 0},        {"bottom-right corner", 317, 198},
      {"off the left", -1, 20},    {"off the left by two", -2, 20},  {"off the right", 318, 20},
      {"off the right by two", 319, 20}, {"off the top", 40, -1},      {"off the bottom", 40, 199},
      {"off the top-left", -2, -1}, {"off the bottom-right", 319, 199}, {"wholly right", 320, 20},
      {"wholly below", 40, 200},    {"row past 255", 40, 257},        {"wholly left", -3, 20},
      {"far away", -32768, 32767},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScrBuf = before;
    z20::put_img(static_cast<std::int16_t>(c.x), static_cast<std::int16_t>(c.y), sprite);
    z20::Picture want = before;
    // The bounds are tested before `at`, which would otherwise index outside the picture.
    for (const auto& [p, v] : sprite_pixels(c.x, c.y))
      if (p.first >= 0 && p.first < 320 && p.second >= 0 && p.second < 200) want[at(p.first, p.second)] = v;
    EXPECT_TRUE(ScrBuf == want);
  }
}

// Sprites wide and narrow, whole, clipped and cut short, against their
// pixels placed one by one; 16 pixels at a time and, where the processor has
// it, 64.
TEST_F(Graphics, PutImgDrawsEveryWidthAsItsPixelsOneByOne) {
  struct Case {
    int w, h, x, y;
    std::size_t cut;  // pixels left out at the record's end
  };
  // Widths lie on and beside 16 and 64, where whole blocks give way to a remainder. Cuts end the
  // record inside a row: 130 pixels off the 127 wide sprite take its last row and three pixels of
  // the row before. The last case leaves only the ten header bytes.
  const Case cases[] = {
      {1, 3, 5, 5, 0},      {15, 4, 300, 9, 0},    {16, 4, 0, 0, 0},      {17, 4, 303, 196, 0},
      {31, 5, -14, 20, 0},  {63, 3, 40, 40, 5},    {64, 3, 256, 100, 0},  {65, 3, 256, 100, 0},
      {100, 30, 110, 90, 0}, {100, 30, -37, -4, 0}, {100, 30, 250, 185, 7}, {127, 9, 96, 191, 130},
      {130, 6, 20, 60, 0},   {255, 3, 65, 10, 0},   {255, 3, -200, 10, 300}, {80, 5, 10, 10, 80 * 5},
  };
  // Keeps the setting found at the start. Where it is false, both passes run 16 at a time.
  const bool wide = z20::blend64;
  for (const bool blend64 : {false, wide}) {
    z20::blend64 = blend64;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " at " + std::to_string(c.x) + "," +
                   std::to_string(c.y) + (blend64 ? ", 64 at a time" : ", 16 at a time"));
      std::vector<std::uint8_t> record = {static_cast<std::uint8_t>(c.w), static_cast<std::uint8_t>(c.h)};
      record.resize(10 + static_cast<std::size_t>(c.w * c.h) - c.cut, 7);
      // Drawn values lie between 1 and 255, so none turns clear by chance: k = 12 gives a clear
      // pixel, k = 13 gives 174.
      for (std::size_t k = 10; k < record.size(); ++k)  // runs of clear pixels among the drawn ones
        record[k] = (k * 37 / 11) % 5 == 0 ? 0 : static_cast<std::uint8_t>(1 + (k * 131) % 255);
      ScrBuf = before;
      z20::put_img(static_cast<std::int16_t>(c.x), static_cast<std::int16_t>(c.y), record);
      z20::Picture want = before;
      for (std::size_t k = 10; k < record.size(); ++k) {
        // The record holds its rows one after another from byte 10: at width 100, k = 113 is
        // column 3 of row 1.
        const int px = c.x + static_cast<int>((k - 10) % static_cast<std::size_t>(c.w));
        const int py = c.y + static_cast<int>((k - 10) / static_cast<std::size_t>(c.w));
        if (record[k] != 0 && px >= 0 && px < 320 && py >= 0 && py < 200) want[at(px, py)] = record[k];
      }
      EXPECT_TRUE(ScrBuf == want);
    }
  }
  // The flag is global, so later tests need it put back. The loop uses only EXPECT checks, which
  // don't return early, so this line is reached.
  z20::blend64 = wide;
}

TEST_F(Graphics, PutImgOfNoPixelsOrAShortRecord) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> record;
    std::vector<std::pair<int, int>> drawn;  // at (10, 10), all of colour 7
  };
  const std::vector<std::uint8_t> head(8, 7);
  // The eight carried bytes have the same value as the pixels, so a draw that took them for pixels
  // would show up in colour 7.
  auto rec = [&](std::uint8_t w, std::uint8_t h, std::size_t pixels) {
    std::vector<std::uint8_t> r = {w, h};
    r.insert(r.end(), head.begin(), head.end());
    r.insert(r.end(), pixels, 7);
    return r;
  };
  // With three of four pixels present, the three are drawn and (11, 11) keeps the background. The
  // empty span has not even a size to read.
  const Case cases[] = {
      {"width 0", rec(0, 5, 0), {}},
      {"height 0", rec(5, 0, 0), {}},
      {"empty span", {}, {}},
      {"header only", rec(2, 2, 0), {}},
      {"pixels cut short", rec(2, 2, 3), {{10, 10}, {11, 10}, {10, 11}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScrBuf = before;
    z20::put_img(10, 10, c.record);
    expect_drawn(before, c.drawn, 7);
  }
}

}  // namespace
