// What the core tests check more than once: a fresh work folder, and the
// core's frames against the headless command's shots.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace retro_test {

inline std::filesystem::path work(const std::string& name) {
  const std::filesystem::path p = std::filesystem::path(Z20_WORK) / name;
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p;
}

// The core's frame after each run against `z20 --headless --shot` of the
// same keys at the same tick, pixel for pixel.
inline void expect_frames_equal(const std::vector<std::vector<std::uint32_t>>& core,
                         const std::vector<std::vector<std::uint32_t>>& shots, const std::vector<int>& ticks) {
  ASSERT_EQ(shots.size(), ticks.size()) << "the headless command did not make its shots";
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    ASSERT_EQ(shots[i].size(), 64000u) << "tick " << ticks[i];
    ASSERT_EQ(core[i].size(), 64000u) << "tick " << ticks[i];
    std::size_t differ = 0;
    for (std::size_t p = 0; p < 64000; ++p) differ += core[i][p] != shots[i][p];
    EXPECT_EQ(differ, 0u) << "pixels differ at tick " << ticks[i];
  }
}

}  // namespace retro_test
