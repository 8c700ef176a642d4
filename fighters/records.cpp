// The fighter records and the fighter globals.
#include "fighters/act.h"

namespace z20 {

std::array<player_type, 2> A{}, B{};
std::uint8_t A_dir = 0, B_dir = 1;
std::int16_t A_x = 0, A_y = 0, B_x = 0, B_y = 0;
std::uint8_t A_pwr = 0, B_pwr = 0;

void reset_fighters() {
  for (player_type& r : A) r = player_type{};
  for (player_type& r : B) r = player_type{};
  A_dir = 0;
  B_dir = 1;
  A_x = A_y = B_x = B_y = 0;
  A_pwr = B_pwr = 0;
  A_uh = B_uh = Atack{};
}

}  // namespace z20
