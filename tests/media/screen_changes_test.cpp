// What changed on the screen since a host showed it: nothing, some of the
// frame's pixels, or the whole screen; and the rectangle around the pixels.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "platform/media/screen_changes.h"

namespace {

using pc::Rect;
using pc::media::ScreenChange;
using Frame = std::array<std::uint8_t, 64000>;

// The two things screen_change() compares, in one object, so that a case's change can touch the
// video state, the frame or both.
struct Screen {
  pc::Video video;
  Frame frame{};
};

// Mode 13h with one colour and one pixel set, so that the remembered screen is not all zeros.
// Pixel 1000 is column 40 of row 3 (3 * 320 + 40).
Screen graphics() {
  Screen s;
  s.video.mode = 0x13;
  s.video.dac[7] = {10, 20, 30};
  s.frame[1000] = 7;
  return s;
}

Screen text() {
  Screen s;
  s.video.mode = 0x03;
  s.video.text[0] = {'A', 0x07};
  s.video.cursor_x = 1;
  return s;
}

TEST(ScreenChanges, TellWhatDiffersFromTheScreenShown) {
  struct Case {
    const char* name;
    std::function<Screen()> shown;
    std::function<void(Screen&)> change;
    ScreenChange expected;
  };
  // Several changes sit at the far end of their array: pixel 63999, the third component of colour
  // 255, character cell 1999 of 80 x 25. A comparison that stopped short would miss them. In text
  // mode the frame is not on show, so a pixel written there counts as no change.
  const Case cases[] = {
      {"the same frame", graphics, [](Screen&) {}, ScreenChange::none},
      {"the same colours loaded again", graphics, [](Screen& s) { ++s.video.dac_version; }, ScreenChange::none},
      {"one pixel", graphics, [](Screen& s) { s.frame[63999] = 1; }, ScreenChange::pixels},
      {"one colour", graphics, [](Screen& s) { s.video.dac[255][2] = 1; }, ScreenChange::whole},
      {"to the text screen", graphics, [](Screen& s) { s.video.mode = 0x03; }, ScreenChange::whole},
      {"to mode 13h", text, [](Screen& s) { s.video.mode = 0x13; }, ScreenChange::whole},
      {"the same text", text, [](Screen& s) { s.frame[5] = 9; }, ScreenChange::none},
      {"a letter", text, [](Screen& s) { s.video.text[1999].ch = 'z'; }, ScreenChange::whole},
      {"a letter's colour", text, [](Screen& s) { s.video.text[0].attr = 0x1F; }, ScreenChange::whole},
      {"the cursor", text, [](Screen& s) { s.video.cursor_y = 24; }, ScreenChange::whole},
  };
  for (const Case& c : cases) {
    // A new one for each case: the first check needs a screen that nothing was remembered in.
    pc::media::ShownScreen shown;
    Screen s = c.shown();
    EXPECT_EQ(pc::media::screen_change(shown, s.video, s.frame), ScreenChange::whole) << c.name << ": nothing shown";
    pc::media::remember_screen(shown, s.video, s.frame);
    c.change(s);
    EXPECT_EQ(pc::media::screen_change(shown, s.video, s.frame), c.expected) << c.name;
    // Remembering again must replace the old screen, or the change would be reported a second
    // time.
    pc::media::remember_screen(shown, s.video, s.frame);
    EXPECT_EQ(pc::media::screen_change(shown, s.video, s.frame), ScreenChange::none) << c.name << ", remembered";
  }
}

// Makes a rectangle text, so that a failed comparison prints something like "40,100 211x31".
std::string describe(const Rect& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" + std::to_string(r.h);
}

TEST(ScreenChanges, BoundsHoldEveryChangedPixelAndNoMore) {
  struct Pixel {
    int x, y;
  };
  struct Case {
    const char* name;
    std::vector<Pixel> changed;
    Rect bounds;
  };
  // Both edge pixels count towards a size. The fighters span x 40 to 250 and y 100 to 130, which
  // gives 250 - 40 + 1 = 211 wide and 130 - 100 + 1 = 31 high.
  const Case cases[] = {
      {"equal frames", {}, {}},
      {"the first pixel", {{0, 0}}, {0, 0, 1, 1}},
      {"the last pixel", {{319, 199}}, {319, 199, 1, 1}},
      {"two corners", {{0, 199}, {319, 0}}, {0, 0, 320, 200}},
      {"two fighters", {{40, 100}, {41, 130}, {250, 120}}, {40, 100, 211, 31}},
  };
  const Frame shown{};
  for (const Case& c : cases) {
    Frame now = shown;
    // A value other than the zeros of `shown` makes the pixel differ. Rows are 320 wide, so (319,
    // 199) is index 63999, the last.
    for (const Pixel& p : c.changed) now[static_cast<std::size_t>(p.y * 320 + p.x)] = 0xA5;
    EXPECT_EQ(describe(pc::media::changed_bounds(shown, now)), describe(c.bounds)) << c.name;
  }
}

}  // namespace
