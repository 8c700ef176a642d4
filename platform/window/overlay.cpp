/*
 * Turns overlay shapes in frame pixels into coloured window rectangles. overlay_marks splits the
 * shapes into rectangles, cover clips and scales each one, and first_painted inverts the painter's
 * rounding so that the edges fall where the picture's own pixels change.
 */
#include "platform/window/overlay.h"

#include <algorithm>

namespace pc::window {
namespace {

// The first painted pixel whose nearest source pixel is `c` or beyond: the
// painter shows source pixel floor((2i + 1) * source / (2 * painted)) at
// painted pixel i.
int first_painted(int c, int painted, int source) {
  if (c <= 0) return 0;
  if (c >= source) return painted;
  // Solved for i, the painter's formula gives (2 * c * painted - source) / (2 * source), rounded
  // up. With 320 pixels painted as 640, c = 1 gives 960 / 640, so 2: painted pixels 0 and 1 show
  // source pixel 0.
  const long num = 2L * c * painted - source;
  const long den = 2L * source;
  // Division truncates toward zero, which already rounds a negative quotient up.
  const long i = num >= 0 ? (num + den - 1) / den : -((-num) / den);
  return static_cast<int>(std::clamp<long>(i, 0, painted));
}

}  // namespace

const std::array<std::array<Colour, 3>, 2> overlay_colours = {{
    {{{0x40, 0xFF, 0x40}, {0x40, 0xA0, 0xFF}, {0xFF, 0x40, 0xFF}}},  // green, blue; magenta
    {{{0xFF, 0xFF, 0x40}, {0xFF, 0x90, 0x20}, {0xFF, 0x30, 0x30}}},  // yellow, orange; red
}};

Rect cover(Rect picture, Size source, int x0, int y0, int x1, int y1) {
  x0 = std::clamp(x0, 0, source.w);
  x1 = std::clamp(x1, 0, source.w);
  y0 = std::clamp(y0, 0, source.h);
  y1 = std::clamp(y1, 0, source.h);
  if (x0 >= x1 || y0 >= y1 || source.w <= 0 || source.h <= 0) return {};
  const int left = first_painted(x0, picture.w, source.w), right = first_painted(x1, picture.w, source.w);
  const int top = first_painted(y0, picture.h, source.h), bottom = first_painted(y1, picture.h, source.h);
  // In a shrunken picture a frame pixel may not be shown: with 320 painted as 160, column 0 runs
  // from 0 to 0.
  if (left >= right || top >= bottom) return {};
  return {picture.x + left, picture.y + top, right - left, bottom - top};
}

std::vector<Mark> overlay_marks(const Overlay& shapes, Rect picture, Size source) {
  std::vector<Mark> marks;
  const auto add = [&](Colour colour, int x0, int y0, int x1, int y1) {
    const Rect r = cover(picture, source, x0, y0, x1, y1);
    if (r.w > 0 && r.h > 0) marks.push_back({r, colour});
  };
  for (int side = 0; side < 2; ++side) {
    for (int i = 0; i < 2; ++i) {
      const OverlayBox& b = shapes.boxes[side][i];
      if (b.x1 >= b.x2 || b.y1 >= b.y2) continue;
      const Colour c = overlay_colours[side][i];
      // Box edges are inclusive and cover's ends exclusive, hence the + 1. The sides leave the
      // corners to the top and bottom.
      add(c, b.x1, b.y1, b.x2 + 1, b.y1 + 1);  // top
      add(c, b.x1, b.y2, b.x2 + 1, b.y2 + 1);  // bottom
      add(c, b.x1, b.y1 + 1, b.x1 + 1, b.y2);  // left
      add(c, b.x2, b.y1 + 1, b.x2 + 1, b.y2);  // right
    }
  }
  for (int side = 0; side < 2; ++side) {
    const OverlayPoint& p = shapes.points[side];
    if (!p.shown) continue;
    const Colour c = overlay_colours[side][2];
    add(c, p.x - 2, p.y, p.x + 3, p.y + 1);
    add(c, p.x, p.y - 2, p.x + 1, p.y);
    add(c, p.x, p.y + 1, p.x + 1, p.y + 3);
  }
  for (const OverlayFill& f : shapes.panel) add({f.r, f.g, f.b}, f.x, f.y, f.x + f.w, f.y + f.h);
  return marks;
}

}  // namespace pc::window
