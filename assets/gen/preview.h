// PNG pictures for looking at the set by eye.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "assets/gen/palette.h"

namespace z20::assetgen {

// An indexed picture, written as a paletted PNG enlarged `scale` times.
struct Image {
  int w = 0, h = 0;
  std::vector<std::uint8_t> pixels;

  Image(int width, int height, std::uint8_t fill = 0)
      : w(width), h(height), pixels(static_cast<std::size_t>(width * height), fill) {}
  void set(int x, int y, std::uint8_t c) {
    if (x >= 0 && y >= 0 && x < w && y < h) pixels[static_cast<std::size_t>(y * w + x)] = c;
  }
  std::uint8_t get(int x, int y) const { return pixels[static_cast<std::size_t>(y * w + x)]; }
};

void write_png(const std::filesystem::path& path, const Image& image, const Palette& palette, int scale);

}  // namespace z20::assetgen
