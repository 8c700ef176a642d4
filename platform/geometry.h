// Where the picture goes in the window: sharp scaling by whole multiples,
// with the 4:3 aspect of the monitors the demo was made for (pixels 1.2 times
// taller than wide) unless square pixels are asked for.
#pragma once

namespace pc {

struct Size {
  int w = 0, h = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
};

// The picture's size at scale 1: the source, or the source with its height
// times 1.2.
Size unit_size(Size source, bool square_pixels);

// The destination of a `source` picture in a window: the largest whole
// multiple of its unit size that fits, centred; when not even one fits, the
// largest size of the same aspect that fits.
Rect place(Size window, Size source, bool square_pixels);

// The window for `scale` times the unit size of the 320x200 frame; scale 0
// picks the largest that fits comfortably in `desktop` (the usable area),
// at least 1.
Size window_size(int scale, bool square_pixels, Size desktop);

}  // namespace pc
