// Drawing the contact sheet.
#include "tools/sheet.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/machine.h"

namespace z20::tools {

namespace {

// Draws the frames of an action file as a grid of labelled cells in one RGB image. contact_sheet
// first measures a box around the sprites, boxes and attack points of the frames, then draws each
// frame into a Canvas at single size and enlarges the result at the end. Because one common box
// sets the cell size, the origin sits at the same place in each cell and frames can be compared
// directly. fallback_colours makes a palette without needing a picture file.
constexpr int margin_px = 6;
constexpr int label_px = 10;
constexpr int glyph_px = 8;
constexpr int max_sheet_width_px = 1280;
constexpr Rgb ground{40, 40, 48};
constexpr Rgb check_dark{72, 72, 80};
constexpr Rgb check_light{88, 88, 96};
constexpr Rgb label_colour{220, 220, 220};
constexpr Rgb cell_line{24, 24, 28};

// Pixels outside the canvas are dropped, so the drawing functions need no clipping of their own.
// px must have w * h entries before the first put.
struct Canvas {
  int w, h;
  std::vector<Rgb> px;
  void put(int x, int y, Rgb c) {
    if (x >= 0 && y >= 0 && x < w && y < h) px[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] = c;
  }
};

// The highest bit of a glyph row is its leftmost pixel. Only set bits are drawn, so the background
// shows through.
void text(Canvas& cv, int x, int y, const std::string& s, Rgb c) {
  for (const char ch : s) {
    const auto g = pc::glyph8(static_cast<std::uint8_t>(ch));
    for (int r = 0; r < glyph_px; ++r)
      for (int b = 0; b < glyph_px; ++b)
        if (g[static_cast<std::size_t>(r)] & (0x80 >> b)) cv.put(x + b, y + r, c);
    x += glyph_px;
  }
}

// The edges may come in either order, left greater than right for example, so the loops run from
// the smaller to the larger. Both ends are included.
void outline(Canvas& cv, int ox, int oy, const Edges& e, Rgb c) {
  const int l = std::min(e.left, e.right), r = std::max(e.left, e.right);
  const int t = std::min(e.top, e.bottom), b = std::max(e.top, e.bottom);
  for (int x = l; x <= r; ++x) cv.put(ox + x, oy + e.top, c), cv.put(ox + x, oy + e.bottom, c);
  for (int y = t; y <= b; ++y) cv.put(ox + e.left, oy + y, c), cv.put(ox + e.right, oy + y, c);
}

// A box with all four edges at zero counts as absent and is neither measured nor drawn.
bool empty_box(const Edges& e) { return e == Edges{}; }

// Starts at the point 0, 0 and only grows, so the origin is inside whatever is added.
struct Bounds {
  int left = 0, top = 0, right = 0, bottom = 0;  // inclusive
  void take(int x, int y) {
    left = std::min(left, x), right = std::max(right, x);
    top = std::min(top, y), bottom = std::max(bottom, y);
  }
};

}  // namespace

Colours fallback_colours() {
  Colours c{};
  for (int k = 0; k < 16; ++k) {
    // 17 spreads 16 steps over the full range, from 0 to 15 * 17 = 255.
    const auto v = static_cast<std::uint8_t>(k * 17);
    c[static_cast<std::size_t>(k)] = {v, v, v};
  }
  for (int k = 16; k < 256; ++k) {
    // Hue steps of a golden angle, three levels of brightness.
    const double hue = std::fmod((k - 16) * 137.50776, 360.0) / 60.0;
    // Cycles through 0.55, 0.75 and 0.95, so neighbouring indexes differ in brightness as well as
    // in hue.
    const double level = 0.55 + 0.2 * ((k - 16) % 3);
    // The weaker component, rising and falling between 0 and 1 as the hue passes through its six
    // sectors. For k = 17 the hue is about 2.29 and x about 0.29. Sector 2 with level 0.75 then
    // gives the colour 0, 191, 56.
    const double x = 1.0 - std::fabs(std::fmod(hue, 2.0) - 1.0);
    double r = 0, g = 0, b = 0;
    switch (static_cast<int>(hue)) {
      case 0: r = 1, g = x; break;
      case 1: r = x, g = 1; break;
      case 2: g = 1, b = x; break;
      case 3: g = x, b = 1; break;
      case 4: r = x, b = 1; break;
      default: r = 1, b = x; break;
    }
    const auto u = [&](double v) { return static_cast<std::uint8_t>(std::lround(255.0 * level * v)); };
    c[static_cast<std::size_t>(k)] = {u(r), u(g), u(b)};
  }
  return c;
}

Image contact_sheet(const ActionFile& act, const Colours& colours, int scale) {
  scale = std::clamp(scale, 1, 8);
  Bounds bounds;
  for (std::size_t f = 0; f < act.frames.size(); ++f) {
    const Frame& fr = act.frames[f];
    if (!fr.raw && fr.sprite.width && fr.sprite.height) bounds.take(fr.sprite.width - 1, fr.sprite.height - 1);
    // Frames from this index on have no box record to use, so only their sprite counts. The
    // drawing loop below makes the same test.
    if (f >= box_records) continue;
    for (const int which : {1, 2}) {
      const Edges e = box_edges(fr.box, which);
      if (empty_box(e)) continue;
      bounds.take(e.left, e.top);
      bounds.take(e.right, e.bottom);
    }
    if (is_attack(fr.box)) {
      // The attack point is drawn as a cross reaching two pixels each way, so all of it must fit.
      bounds.take(fr.box.xa - 2, fr.box.ya - 2);
      bounds.take(fr.box.xa + 2, fr.box.ya + 2);
    }
  }
  // At least one cell, so that a file without frames still gives an image and the clamp below has
  // a valid range.
  const int n = std::max<int>(1, static_cast<int>(act.frames.size()));
  // Room for the longest label, "19 x255 HIT".
  const int cell_w = std::max(bounds.right - bounds.left + 1 + 2 * margin_px, 12 * glyph_px);
  const int cell_h = bounds.bottom - bounds.top + 1 + 2 * margin_px + label_px;
  // At least one column, even if a single cell is wider than the limit. Cells of 96 pixels at
  // scale 2 give 1280 / 192 = 6 columns, and 20 frames then need 4 rows.
  const int columns = std::clamp(max_sheet_width_px / (cell_w * scale), 1, n);
  const int rows = (n + columns - 1) / columns;
  Canvas cv{cell_w * columns, cell_h * rows, {}};
  cv.px.assign(static_cast<std::size_t>(cv.w) * static_cast<std::size_t>(cv.h), ground);

  for (std::size_t f = 0; f < act.frames.size(); ++f) {
    const Frame& fr = act.frames[f];
    const int cx = static_cast<int>(f) % columns * cell_w, cy = static_cast<int>(f) / columns * cell_h;
    // The fighter's position inside the cell.
    const int ox = cx + margin_px - bounds.left, oy = cy + label_px + margin_px - bounds.top;
    std::string label = std::to_string(f);
    if (!fr.raw) label += " x" + std::to_string(fr.repeat);
    if (fr.raw) label += " raw";
    text(cv, cx + 2, cy + 1, label, label_colour);
    if (f < box_records && is_attack(fr.box))
      text(cv, cx + 2 + static_cast<int>(label.size() + 1) * glyph_px, cy + 1, "HIT", sheet_point_colour);
    // Only the bottom and right edges are drawn, since the neighbouring cells supply the other
    // two.
    for (int x = cx; x < cx + cell_w; ++x) cv.put(x, cy + cell_h - 1, cell_line);
    for (int y = cy; y < cy + cell_h; ++y) cv.put(cx + cell_w - 1, y, cell_line);
    if (!fr.raw) {
      const Sprite& sp = fr.sprite;
      for (int y = 0; y < sp.height; ++y)
        for (int x = 0; x < sp.width; ++x) {
          const std::uint8_t p = sp.pixels[static_cast<std::size_t>(y) * sp.width + static_cast<std::size_t>(x)];
          // Squares of 4 by 4 pixels counted from the sprite's corner. They show where the sprite
          // has colour index 0, which is treated as transparent.
          const Rgb check = ((x / 4 + y / 4) % 2) ? check_light : check_dark;
          cv.put(ox + x, oy + y, p ? colours[p] : check);
        }
    }
    if (f < box_records) {
      // Drawn after the sprite, so that the outlines and the attack cross lie on top of it.
      const Edges b1 = box_edges(fr.box, 1), b2 = box_edges(fr.box, 2);
      if (!empty_box(b1)) outline(cv, ox, oy, b1, sheet_box1_colour);
      if (!empty_box(b2)) outline(cv, ox, oy, b2, sheet_box2_colour);
      if (is_attack(fr.box)) {
        const int px = ox + fr.box.xa, py = oy + fr.box.ya;
        for (int d = -2; d <= 2; ++d) cv.put(px + d, py, sheet_point_colour), cv.put(px, py + d, sheet_point_colour);
      }
    }
    // Drawn last, so that nothing covers it. The marks to the left and above stay inside the cell
    // because of the margin.
    cv.put(ox, oy, sheet_origin_colour);
    cv.put(ox - 1, oy, sheet_origin_colour);
    cv.put(ox, oy - 1, sheet_origin_colour);
  }

  Image img;
  img.kind = Image::Kind::rgb;
  img.width = cv.w * scale;
  img.height = cv.h * scale;
  img.pixels.resize(static_cast<std::size_t>(img.width) * static_cast<std::size_t>(img.height) * 3);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      // Dividing by the scale repeats each canvas pixel as a square: at scale 2, output columns 0
      // and 1 both take canvas column 0.
      const Rgb c = cv.px[static_cast<std::size_t>(y / scale) * static_cast<std::size_t>(cv.w) + static_cast<std::size_t>(x / scale)];
      const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(img.width) + static_cast<std::size_t>(x)) * 3;
      img.pixels[at] = c.r, img.pixels[at + 1] = c.g, img.pixels[at + 2] = c.b;
    }
  return img;
}

}  // namespace z20::tools
