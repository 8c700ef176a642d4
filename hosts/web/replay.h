// A replay in the page: a match's key record played from power-on, its
// keys fed a tick at a time; a state kept every so many ticks, so that a
// seek anywhere loads the one before and runs the rest; and the match taken
// over at a tick, each fighter by the viewer's keys or the computer, the
// record's keys playing on for a fighter not taken.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hosts/common/computer.h"
#include "hosts/common/keys.h"
#include "platform/host.h"

namespace web_replay {

// Ticks between the states kept for seeking.
constexpr std::uint64_t keep_every = 128;

// What the page's host (main.cpp) does for the replay: loads a state as its
// own loads do (the computer's players started again there), starts the
// computer's players afresh, and holds the trace (line n - 1 of pass n) and
// the key record of the run.
void load_state(const pc::State& s);
void restart_players();
std::vector<std::string>& trace();
std::vector<hosts::KeyEvent>& keys();

// What the host asks of the replay at its moments.
void stop();                 // a new start ends the replay
void feed();                 // before a tick: the record's keys of that tick
void kept();                 // after a tick: its trace lines and, when due, its state kept
// The viewer's keys on their way to the machine: none while the replay is
// watched; after a take-over only those of the fighters the viewer took
// (and Space, Esc, the others).
void filter(std::vector<std::uint8_t>& keys);
// The computer's part in a replay (none while it is watched, the take-over's
// after it); nothing outside a replay.
std::optional<hosts::Computer> computer();

}  // namespace web_replay
