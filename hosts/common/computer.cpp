/*
 * Turns the chosen levels into started players, fighter A's before B's, with one seed for both.
 */
#include "hosts/common/computer.h"

namespace hosts {

std::vector<z20cpu::Player> computer_players(const Computer& c) {
  std::vector<z20cpu::Player> players;
  players.reserve(2);
  for (std::size_t i = 0; i < c.level.size(); ++i) {
    if (!c.level[i]) continue;
    z20cpu::start(players.emplace_back(), i == 0 ? z20cpu::Side::A : z20cpu::Side::B, *c.level[i], c.seed);
  }
  // Equal sizes mean both levels are set; then only A's player presses Space.
  if (players.size() == c.level.size()) players.front().presses_space = true;
  return players;
}

}  // namespace hosts
