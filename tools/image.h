// Pictures in memory and as PNG files: paletted (one palette index per
// pixel) or RGB (three bytes per pixel).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "tools/error.h"

namespace z20::tools {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct Image {
  enum class Kind { paletted, rgb };
  Kind kind = Kind::paletted;
  int width = 0, height = 0;
  Bytes pixels;                        // paletted: width * height indexes; rgb: 3 bytes a pixel
  std::vector<Rgb> palette;            // paletted: 1..256 colours
  std::optional<std::uint8_t> clear;   // paletted, on writing: this index is fully transparent
};

// Reads a PNG. Paletted files of 1, 2, 4 or 8 bits a pixel come back as
// paletted images with one byte a pixel and the file's palette unchanged
// (transparency is not read); every other kind comes back as 8-bit RGB (grey
// widened, 16-bit channels rounded to 8, alpha dropped). A ToolError naming the file when it is no PNG.
Image read_png(const std::filesystem::path& path);

// Writes a paletted image as an 8-bit paletted PNG (with its palette as it is)
// or an RGB image as an 8-bit RGB PNG. The same image gives the same bytes.
void write_png(const std::filesystem::path& path, const Image& image);

}  // namespace z20::tools
