// The arena behind the fighters: a temple courtyard at sunset, drawn from the
// measures in arena.txt in the set's palette.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "assets/gen/palette.h"
#include "assets/gen/pcxfile.h"

namespace z20::assetgen {

struct ArenaLayout {
  std::map<std::string, double> m;
  double operator[](const std::string& key) const;
};

ArenaLayout read_arena(const std::filesystem::path& path);
Picture render_arena(const ArenaLayout& layout, const Palette& palette);

}  // namespace z20::assetgen
