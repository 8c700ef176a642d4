// 256-colour PCX pictures of 320x200 for the tools: written by the encoder
// here, read through the game's own decoder (expand_pcx in the toolkit), so
// that a tool shows a picture exactly as the game will.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "tools/error.h"
#include "tools/image.h"

namespace z20::tools {

constexpr int picture_width = 320;
constexpr int picture_height = 200;
constexpr std::size_t picture_pixels = 64000;
constexpr std::size_t pcx_head_bytes = 128;
constexpr std::size_t pcx_tail_bytes = 769;  // the mark 0Ch and 256 colours
constexpr std::uint8_t pcx_palette_mark = 0x0C;

using Colours = std::array<Rgb, 256>;

// A 320x200 picture: pixel (x, y) at y * 320 + x, and its 256 colours with
// 8-bit components as the PCX file stores them.
struct Picture256 {
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(picture_pixels);
  Colours colours{};
  std::vector<std::string> warnings;  // what about the file the game would take as it is
};

// The PCX file: version-5 header for 320x200 at 8 bits in one plane,
// run-length coded rows (runs never cross a row), the mark and the palette.
// A ToolError when `pixels` is not 64000 bytes.
Bytes encode_pcx(std::span<const std::uint8_t> pixels, const Colours& colours);

// Decodes a file with the game's decoder and takes its palette from the last
// 769 bytes, as the game does. Oddities that the game passes over (a header
// that announces something else, a wrong palette mark, picture data that runs
// into the palette or past the end) become warnings. A ToolError naming the
// file when it cannot be read or is too short to hold a palette.
Picture256 read_pcx(const std::filesystem::path& path);

// The colours of an arena file, for the tools that draw sprites.
Colours read_pcx_colours(const std::filesystem::path& path);

}  // namespace z20::tools
