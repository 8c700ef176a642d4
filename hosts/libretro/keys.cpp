/*
 * Turns RETROK key numbers into PC keys through a table built at compile time and indexed by the
 * RETROK value. Two small helpers fill it, one for plain keys and one for the grey keys that share
 * a code with a plain one. Looking up a key is then a bounds check and one array read, and
 * key_bytes in the header makes the press or release bytes from the result.
 */
#include "hosts/libretro/keys.h"

#include "hosts/libretro/libretro.h"

namespace z20retro {

namespace {

using pc::media::PcKey;

// RETROK_LAST comes right after the highest named key, so each named value is a valid index.
constexpr std::size_t table_size = RETROK_LAST;

constexpr std::array<PcKey, table_size> make_table() {
  // Entries not filled below keep the empty PcKey, which stands for no key.
  std::array<PcKey, table_size> t{};
  const auto plain = [&t](unsigned k, std::uint8_t c) { t[k] = pc::media::plain_key(c); };
  const auto grey = [&t](unsigned k, std::uint8_t c) { t[k] = pc::media::grey_key(c); };
  plain(RETROK_ESCAPE, 0x01);
  // The digit row: 1..9 are 02h..0Ah, 0 is 0Bh.
  for (unsigned d = 1; d <= 9; ++d) plain(RETROK_0 + d, static_cast<std::uint8_t>(0x01 + d));
  // Outside the loop because RETROK_0 comes before RETROK_1 while its code follows that of 9.
  plain(RETROK_0, 0x0B);
  plain(RETROK_MINUS, 0x0C);
  plain(RETROK_EQUALS, 0x0D);
  plain(RETROK_BACKSPACE, 0x0E);
  plain(RETROK_TAB, 0x0F);
  // The letters by their place on the keyboard.
  constexpr std::uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                        0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  // Indexed by alphabet, since RETROK_a to RETROK_z are consecutive but the codes are not.
  for (unsigned i = 0; i < 26; ++i) plain(RETROK_a + i, letters[i]);
  plain(RETROK_LEFTBRACKET, 0x1A);
  plain(RETROK_RIGHTBRACKET, 0x1B);
  plain(RETROK_RETURN, 0x1C);
  plain(RETROK_LCTRL, 0x1D);
  plain(RETROK_SEMICOLON, 0x27);
  plain(RETROK_QUOTE, 0x28);
  plain(RETROK_BACKQUOTE, 0x29);
  plain(RETROK_LSHIFT, 0x2A);
  plain(RETROK_BACKSLASH, 0x2B);
  plain(RETROK_COMMA, 0x33);
  plain(RETROK_PERIOD, 0x34);
  plain(RETROK_SLASH, 0x35);
  plain(RETROK_RSHIFT, 0x36);
  plain(RETROK_KP_MULTIPLY, 0x37);
  plain(RETROK_LALT, 0x38);
  plain(RETROK_SPACE, 0x39);
  plain(RETROK_CAPSLOCK, 0x3A);
  // Covers F1 to F10, 3Bh to 44h. F11 and F12 do not continue that run and are set below.
  for (unsigned f = 0; f < 10; ++f) plain(RETROK_F1 + f, static_cast<std::uint8_t>(0x3B + f));
  plain(RETROK_NUMLOCK, 0x45);
  plain(RETROK_SCROLLOCK, 0x46);
  // The keypad sends the same codes whatever the NumLock state.
  constexpr std::uint8_t keypad[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
  for (unsigned i = 0; i < 10; ++i) plain(RETROK_KP0 + i, keypad[i]);
  plain(RETROK_KP_MINUS, 0x4A);
  plain(RETROK_KP_PLUS, 0x4E);
  plain(RETROK_KP_PERIOD, 0x53);
  plain(RETROK_OEM_102, 0x56);
  // F11, which the header does not name.
  plain(RETROK_F1 + 10, 0x57);
  plain(RETROK_F12, 0x58);
  // The grey keys of the enhanced keyboard.
  grey(RETROK_KP_ENTER, 0x1C);
  // Same code as the left Ctrl above; only the grey kind tells the two apart.
  grey(RETROK_RCTRL, 0x1D);
  grey(RETROK_KP_DIVIDE, 0x35);
  grey(RETROK_RALT, 0x38);
  grey(RETROK_HOME, 0x47);
  grey(RETROK_UP, 0x48);
  grey(RETROK_PAGEUP, 0x49);
  grey(RETROK_LEFT, 0x4B);
  grey(RETROK_RIGHT, 0x4D);
  grey(RETROK_END, 0x4F);
  grey(RETROK_DOWN, 0x50);
  grey(RETROK_PAGEDOWN, 0x51);
  grey(RETROK_INSERT, 0x52);
  grey(RETROK_DELETE, 0x53);
  grey(RETROK_LSUPER, 0x5B);
  grey(RETROK_RSUPER, 0x5C);
  grey(RETROK_MENU, 0x5D);
  // Has a key value of its own, made by neither helper.
  t[RETROK_PRINT] = pc::media::print_screen_key;
  return t;
}

constexpr std::array<PcKey, table_size> table = make_table();

}  // namespace

// The number comes from the frontend, so one past the table gives no key instead of a read out of
// bounds.
PcKey pc_key(unsigned retrok) { return retrok < table_size ? table[retrok] : PcKey{}; }

}  // namespace z20retro
