#include "platform/media/controls.h"

#include "platform/media/bindings.h"

namespace pc::media {

// The game key the player's bindings give the button (bindings.h; by
// default: walk left and right, first strike, second strike, kick, jump
// kick, guard, low sweep, Space and Esc), as its game code.
std::uint8_t pad_code(int player, PadButton button) {
  if (player < 0 || player > 1) return 0;
  const auto& b = bindings()[static_cast<std::size_t>(player)];
  for (int k = 0; k < game_keys; ++k) {
    if (b[static_cast<std::size_t>(k)].pad == static_cast<int>(button)) return game_code(player, static_cast<GameKey>(k));
  }
  return 0;
}

}  // namespace pc::media
