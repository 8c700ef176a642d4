// Frame data of a set: each action played out pass by pass with the
// animation tick's own counting, as the game plays it for one fighter, and
// the facts a player asks of it (startup, active, recovery, movement, the
// chain window, the reach).
//
// Passes are counted from the pass whose controls start the action: pass 0
// draws its frame 0. An action started between ticks (by a key or a hit)
// runs its frame 0 on the counter and repeat count the fighter's record
// already holds, so where that record stood decides frame 0's length and
// whether frame 0 is tested at all; `Start` names that moment.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fighters/act.h"
#include "tools/error.h"

namespace z20::tools {

constexpr int set_actions = 12;

// One action file as the loader takes it: boxes, size table, frame data.
struct LoadedAction {
  std::array<Atack, z20::max_frames> atk{};
  std::array<std::uint16_t, 64> size{};
  int frames = 0;  // size word 63 + 1
  Bytes data;      // the frame blocks back to back
};
// A ToolError (without a file name) when the game would refuse the file.
LoadedAction load_action(std::span<const std::uint8_t> file);

// The record's tick counter and repeat count when the action starts.
struct Start {
  std::uint8_t Rcnt = 1, Rpt = 1;
  friend bool operator==(const Start&, const Start&) = default;
};

// One pass of an action.
struct PassPlayed {
  int frame = 0;
  bool tested = false;  // the attack point is tested in this pass's tick
  int dx = 0, dy = 0;   // the fighter's movement from the start, after this tick's step
};
// The passes until the tick whose frame advance ends the action.
std::vector<PassPlayed> play(const LoadedAction& a, Start s);

// What one action of one facing gives.
struct ActionFacts {
  int action = 0;
  int facing = 0;   // 0: the a-file, 1: the b-file
  Start start;      // the moment the figures are for
  int passes = 0;
  std::optional<int> startup, active;  // null: no attack point is ever tested
  int recovery = 0;
  std::vector<int> tests;              // the passes (from 0) in which an attack point is tested
  std::array<int, 2> passes_range{};
  std::optional<std::array<int, 2>> startup_range;
  int dx = 0, dy = 0;                  // the movement over the action
  std::vector<int> frame_passes;       // passes each frame is shown
  std::vector<int> repeats;            // each frame's repeat count
  std::vector<bool> attack_frames;     // each frame's attack flag is 1
  std::optional<std::array<int, 2>> chain;  // action 1: the passes whose controls start action 3
  std::vector<std::array<int, 2>> reach;    // distances at which a test lands on the standing opponent
  std::string then;                         // what follows the action's end
};

// The set's 24 actions, by facing and number.
using LoadedSet = std::array<std::array<LoadedAction, set_actions>, 2>;
// The set's action files in `dir` ("a0.act" ...); a ToolError naming the file
// that is missing or refused.
LoadedSet load_set(const std::string& dir);

// The moments an action can start at in the game: for an action a key starts
// from the idle action, every tick of every idle frame; for the follow-up,
// every tick of the jab's frame 4; for the hit reaction, every tick of every
// frame of every action; for the knock-down, of the hit reaction; for the
// actions the frame advance starts, their own first tick. The first is the
// moment the figures are given for.
std::vector<Start> start_moments(const LoadedSet& set, int facing, int action);

// Every action of both facings, facing 0 first.
std::vector<ActionFacts> frame_facts(const LoadedSet& set);

// The table, and one JSON object per line.
std::string frames_table(const std::vector<ActionFacts>& facts);
std::string frames_json(const std::vector<ActionFacts>& facts);

}  // namespace z20::tools
