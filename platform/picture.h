// The machine's screen as a picture for the host: the text screen painted in
// its 8x16 cells, and the nearest-neighbour map by which a window or a clip
// scales a source picture to the size it shows it at.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "machine.h"

namespace pc {

// The 16 colours of the text screen, as 8-bit RGB.
extern const std::array<std::array<std::uint8_t, 3>, 16> text_colours;

constexpr int text_canvas_width = text_columns * 8;
constexpr int text_canvas_height = text_rows * 16;

// The text screen as colour numbers 0..15, 640x400, with the cursor's
// underline in the colour of its cell.
void paint_text(const Video& video, std::span<std::uint8_t, text_canvas_width * text_canvas_height> canvas);

// The source pixel under the centre of painted pixel `i` of `painted`.
constexpr int nearest_source(int i, int painted, int source) {
  return static_cast<int>((2 * static_cast<long>(i) + 1) * source / (2 * static_cast<long>(painted)));
}

// A six-bit DAC component as eight bits: (v << 2) | (v >> 4).
constexpr std::uint8_t dac_to_8bit(std::uint8_t v) {
  v &= 63;
  return static_cast<std::uint8_t>((v << 2) | (v >> 4));
}

}  // namespace pc
