// The mouse layer: reset and limits, the cursor, polling, and "MOUSE.FNT".
#include <gtest/gtest.h>

#include <string>

#include "platform/machine.h"
#include "tests/support/fixtures.h"
#include "toolkit/mouse.h"

namespace {

using z20::M_B;
using z20::M_img;
using z20::M_X;
using z20::M_Y;

class Mouse : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::boot();
    // These globals outlive a test, so values left by an earlier one are cleared.
    M_B = M_X = M_Y = 0;
    M_img.fill(0);
  }
  fixture::ScratchDir dir;
};

TEST_F(Mouse, GetMouseHalvesXOnly) {
  z20::init_mouse();
  struct Case {
    int x, y;
    std::uint16_t buttons;
    std::uint16_t m_x, m_y;
  };
  // Odd x values lose their half: 333 gives 166 and 1 gives 0, while y passes unchanged.
  const Case cases[] = {
      {576, 168, 1, 288, 168}, {1, 0, 0, 0, 0}, {3, 7, 2, 1, 7}, {0, 0, 4, 0, 0}, {333, 99, 7, 166, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("driver x " + std::to_string(c.x) + ", y " + std::to_string(c.y));
    pc::mouse_input(c.x, c.y, c.buttons);
    z20::get_mouse();
    EXPECT_EQ(M_B, c.buttons);
    EXPECT_EQ(M_X, c.m_x);
    EXPECT_EQ(M_Y, c.m_y);
  }
}

TEST_F(Mouse, LimitsKeepThePointer32PixelsShortOfTheEdges) {
  // The same far corner is sent before and after `init_mouse`, so the difference comes from its
  // limits alone: first 639 / 2 = 319, then 288 = 320 - 32 and 168 = 200 - 32.
  pc::mouse_input(639, 199, 0);
  z20::get_mouse();
  EXPECT_EQ(M_X, 319) << "the driver's own limits before init_mouse";
  EXPECT_EQ(M_Y, 199);
  z20::init_mouse();
  pc::mouse_input(639, 199, 0);
  z20::get_mouse();
  EXPECT_EQ(M_X, 288);
  EXPECT_EQ(M_Y, 168);
}

TEST_F(Mouse, ShowAndHideTheDriversCursor) {
  z20::init_mouse();
  // Setting up the mouse must leave the cursor hidden.
  EXPECT_FALSE(pc::mouse_cursor_shown());
  z20::show_mouse();
  EXPECT_TRUE(pc::mouse_cursor_shown());
  z20::hide_mouse();
  EXPECT_FALSE(pc::mouse_cursor_shown());
}

TEST_F(Mouse, CursorImageFromTheFile) {
  struct Case {
    const char* name;
    std::size_t file_bytes;  // SIZE_MAX: no file
    std::size_t loaded;      // bytes of M_img taken from the file
  };
  // The image takes 154 bytes: a shorter file fills only its start, and a longer one is cut off
  // there.
  const Case cases[] = {
      {"missing", SIZE_MAX, 0}, {"empty", 0, 0}, {"short", 10, 10}, {"exact", 154, 154}, {"long", 200, 154},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without a file, so none reads what the case before it wrote.
    std::filesystem::remove(dir.path() / "MOUSE.FNT");
    if (c.file_bytes != SIZE_MAX) {
      fixture::Bytes file(c.file_bytes);
      for (std::size_t k = 0; k < file.size(); ++k) file[k] = static_cast<std::uint8_t>(k + 1);
      dir.write("MOUSE.FNT", file);
    }
    // EEh is 238, above the file's largest byte of 200, so a byte left alone can't pass for a
    // loaded one.
    M_img.fill(0xEE);
    z20::get_M_img();
    for (std::size_t k = 0; k < M_img.size(); ++k)
      ASSERT_EQ(M_img[k], k < c.loaded ? static_cast<std::uint8_t>(k + 1) : 0xEE) << "byte " << k;
  }
}

TEST_F(Mouse, InitMouseLoadsTheImage) {
  fixture::Bytes file(154, 0x5A);
  dir.write("MOUSE.FNT", file);
  z20::init_mouse();
  EXPECT_EQ(M_img[0], 0x5A);
  EXPECT_EQ(M_img[153], 0x5A);
}

}  // namespace
