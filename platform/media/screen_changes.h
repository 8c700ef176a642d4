// What changed on the machine's screen since a host last showed it, so that
// each host converts and hands on only that: the window, the page and the
// libretro core keep what they showed as a ShownScreen.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/geometry.h"
#include "platform/machine.h"

namespace pc::media {

// What a host showed last: the mode, the colours, and the frame (mode 13h)
// or the text screen with its cursor.
struct ShownScreen {
  bool any = false;  // nothing shown yet
  std::uint8_t mode = 0;
  std::array<std::array<std::uint8_t, 3>, 256> dac{};
  std::array<std::uint8_t, 64000> frame{};
  std::array<TextCell, text_columns * text_rows> text{};
  int cursor_x = 0, cursor_y = 0;
};

enum class ScreenChange {
  none,    // the screen is the one shown
  pixels,  // mode 13h in the same colours: some of the frame's pixels (below)
  whole,   // nothing shown yet, another mode, other colours, or the text screen
};

ScreenChange screen_change(const ShownScreen& shown, const Video& video, std::span<const std::uint8_t, 64000> frame);
// The screen as it stands becomes the one shown.
void remember_screen(ShownScreen& shown, const Video& video, std::span<const std::uint8_t, 64000> frame);

// The frame is compared in tiles of this many pixels; a pass changes a few
// of them (the fighters and the bars), and only those are painted again.
constexpr int change_tile_width = 16;
constexpr int change_tile_height = 8;

// The rectangles of the 320x200 frame, in its pixels, that hold every pixel
// where `now` differs from `shown`: changed tiles, a row of neighbours made
// one rectangle, and rectangles of the same columns in successive tile rows
// joined. Empty when the frames are equal. Reuses `out`.
void frame_changes(std::span<const std::uint8_t, 64000> shown, std::span<const std::uint8_t, 64000> now,
                   std::vector<Rect>& out);

// The smallest rectangle that holds every pixel where `now` differs from
// `shown`; width 0 when the frames are equal.
Rect changed_bounds(std::span<const std::uint8_t, 64000> shown, std::span<const std::uint8_t, 64000> now);

}  // namespace pc::media
