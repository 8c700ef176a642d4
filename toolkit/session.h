// Bringing the machine into the game's state and giving it back.
#pragma once

#include <cstdint>

#include "platform/state_io.h"

namespace z20 {

void into_game(std::int16_t mem_size);
void quit_game();

// Puts every toolkit global back to its value at program start.
void reset_toolkit();

// Every toolkit global in a machine state, and back.
void save_toolkit(pc::StateWriter& w);
void load_toolkit(pc::StateReader& r);

}  // namespace z20
