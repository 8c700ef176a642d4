// The twelve actions as moves.txt describes them: named poses, and per
// action its frames with repeat counts, steps, strikes and poses.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "assets/gen/actfile.h"
#include "assets/gen/figure.h"

namespace z20::assetgen {

struct MoveFrame {
  int repeat = 1;
  std::array<Step, pairs_per_frame> steps{};
  Striker strike = Striker::none;
  Pose pose;
  std::string where;  // file and line, for messages
};

struct Move {
  int number = 0;
  std::string stem;  // file name without the facing letter and extension: "0", "41", ...
  std::string name;
  std::vector<MoveFrame> frames;
};

std::vector<Move> read_moves(const std::filesystem::path& path);

// The facing-0 action of a move: every frame's pose drawn. A frame whose
// figure leaves its canvas is still drawn, with the reason in `problems`.
Action make_action(const Move& move, const Build& build, const Palette& palette, std::vector<std::string>& problems);

}  // namespace z20::assetgen
