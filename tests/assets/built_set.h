// The set made from the sources in assets/, built once for all the tests of
// this folder.
#pragma once

#include <filesystem>

#include "set.h"

namespace z20_test {

inline const z20::assetgen::BuiltSet& the_set() {
  static const z20::assetgen::BuiltSet set =
      z20::assetgen::build_set(std::filesystem::path(Z20_SOURCE_DIR) / "assets");
  return set;
}

}  // namespace z20_test
