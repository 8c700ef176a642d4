// Pictures of the set for the eye: the arena with both fighters in their idle
// stance and at close range, and a sheet of every frame with its boxes.
#pragma once

#include <filesystem>

#include "assets/gen/set.h"

namespace z20::assetgen {

void write_previews(const BuiltSet& set, const std::filesystem::path& dir);

}  // namespace z20::assetgen
