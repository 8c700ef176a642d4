#include "controls.h"

namespace pc::media {

// Walk left and right, first strike, second strike, kick, jump kick, guard
// (the hold key), low sweep; Start and Back are shared: Space starts the
// match, Esc ends it.
std::uint8_t pad_code(int player, PadButton button) {
  if (player < 0 || player > 1) return 0;
  const auto& keys = fighter_codes[static_cast<std::size_t>(player)];
  switch (button) {
    case PadButton::left: return keys[0];
    case PadButton::right: return keys[1];
    case PadButton::south: return keys[2];
    case PadButton::west: return keys[3];
    case PadButton::east: return keys[4];
    case PadButton::north: return keys[5];
    case PadButton::left_shoulder: return keys[6];
    case PadButton::right_shoulder: return keys[7];
    case PadButton::start: return space_code;
    case PadButton::back: return esc_code;
  }
  return 0;
}

}  // namespace pc::media
