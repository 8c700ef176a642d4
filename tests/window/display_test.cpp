// The text screen as the window paints it: 8x16 cells in the 16 colours.
#include <gtest/gtest.h>

#include <vector>

#include "platform/media/picture.h"
#include "platform/window/display.h"

namespace {

using Canvas = std::vector<std::uint8_t>;

Canvas paint(const pc::Video& video) {
  Canvas c(640 * 400, 0xFF);
  pc::media::paint_text(video, std::span<std::uint8_t, 640 * 400>(c.data(), c.size()));
  return c;
}

// The colour numbers of cell (col, row), line by line, as a glyph would show
// them: fg where its bits are set, bg elsewhere.
void expect_cell(const Canvas& c, int col, int row, const std::array<std::uint8_t, 16>& bits, std::uint8_t fg,
                 std::uint8_t bg, const char* what) {
  for (int line = 0; line < 16; ++line) {
    for (int x = 0; x < 8; ++x) {
      const std::uint8_t want = (bits[line] & (0x80 >> x)) ? fg : bg;
      ASSERT_EQ(c[(row * 16 + line) * 640 + col * 8 + x], want) << what << ", line " << line << ", x " << x;
    }
  }
}

std::array<std::uint8_t, 16> glyph(std::uint8_t ch) {
  std::array<std::uint8_t, 16> g{};
  const auto src = pc::glyph16(ch);
  std::copy(src.begin(), src.end(), g.begin());
  return g;
}

TEST(TextScreen, CellsShowTheirGlyphInTheirColours) {
  pc::Video v;
  v.cursor_x = 79;
  v.cursor_y = 24;
  v.text[0] = {'A', 0x1E};                 // yellow on blue
  v.text[1] = {'g', 0x07};                 // grey on black
  v.text[80 * 12 + 40] = {'#', 0x4F};      // white on red, mid-screen
  v.text[80 * 24 + 0] = {'Z', 0x8A};       // blink bit: shown steady, bright green on black
  const Canvas c = paint(v);
  expect_cell(c, 0, 0, glyph('A'), 0x0E, 0x01, "A");
  expect_cell(c, 1, 0, glyph('g'), 0x07, 0x00, "g");
  expect_cell(c, 40, 12, glyph('#'), 0x0F, 0x04, "#");
  expect_cell(c, 0, 24, glyph('Z'), 0x0A, 0x00, "Z with blink");
  expect_cell(c, 2, 0, glyph(' '), 0x07, 0x00, "blank");
  // The glyphs are not blank: the test above would pass on empty fonts.
  int lit = 0;
  for (std::uint8_t b : glyph('A')) lit += b != 0;
  EXPECT_GT(lit, 5);
}

TEST(TextScreen, TheCursorIsAnUnderlineInItsCellsColour) {
  pc::Video v;
  v.text[80 * 3 + 5] = {'x', 0x2C};
  v.cursor_x = 5;
  v.cursor_y = 3;
  const Canvas c = paint(v);
  auto bits = glyph('x');
  bits[14] = bits[15] = 0xFF;
  expect_cell(c, 5, 3, bits, 0x0C, 0x02, "cursor cell");
  expect_cell(c, 6, 3, glyph(' '), 0x07, 0x00, "next cell");
}

}  // namespace
