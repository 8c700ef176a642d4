// The machine's screen as a picture of its own size, for every host that
// shows or stores it: the mode-13h frame through the DAC (320x200), or the
// 80x25 text screen in 8x16 cells (640x400), as 8-bit RGB.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "machine.h"

namespace pc::media {

// The 16 colours of the text screen, as 8-bit RGB.
extern const std::array<std::array<std::uint8_t, 3>, 16> text_colours;

// The text screen as colour numbers 0..15, 640x400, with the cursor's
// underline in the colour of its cell.
void paint_text(const Video& video, std::span<std::uint8_t, 640 * 400> canvas);

constexpr int text_width = 640, text_height = 400;

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // width * height triples, row by row
};

// The screen as it stands: the frame in mode 13h, the text screen otherwise.
// Reuses `out`'s storage.
void screen_picture(Picture& out);

}  // namespace pc::media
