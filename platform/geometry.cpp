/*
 * Sizes and centres the picture; window_size and place both start from unit_size, so the same
 * square_pixels gives both one aspect.
 */
#include "platform/geometry.h"

#include <algorithm>
#include <cmath>

namespace pc {

Size unit_size(Size source, bool square_pixels) {
  if (square_pixels) return source;
  // Adding 2 rounds to nearest: 199 gives 1196 / 5 = 239, not 238.
  return {source.w, (source.h * 6 + 2) / 5};
}

Rect place(Size window, Size source, bool square_pixels) {
  const Size unit = unit_size(source, square_pixels);
  // Keeps zero out of the divisors below; the result is an empty Rect.
  if (window.w <= 0 || window.h <= 0 || unit.w <= 0 || unit.h <= 0) return {};
  int w = 0, h = 0;
  const int n = std::min(window.w / unit.w, window.h / unit.h);
  if (n >= 1) {
    w = unit.w * n;
    h = unit.h * n;
  } else {
    const double s = std::min(static_cast<double>(window.w) / unit.w,
                              static_cast<double>(window.h) / unit.h);
    // 320x240 in 200x200: s = 0.625, so 200x150. The lower bound stops a thin side rounding to 0.
    w = std::clamp(static_cast<int>(std::lround(unit.w * s)), 1, window.w);
    h = std::clamp(static_cast<int>(std::lround(unit.h * s)), 1, window.h);
  }
  return {(window.w - w) / 2, (window.h - h) / 2, w, h};
}

Size window_size(int scale, bool square_pixels, Size desktop) {
  const Size unit = unit_size({320, 200}, square_pixels);
  // For 1920x1080 and unit 320x240: min(1728 / 320, 972 / 240) = 4.
  if (scale <= 0) {
    // Comfortably: leave a tenth of the desktop for the frame and the panels.
    scale = std::max(1, std::min(desktop.w * 9 / 10 / unit.w, desktop.h * 9 / 10 / unit.h));
  }
  return {unit.w * scale, unit.h * scale};
}

}  // namespace pc
