// The host's physical keys as the bytes a PC keyboard sends.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <SDL_keyboard.h>

#include "platform/window/keyboard.h"

namespace {

using pc::window::break_bytes;
using pc::window::HeldKeys;
using pc::window::KeyBytes;
using pc::window::make_bytes;
using Bytes = std::vector<std::uint8_t>;

// Copies the bytes into a vector, so that results can be compared and measured like the expected
// ones.
Bytes of(const KeyBytes& k) { return {k.bytes().begin(), k.bytes().end()}; }

// Two capital hex digits and a space for each byte, the trailing space included: {0xE0, 0x4B}
// becomes "E0 4B ". No bytes give an empty string. Comparing these strings makes a failed check
// print readable codes.
std::string hex(const Bytes& b) {
  std::string s;
  for (std::uint8_t x : b) {
    // Room for two digits, the space and the terminating zero.
    char t[4];
    std::snprintf(t, sizeof t, "%02X ", x);
    s += t;
  }
  return s;
}

struct Case {
  const char* name;
  SDL_Scancode key;
  // An empty brk with a filled make is a key that sends nothing on release. Both empty means the
  // key is not mapped.
  Bytes make, brk;
};

// Checks exact bytes key by key, where the sweep in the next test checks only how make and break
// relate. Grey keys share their last byte with a keypad or main key, and only the E0h in front
// tells them apart: keypad 4 is 4B, grey Left is E0 4B.
TEST(Keymap, SendsTheSetOneBytesOfAPcKeyboard) {
  const Case cases[] = {
      // The keys the game reads.
      {"Esc", SDL_SCANCODE_ESCAPE, {0x01}, {0x81}},
      {"1", SDL_SCANCODE_1, {0x02}, {0x82}},
      {"2", SDL_SCANCODE_2, {0x03}, {0x83}},
      {"E", SDL_SCANCODE_E, {0x12}, {0x92}},
      {"R", SDL_SCANCODE_R, {0x13}, {0x93}},
      {"S", SDL_SCANCODE_S, {0x1F}, {0x9F}},
      {"D", SDL_SCANCODE_D, {0x20}, {0xA0}},
      {"F", SDL_SCANCODE_F, {0x21}, {0xA1}},
      {"X", SDL_SCANCODE_X, {0x2D}, {0xAD}},
      {"C", SDL_SCANCODE_C, {0x2E}, {0xAE}},
      {"V", SDL_SCANCODE_V, {0x2F}, {0xAF}},
      {"Space", SDL_SCANCODE_SPACE, {0x39}, {0xB9}},
      // The keypad: the same codes whatever the NumLock state, which only
      // the machine's BIOS keeps.
      {"keypad 7", SDL_SCANCODE_KP_7, {0x47}, {0xC7}},
      {"keypad 8", SDL_SCANCODE_KP_8, {0x48}, {0xC8}},
      {"keypad 9", SDL_SCANCODE_KP_9, {0x49}, {0xC9}},
      {"keypad 4", SDL_SCANCODE_KP_4, {0x4B}, {0xCB}},
      {"keypad 5", SDL_SCANCODE_KP_5, {0x4C}, {0xCC}},
      {"keypad 6", SDL_SCANCODE_KP_6, {0x4D}, {0xCD}},
      {"keypad 1", SDL_SCANCODE_KP_1, {0x4F}, {0xCF}},
      {"keypad 2", SDL_SCANCODE_KP_2, {0x50}, {0xD0}},
      {"keypad 3", SDL_SCANCODE_KP_3, {0x51}, {0xD1}},
      {"keypad 0", SDL_SCANCODE_KP_0, {0x52}, {0xD2}},
      {"keypad .", SDL_SCANCODE_KP_PERIOD, {0x53}, {0xD3}},
      {"keypad -", SDL_SCANCODE_KP_MINUS, {0x4A}, {0xCA}},
      {"keypad +", SDL_SCANCODE_KP_PLUS, {0x4E}, {0xCE}},
      {"keypad *", SDL_SCANCODE_KP_MULTIPLY, {0x37}, {0xB7}},
      {"NumLock", SDL_SCANCODE_NUMLOCKCLEAR, {0x45}, {0xC5}},
      // The grey keys, after E0h.
      {"keypad Enter", SDL_SCANCODE_KP_ENTER, {0xE0, 0x1C}, {0xE0, 0x9C}},
      {"keypad /", SDL_SCANCODE_KP_DIVIDE, {0xE0, 0x35}, {0xE0, 0xB5}},
      {"right Ctrl", SDL_SCANCODE_RCTRL, {0xE0, 0x1D}, {0xE0, 0x9D}},
      {"right Alt", SDL_SCANCODE_RALT, {0xE0, 0x38}, {0xE0, 0xB8}},
      {"grey Up", SDL_SCANCODE_UP, {0xE0, 0x48}, {0xE0, 0xC8}},
      {"grey Left", SDL_SCANCODE_LEFT, {0xE0, 0x4B}, {0xE0, 0xCB}},
      {"grey Right", SDL_SCANCODE_RIGHT, {0xE0, 0x4D}, {0xE0, 0xCD}},
      {"grey Down", SDL_SCANCODE_DOWN, {0xE0, 0x50}, {0xE0, 0xD0}},
      {"grey Home", SDL_SCANCODE_HOME, {0xE0, 0x47}, {0xE0, 0xC7}},
      {"grey End", SDL_SCANCODE_END, {0xE0, 0x4F}, {0xE0, 0xCF}},
      {"grey PgUp", SDL_SCANCODE_PAGEUP, {0xE0, 0x49}, {0xE0, 0xC9}},
      {"grey PgDn", SDL_SCANCODE_PAGEDOWN, {0xE0, 0x51}, {0xE0, 0xD1}},
      {"grey Ins", SDL_SCANCODE_INSERT, {0xE0, 0x52}, {0xE0, 0xD2}},
      {"grey Del", SDL_SCANCODE_DELETE, {0xE0, 0x53}, {0xE0, 0xD3}},
      // Shifts and the rest of the main block.
      {"left Shift", SDL_SCANCODE_LSHIFT, {0x2A}, {0xAA}},
      {"right Shift", SDL_SCANCODE_RSHIFT, {0x36}, {0xB6}},
      {"left Ctrl", SDL_SCANCODE_LCTRL, {0x1D}, {0x9D}},
      {"left Alt", SDL_SCANCODE_LALT, {0x38}, {0xB8}},
      {"Enter", SDL_SCANCODE_RETURN, {0x1C}, {0x9C}},
      {"0", SDL_SCANCODE_0, {0x0B}, {0x8B}},
      {"Z", SDL_SCANCODE_Z, {0x2C}, {0xAC}},
      {"M", SDL_SCANCODE_M, {0x32}, {0xB2}},
      {"/", SDL_SCANCODE_SLASH, {0x35}, {0xB5}},
      {"F1", SDL_SCANCODE_F1, {0x3B}, {0xBB}},
      {"F10", SDL_SCANCODE_F10, {0x44}, {0xC4}},
      {"F11", SDL_SCANCODE_F11, {0x57}, {0xD7}},
      {"F12", SDL_SCANCODE_F12, {0x58}, {0xD8}},
      {"ISO key left of Z", SDL_SCANCODE_NONUSBACKSLASH, {0x56}, {0xD6}},
      // The odd ones: Print Screen's two sequences, Pause's one.
      {"Print Screen", SDL_SCANCODE_PRINTSCREEN, {0xE0, 0x2A, 0xE0, 0x37}, {0xE0, 0xB7, 0xE0, 0xAA}},
      {"Pause", SDL_SCANCODE_PAUSE, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},
      // Keys a PC keyboard does not have.
      {"volume up", SDL_SCANCODE_VOLUMEUP, {}, {}},
      {"keypad =", SDL_SCANCODE_KP_EQUALS, {}, {}},
      {"unknown", SDL_SCANCODE_UNKNOWN, {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hex(of(make_bytes(c.key))), hex(c.make)) << c.name << " pressed";
    EXPECT_EQ(hex(of(break_bytes(c.key))), hex(c.brk)) << c.name << " released";
  }
}

// Walks the whole scancode range, so a key added to the map without a row in the table above is
// still held to the rule.
TEST(Keymap, EveryMappedKeyBreaksWithItsMakeCodePlus80h) {
  for (int k = 0; k < SDL_NUM_SCANCODES; ++k) {
    const auto key = static_cast<SDL_Scancode>(k);
    // Neither fits the rule: Print Screen's release ends in AA while its press ends in 37, and
    // Pause has six make bytes and no break.
    if (key == SDL_SCANCODE_PRINTSCREEN || key == SDL_SCANCODE_PAUSE) continue;
    const Bytes m = of(make_bytes(key)), b = of(break_bytes(key));
    // Stops the test on a mismatch, because back() on an empty vector is undefined. With equal
    // sizes, the check of m alone on the next line covers both.
    ASSERT_EQ(m.size(), b.size()) << SDL_GetScancodeName(key);
    if (m.empty()) continue;
    // The make code must leave the top bit clear, or setting it for the break would change nothing
    // and a press would look like a release.
    EXPECT_LT(m.back(), 0x80) << SDL_GetScancodeName(key);
    EXPECT_EQ(b.back(), m.back() | 0x80) << SDL_GetScancodeName(key);
    // The prefix comes unchanged in front of the code, as in E0 1C for keypad Enter's press and E0
    // 9C for its release.
    if (m.size() == 2) {
      EXPECT_EQ(m[0], 0xE0) << SDL_GetScancodeName(key);
    }
  }
}

// press answers with the make bytes each time, but a repeat does not count as a second hold: one
// release is enough to empty the set.
TEST(HeldKeys, RepeatsMakeAndReleasesOnce) {
  HeldKeys keys;
  EXPECT_EQ(hex(of(keys.press(SDL_SCANCODE_KP_4))), "4B ");
  EXPECT_EQ(hex(of(keys.press(SDL_SCANCODE_KP_4))), "4B ") << "typematic repeat";
  EXPECT_EQ(hex(of(keys.release(SDL_SCANCODE_KP_4))), "CB ");
  EXPECT_EQ(hex(of(keys.release(SDL_SCANCODE_KP_4))), "") << "a key not held sends nothing";
  EXPECT_TRUE(keys.empty());
}

// Builds up a mix of held, repeated, unbreakable, unmapped and already released keys, then lets go
// of what remains at once.
TEST(HeldKeys, FocusLossReleasesEveryHeldKeyInOrder) {
  HeldKeys keys;
  keys.press(SDL_SCANCODE_F);
  keys.press(SDL_SCANCODE_LEFT);
  keys.press(SDL_SCANCODE_KP_5);
  keys.press(SDL_SCANCODE_F);      // repeat: still one key
  keys.press(SDL_SCANCODE_PAUSE);  // no break code: never held
  // An unmapped key has no bytes to send and must leave nothing behind for release_all.
  keys.press(SDL_SCANCODE_VOLUMEUP);
  // Takes this key out of the held ones, so its break code CC must not turn up below.
  keys.release(SDL_SCANCODE_KP_5);
  // F is 21 and breaks as A1, grey Left is E0 4B and breaks as E0 CB. The order is that of the
  // first presses: the repeat of F did not move it behind Left. release_all returns a plain list
  // of bytes, as several keys may go up in one call.
  EXPECT_EQ(hex(keys.release_all()), "A1 E0 CB ");
  EXPECT_TRUE(keys.empty());
  EXPECT_EQ(hex(keys.release_all()), "");
  // The real key may come up after the focus is gone. Its break has been sent, so this release
  // must stay silent.
  EXPECT_EQ(hex(of(keys.release(SDL_SCANCODE_F))), "") << "released already";
}

}  // namespace
