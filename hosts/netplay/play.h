// A match over the network: this machine plays one fighter, the other
// machine the other, each running its own emulated PC at the game's pace
// with rollback (session.h) over the connection (link.h).
#pragma once

#include <cstdint>
#include <string>

#include "machine.h"
#include "settings.h"

namespace netplay {

// Runs the whole session on the booted machine: the program to its first
// state, the connection and its checks, the match, the end on both sides.
// `window` (may be null: headless) shows the screen and gives the keys.
// Returns the exit status.
int play(const Settings& settings, Outputs& outputs, pc::Backend* window);

// The pass probe's line of the tick now running, and the console's text,
// held until the tick is confirmed.
void hold_line(std::string line);
void hold_text(std::string text, bool is_error);
// A session is under way (the pass probe's lines go to hold_line).
bool active();

// Parses --host's "[ADDR:]PORT" or --join's "HOST:PORT"; false with `why`.
bool parse_endpoint(const std::string& text, bool port_only_allowed, std::string& host, std::uint16_t& port,
                    std::string& why);

}  // namespace netplay
