// The machine's screen as a picture of its own size, for every host that
// shows or stores it: the mode-13h frame through the DAC (320x200), or the
// 80x25 text screen in 8x16 cells (640x400), as 8-bit RGB.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/machine.h"

namespace pc::media {

// The 16 colours of the text screen, as 8-bit RGB.
extern const std::array<std::array<std::uint8_t, 3>, 16> text_colours;

// The text screen as colour numbers 0..15, 640x400, with the cursor's
// underline in the colour of its cell.
void paint_text(const Video& video, std::span<std::uint8_t, 640 * 400> canvas);

constexpr int text_width = text_columns * 8, text_height = text_rows * 16;
constexpr int text_canvas_width = text_width, text_canvas_height = text_height;

// The source pixel under the centre of painted pixel `i` of `painted`.
constexpr int nearest_source(int i, int painted, int source) {
  return static_cast<int>((2 * static_cast<long>(i) + 1) * source / (2 * static_cast<long>(painted)));
}


struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // width * height triples, row by row
};

// The screen as it stands: the frame in mode 13h, the text screen otherwise.
// Reuses `out`'s storage.
void screen_picture(Picture& out);

}  // namespace pc::media
