// The computer's part in a run, as a host offers it: the level at which it
// plays each fighter (none: a person plays it) and the seed of its choices.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "players/cpu.h"

namespace hosts {

struct Computer {
  std::array<std::optional<int>, 2> level{};  // fighter A's and fighter B's
  std::uint64_t seed = 0;
};

// The computer's players of that choice, from their beginning: each fighter
// it plays, at its level; when it plays both, it also starts the match.
std::vector<z20cpu::Player> computer_players(const Computer& c);

}  // namespace hosts
