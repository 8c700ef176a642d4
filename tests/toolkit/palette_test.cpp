// Loading the DAC, the eight-to-six-bit conversion, and the fade steps.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/machine.h"
#include "toolkit/graphics.h"
#include "toolkit/palette.h"
#include "toolkit/pcx.h"

namespace {

using z20::p256;

// Each test starts on a freshly booted machine, after init_256 and with p256 zeroed. p256 is a
// global that the steps change in place, so without the reset one test's colours would leak into
// the next.
class Palette : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::boot();
    z20::init_256();
    p256 = {};
  }
};

// Called after a step to show that the step loaded the DAC as well as changing the table; the two
// could otherwise drift apart unnoticed.
void expect_dac_holds_p256() {
  for (std::size_t k = 0; k < 256; ++k) {
    SCOPED_TRACE("register " + std::to_string(k));
    EXPECT_EQ(pc::video().dac[k][0], p256.Palette[k].red);
    EXPECT_EQ(pc::video().dac[k][1], p256.Palette[k].green);
    EXPECT_EQ(pc::video().dac[k][2], p256.Palette[k].blue);
  }
}

TEST_F(Palette, SetPalLoadsAllRegistersInTableOrder) {
  // The three components follow different patterns, so swapped components or shifted registers
  // show up: entry 70 holds 6, 17 and 57. All values stay within the DAC's range of 0 to 63.
  std::array<z20::ColorRegister, 256> table{};
  for (std::size_t k = 0; k < 256; ++k)
    table[k] = {static_cast<std::uint8_t>(k % 64), static_cast<std::uint8_t>((k / 4) % 64),
                static_cast<std::uint8_t>(63 - k % 64)};
  const auto version = pc::video().dac_version;
  z20::set_pal(table);
  EXPECT_EQ(pc::video().dac_version, version + 1);
  for (std::size_t k = 0; k < 256; ++k) {
    SCOPED_TRACE("register " + std::to_string(k));
    EXPECT_EQ(pc::video().dac[k][0], table[k].red);
    EXPECT_EQ(pc::video().dac[k][1], table[k].green);
    EXPECT_EQ(pc::video().dac[k][2], table[k].blue);
  }
}

// One component through a number of steps; the same value sits in every
// component of every entry, so the whole table must agree.
TEST_F(Palette, Steps) {
  using Step = std::function<void()>;
  // All three steps take no arguments and work on p256, which lets one table of cases drive them.
  const Step plt = z20::set_plt, dark = z20::darking, bright = z20::brighting;
  struct Case {
    const char* name;
    std::uint8_t from;
    Step step;
    int times;
    std::uint8_t to;
  };
  // set_plt divides by four and drops the remainder (7 gives 1, 3 gives 0). darking stops at 0 and
  // brighting at 63, and brighting leaves a 0 where it is, so 20 becomes 50 after 30 steps but 0
  // is still 0 after five.
  const Case cases[] = {
      {"set_plt 255", 255, plt, 1, 63},     {"set_plt 252", 252, plt, 1, 63},   {"set_plt 7", 7, plt, 1, 1},
      {"set_plt 4", 4, plt, 1, 1},          {"set_plt 3", 3, plt, 1, 0},        {"set_plt 0", 0, plt, 1, 0},
      {"darking 1", 1, dark, 1, 0},         {"darking 0", 0, dark, 1, 0},       {"darking 63 x63", 63, dark, 63, 0},
      {"darking 63 x62", 63, dark, 62, 1},  {"darking 0 x100", 0, dark, 100, 0}, {"brighting 0", 0, bright, 5, 0},
      {"brighting 62", 62, bright, 1, 63},  {"brighting 63", 63, bright, 1, 63}, {"brighting 20 x30", 20, bright, 30, 50},
      {"brighting 40 x30", 40, bright, 30, 63}, {"brighting 1", 1, bright, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Refilled for each case, because the previous case's steps have overwritten the table.
    for (auto& e : p256.Palette) e = {c.from, c.from, c.from};
    const auto version = pc::video().dac_version;
    for (int n = 0; n < c.times; ++n) c.step();
    // The load is expected even when no value changes: darking 0 a hundred times still counts a
    // hundred loads.
    EXPECT_EQ(pc::video().dac_version, version + static_cast<std::uint64_t>(c.times)) << "one load per step";
    for (const auto& e : p256.Palette) {
      ASSERT_EQ(e.red, c.to);
      ASSERT_EQ(e.green, c.to);
      ASSERT_EQ(e.blue, c.to);
    }
    expect_dac_holds_p256();
  }
}

TEST_F(Palette, StepsTreatEachComponentAlone) {
  for (auto& e : p256.Palette) e = {63, 0, 30};  // pure red with some blue
  z20::brighting();
  EXPECT_EQ(p256.Palette[5].red, 63);
  EXPECT_EQ(p256.Palette[5].green, 0);
  EXPECT_EQ(p256.Palette[5].blue, 31);
  // The limit is not undone on the way back: red went 63, 63, 62, while blue went 30, 31, 30.
  z20::darking();
  EXPECT_EQ(p256.Palette[5].red, 62);
  EXPECT_EQ(p256.Palette[5].green, 0);
  EXPECT_EQ(p256.Palette[5].blue, 30);
  p256.ExtendPalette = 0x0C;
  z20::darking();
  EXPECT_EQ(p256.ExtendPalette, 0x0C) << "the mark byte is not a colour";
}

// The ending: a picture's palette brightened 30 times, then darkened 100 times.
TEST_F(Palette, ClosingFadeEndsAllBlack) {
  // The picture's components span the full eight bits, so set_plt has to run before the fade
  // steps, which work in the range 0 to 63.
  for (std::size_t k = 0; k < 256; ++k)
    p256.Palette[k] = {static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(255 - k),
                       static_cast<std::uint8_t>((k * 7) % 256)};
  z20::set_plt();
  expect_dac_holds_p256();
  for (int n = 0; n < 30; ++n) z20::brighting();
  EXPECT_EQ(p256.Palette[80].red, 50);     // 80 / 4 = 20, then 30 brighter
  EXPECT_EQ(p256.Palette[160].red, 63);    // 40 + 30, kept at 63
  EXPECT_EQ(p256.Palette[255].green, 0);   // black stays black
  // No component exceeds 63, so every one is at 0 well before the hundredth step and must hold
  // there without wrapping round.
  for (int n = 0; n < 100; ++n) z20::darking();
  for (const auto& e : p256.Palette) {
    ASSERT_EQ(e.red, 0);
    ASSERT_EQ(e.green, 0);
    ASSERT_EQ(e.blue, 0);
  }
  expect_dac_holds_p256();
}

}  // namespace
