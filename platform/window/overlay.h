// The box overlay in the window: the shapes of pc::Overlay, given in the
// frame's 320x200 coordinates, mapped through the same geometry as the
// picture onto rectangles of window pixels.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/geometry.h"
#include "platform/machine.h"

namespace pc::window {

struct Colour {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Colour&) const = default;
};

// Each side's colours: its first box, its second box, its point.
extern const std::array<std::array<Colour, 3>, 2> overlay_colours;

struct Mark {
  Rect rect;
  Colour colour;
  bool operator==(const Mark&) const = default;
};

// The window pixels that show frame pixels x0..x1-1 by y0..y1-1 of a
// `source`-sized frame painted by nearest neighbour into `picture`; clipped
// to the frame, with no width or height when nothing of it is shown.
Rect cover(Rect picture, Size source, int x0, int y0, int x1, int y1);

// The rectangles that draw `shapes`, in drawing order. A box whose left edge
// lies left of its right edge and whose top edge lies above its bottom edge
// is drawn as its outline one frame pixel wide on the edges themselves (the
// pixels a point must lie strictly within); a shown point as a cross centred
// on its pixel, arms two frame pixels long. Points come last, over the
// boxes; a host's panel after them, over both. What lies outside the frame
// is left out.
std::vector<Mark> overlay_marks(const Overlay& shapes, Rect picture, Size source);

}  // namespace pc::window
