// The one 256-colour palette of the set: named ramps and single colours,
// read from palette.txt.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace z20::assetgen {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
};

struct Ramp {
  int first = 0;  // palette index of the darkest entry
  int count = 0;
  // Entry i, 0 darkest; i is clamped into the ramp.
  std::uint8_t at(int i) const {
    return static_cast<std::uint8_t>(first + (i < 0 ? 0 : i >= count ? count - 1 : i));
  }
  std::uint8_t darkest() const { return at(0); }
  std::uint8_t lightest() const { return at(count - 1); }
};

struct Palette {
  std::array<Rgb, 256> colors{};
  std::map<std::string, Ramp> ramps;

  const Ramp& ramp(const std::string& name) const;
};

// Lines: "ramp NAME FIRST COUNT RRGGBB RRGGBB [...]" spreads the stops evenly
// over COUNT entries from index FIRST; "color INDEX RRGGBB [NAME]" sets one.
Palette read_palette(const std::filesystem::path& path);

}  // namespace z20::assetgen
