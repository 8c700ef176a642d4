// The players' controls as every host maps them: a pad's buttons, named by
// where they sit (the bottom face button, the left shoulder, ...), stand for
// the keys of the fighter that pad plays, as set-1 make codes. The window's
// controllers, a frontend's pads and a page's gamepads share this one map.
#pragma once

#include <array>
#include <cstdint>

namespace pc::media {

enum class PadButton : std::uint8_t {
  left, right,              // the d-pad (or the left stick)
  south, west, east, north, // the face buttons: bottom, left, right, top
  left_shoulder, right_shoulder,
  start, back,              // Start (Space) and Back or Select (Esc)
};
constexpr int pad_buttons = 10;

// The make code (no E0h prefix) that `button` of player 0's (fighter A) or
// player 1's (fighter B) pad stands for; 0 for another player. Its release
// sends the code plus 80h.
std::uint8_t pad_code(int player, PadButton button);

// The make codes of each player's keys, the walks first; then Space and Esc.
constexpr std::array<std::array<std::uint8_t, 8>, 2> fighter_codes = {{
    {0x2D, 0x2F, 0x21, 0x13, 0x1F, 0x12, 0x20, 0x2E},  // X V F R S E D C
    {0x4F, 0x51, 0x4B, 0x47, 0x4D, 0x48, 0x4C, 0x50},  // keypad 1 3 4 7 6 8 5 2
}};
constexpr std::uint8_t space_code = 0x39, esc_code = 0x01;

}  // namespace pc::media
