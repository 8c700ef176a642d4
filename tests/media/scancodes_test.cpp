// The PC's keys as the set-1 bytes they send, whichever host's keyboard
// pressed them: one code, the grey keys after E0h, Print Screen's and
// Pause's sequences; and the keys held, each let go once.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/media/scancodes.h"

namespace {

using pc::media::break_bytes;
using pc::media::grey_key;
using pc::media::HeldKeys;
using pc::media::KeyBytes;
using pc::media::make_bytes;
using pc::media::PcKey;
using pc::media::plain_key;

// Each byte becomes two hex digits and a space, which with the terminating zero fills the four
// characters of t. The expected strings therefore end in a space, and no bytes give an empty
// string.
std::string hex(std::span<const std::uint8_t> bytes) {
  std::string s;
  for (std::uint8_t b : bytes) {
    char t[4];
    std::snprintf(t, sizeof t, "%02X ", b);
    s += t;
  }
  return s;
}

std::string hex(const KeyBytes& k) { return hex(k.bytes()); }

TEST(Scancodes, EachKindOfKeySendsItsSequence) {
  struct Case {
    const char* name;
    PcKey key;
    const char* make;
    const char* brk;
  };
  // A break is the make code with bit 7 set, 01 to 81 and 7F to FF, so 7F is the highest code
  // there can be. A grey key repeats E0 in front of both. Print Screen lets its two codes go in
  // reverse order, B7 before AA.
  const Case cases[] = {
      {"Esc, the lowest code", plain_key(0x01), "01 ", "81 "},
      {"Space", plain_key(0x39), "39 ", "B9 "},
      {"keypad 4 (no prefix, whatever NumLock says)", plain_key(0x4B), "4B ", "CB "},
      {"F12, the highest of the main block", plain_key(0x58), "58 ", "D8 "},
      {"the highest code", plain_key(0x7F), "7F ", "FF "},
      {"grey Left", grey_key(0x4B), "E0 4B ", "E0 CB "},
      {"keypad Enter", grey_key(0x1C), "E0 1C ", "E0 9C "},
      {"right Ctrl", grey_key(0x1D), "E0 1D ", "E0 9D "},
      {"right Windows key", grey_key(0x5C), "E0 5C ", "E0 DC "},
      {"Print Screen", pc::media::print_screen_key, "E0 2A E0 37 ", "E0 B7 E0 AA "},
      {"Pause, its break sent with its make", pc::media::pause_key, "E1 1D 45 E1 9D C5 ", ""},
      {"no key", PcKey{}, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hex(make_bytes(c.key)), c.make) << c.name << " pressed";
    EXPECT_EQ(hex(break_bytes(c.key)), c.brk) << c.name << " released";
  }
}

// The steps build on one another, so their order matters. Key 21 is pressed twice but held once,
// and the plain and grey 48 are held as two keys.
TEST(Scancodes, HeldKeysRepeatTheirMakeAndAreLetGoOnceInTheirOrder) {
  HeldKeys keys;
  EXPECT_EQ(hex(keys.press(plain_key(0x21))), "21 ");
  EXPECT_EQ(hex(keys.press(plain_key(0x21))), "21 ") << "the typematic repeat";
  EXPECT_EQ(hex(keys.press(grey_key(0x48))), "E0 48 ");
  EXPECT_EQ(hex(keys.press(plain_key(0x48))), "48 ") << "keypad 8 is another key than grey Up";
  EXPECT_EQ(hex(keys.press(pc::media::pause_key)), "E1 1D 45 E1 9D C5 ");
  EXPECT_EQ(hex(keys.press(PcKey{})), "");
  EXPECT_EQ(hex(keys.release(plain_key(0x2F))), "") << "a key never pressed sends nothing";
  EXPECT_EQ(hex(keys.held_bytes()), "21 E0 48 48 ") << "Pause is never held";
  EXPECT_TRUE(keys.holds(grey_key(0x48)));
  EXPECT_FALSE(keys.holds(pc::media::pause_key));
  EXPECT_FALSE(keys.holds(plain_key(0x2F)));
  EXPECT_EQ(hex(keys.release(plain_key(0x48))), "C8 ");
  // Plain 48 has gone from the list already, so only 21 and grey 48 are left, let go in the order
  // they were pressed. The list is then empty, and further releases send nothing.
  EXPECT_EQ(hex(keys.release_all()), "A1 E0 C8 ");
  EXPECT_TRUE(keys.empty());
  EXPECT_FALSE(keys.holds(plain_key(0x21)));
  EXPECT_EQ(hex(keys.release(plain_key(0x21))), "") << "let go already";
  EXPECT_EQ(hex(keys.release_all()), "");
}

}  // namespace
