// The console in both modes: cells of the graphics screen, the text screen's
// line feeds and scrolling, and the terminal copy.
#include <gtest/gtest.h>

#include <string>

#include "platform/machine.h"

namespace {

// Boots the machine for each test and catches its terminal copy in two strings, err for text
// flagged as an error and out for the rest. The tests print through pc and then look at the pixels
// of the frame, the cells of text memory or the caught strings.
struct Console : ::testing::Test {
  std::string out, err;
  void SetUp() override {
    pc::boot();
    pc::set_terminal([this](const std::string& t, bool e) { (e ? err : out) += t; });
  }
  // The callback holds this fixture's address, so it must be gone before the fixture is destroyed.
  void TearDown() override { pc::set_terminal(nullptr); }
  static void mode(std::uint8_t m) {
    pc::REGS r;
    // The mode number fills only the low byte, which leaves AH at 0, the set-mode call of
    // interrupt 10h.
    r.ax = m;
    pc::int86(0x10, r);
  }
  static std::string text_row(int row) {
    std::string s;
    for (int c = 0; c < pc::text_columns; ++c) s += static_cast<char>(pc::video().text[row * 80 + c].ch);
    // For a row of blanks find_last_not_of gives npos, and adding 1 wraps it to 0: the result is
    // an empty string.
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
};

TEST_F(Console, InGraphicsModeColumn23Row15LandsAtPixel176_112) {
  mode(0x13);
  // Positions count from 1 and cells are 8 pixels wide and high: (23 - 1) * 8 = 176, (15 - 1) * 8
  // = 112.
  pc::gotoxy(23, 15);
  pc::printf("!");
  const auto f = pc::frame();
  const auto g = pc::glyph8('!');
  bool any = false;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool lit = g[y] & (0x80 >> x);
      any |= lit;
      EXPECT_EQ(f[(112 + y) * 320 + 176 + x] != 0, lit) << x << "," << y;
    }
  EXPECT_TRUE(any) << "the glyph has pixels";
  EXPECT_EQ(f[111 * 320 + 176], 0);
  EXPECT_EQ(pc::video().cursor_x, 23);
  EXPECT_TRUE(out.empty()) << "graphics text does not reach the terminal";
}

TEST_F(Console, TextModeTypesLineFeedsAndScrolls) {
  pc::printf("first\nsecond");
  EXPECT_EQ(text_row(0), "first");
  EXPECT_EQ(text_row(1), "second");
  // The cursor stands on row 1. Twenty-three line feeds take it to row 24, the last, and the
  // twenty-fourth scrolls.
  for (int i = 0; i < 24; ++i) pc::printf("\n");
  EXPECT_EQ(text_row(0), "second") << "scrolled up by one line";
  EXPECT_EQ(pc::video().cursor_y, 24);
  EXPECT_EQ(out, "first\nsecond" + std::string(24, '\n'));
}

TEST_F(Console, FormatsCharactersOneAtATimeAsTheCreditsDo) {
  for (const char c : std::string("z20")) pc::printf("%c", c);
  EXPECT_EQ(text_row(0), "z20");
  EXPECT_EQ(out, "z20");
}

TEST_F(Console, GotoxyStaysOnTheScreen) {
  mode(0x13);
  pc::gotoxy(99, 99);
  pc::printf("x");  // must not draw past the frame memory
  EXPECT_EQ(pc::video().cursor_y, 24);
}

TEST_F(Console, AFatalMessageOverTheGraphicsScreenReachesTheTerminal) {
  const int status = pc::run([] {
    mode(0x13);
    pc::gotoxy(23, 15);
    pc::printf(".");
    pc::printf(" ACT file error !!! ");
    pc::exit(-1);
  });
  EXPECT_EQ(status, 255);
  // Only the last message arrives, without its outer blanks and with a line feed added; the "."
  // printed before it does not.
  EXPECT_EQ(err, "ACT file error !!!\n");
  EXPECT_EQ(pc::video().mode, 0x03) << "the machine is given back in text mode";
}

}  // namespace
