// The whole bundled set, made from the readable sources in one folder:
// palette.txt, fighter.txt, moves.txt and arena.txt.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "assets/gen/actfile.h"
#include "assets/gen/bytes.h"
#include "assets/gen/moves.h"
#include "assets/gen/palette.h"
#include "assets/gen/pcxfile.h"

namespace z20::assetgen {

struct BuiltSet {
  Palette palette;
  Picture back{};
  std::vector<Move> moves;      // in action order 0..11
  std::vector<Action> facing0;  // by action number
  std::vector<Action> facing1;
  std::map<std::string, Bytes> files;  // "back.pcx" and the 24 action files
  std::vector<std::string> problems;   // why the set is not fit to ship; empty when it is
};

// The 24 file names of action n: facing 0 ("a41.act") and facing 1.
std::string act_file_name(const Move& move, int facing);

BuiltSet build_set(const std::filesystem::path& sources);

// Writes every file of the set into `dir`; refuses a set with problems.
void write_set(const BuiltSet& set, const std::filesystem::path& dir);

}  // namespace z20::assetgen
