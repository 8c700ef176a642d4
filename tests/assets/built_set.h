// The set made from the sources in assets/, built once for all the tests of
// this folder.
#pragma once

#include <filesystem>

#include "assets/gen/set.h"
#include "tests/assets/act_reader.h"

namespace z20_test {

inline const z20::assetgen::BuiltSet& the_set() {
  static const z20::assetgen::BuiltSet set =
      z20::assetgen::build_set(std::filesystem::path(Z20_SOURCE_DIR) / "assets");
  return set;
}

// The frames of the set's action file `name` ("a1", "b01"), as the game reads them.
inline std::vector<ReadFrame> act(const std::string& name) {
  return read_act(the_set().files.at(name + ".act"));
}

}  // namespace z20_test
