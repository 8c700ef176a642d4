/*
 * Composes pictures of a built set for viewing. Scenes start from the background, then get both
 * fighters and the power bars; sheets lay out one action per row and one frame per column, with
 * boxes and strike points if asked. Both are drawn into an Image, whose set ignores pixels outside
 * it, and go out through write_png.
 */
#include "assets/gen/preview_sheets.h"

#include <algorithm>
#include <string>

#include "assets/gen/preview.h"

namespace z20::assetgen {

namespace {

// These are plain palette indices, not looked up by ramp name, so a change of the palette's layout
// must be matched here.
constexpr std::uint8_t bar_frame = 210, bar_fill = 177;

void draw_sprite(Image& img, int x, int y, const Sprite& s) {
  for (int j = 0; j < s.h; ++j)
    for (int i = 0; i < s.w; ++i)
      if (const std::uint8_t c = s.at(i, j); c != 0) img.set(x + i, y + j, c);
}

// The game's outline and fill: columns and rows from the smaller corner up
// to, not including, the larger one.
void rect(Image& img, int x, int y, int xx, int yy, std::uint8_t c) {
  for (int i = std::min(x, xx); i < std::max(x, xx); ++i) {
    img.set(i, y, c);
    img.set(i, yy, c);
  }
  for (int j = std::min(y, yy); j < std::max(y, yy); ++j) {
    img.set(x, j, c);
    img.set(xx, j, c);
  }
}
void fill(Image& img, int x, int y, int xx, int yy, std::uint8_t c) {
  for (int i = std::min(x, xx); i < std::max(x, xx); ++i)
    for (int j = std::min(y, yy); j < std::max(y, yy); ++j) img.set(i, j, c);
}

void bars(Image& img, int a_pwr, int b_pwr) {
  rect(img, 6, 6, 107, 17, bar_frame);
  // The left bar grows rightwards and the right one leftwards: 100 fills columns 7 to 106, just
  // inside the frame, and 70 on the right fills columns 244 to 314.
  fill(img, 7, 7, 7 + a_pwr, 17, bar_fill);
  rect(img, 213, 6, 315, 17, bar_frame);
  fill(img, 314 - b_pwr, 7, 315, 17, bar_fill);
}

Image scene(const BuiltSet& set, int a_x, const ActFrame& a, int b_x, const ActFrame& b, int a_y = 90, int b_y = 90) {
  Image img(picture_w, picture_h);
  img.pixels.assign(set.back.begin(), set.back.end());
  // The order decides what covers what: fighter a lies over b, and the bars over both.
  draw_sprite(img, b_x, b_y, b.sprite);
  draw_sprite(img, a_x, a_y, a.sprite);
  bars(img, 100, 70);
  return img;
}

void box(Image& img, int x, int y, const Box& b, std::uint8_t c) {
  // Box corners are inclusive and relative to the sprite's top-left corner, hence <= here, unlike
  // in rect.
  for (int i = b.x1; i <= b.x2; ++i) {
    img.set(x + i, y + b.y1, c);
    img.set(x + i, y + b.y2, c);
  }
  for (int j = b.y1; j <= b.y2; ++j) {
    img.set(x + b.x1, y + j, c);
    img.set(x + b.x2, y + j, c);
  }
}

// Each frame in its cell; facing left, the frames stand at their cells' right
// edges, where the mirror image's body stays.
Image sheet(const BuiltSet& set, const std::vector<Action>& actions, bool boxes, bool facing_left = false) {
  int widest = 0;
  std::size_t most = 0;
  for (const Action& a : actions) {
    most = std::max(most, a.frames.size());
    for (const ActFrame& f : a.frames) widest = std::max(widest, f.sprite.w);
  }
  // All cells share the width of the widest frame plus 2 columns on each side. The height is
  // fixed: sprites start 4 rows down, so one of more than 104 rows would run into the next row of
  // cells.
  const int cell_w = widest + 4, cell_h = 108;
  Image img(cell_w * static_cast<int>(most), cell_h * static_cast<int>(actions.size()), set.palette.ramp("floor").at(6));
  for (std::size_t n = 0; n < actions.size(); ++n) {
    for (std::size_t f = 0; f < actions[n].frames.size(); ++f) {
      const ActFrame& fr = actions[n].frames[f];
      // With a widest frame of 50, a 40-wide sprite facing left moves 10 columns right, so its
      // right edge lines up with the others.
      const int x = static_cast<int>(f) * cell_w + 2 + (facing_left ? widest - fr.sprite.w : 0);
      const int y = static_cast<int>(n) * cell_h + 4;
      draw_sprite(img, x, y, fr.sprite);
      if (boxes) {
        box(img, x, y, fr.body, bar_frame);
        box(img, x, y, fr.legs, set.palette.ramp("glow").lightest());
        if (fr.attack)
          for (int d = -2; d <= 2; ++d) {
            img.set(x + fr.xa + d, y + fr.ya, bar_fill);
            img.set(x + fr.xa, y + fr.ya + d, bar_fill);
          }
      }
    }
  }
  return img;
}

}  // namespace

void write_previews(const BuiltSet& set, const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  // The indices here and below are fixed: the set needs at least six actions, with four frames in
  // facing0[1] and facing1[5]. main calls this before it looks at the problems, so a set that will
  // be refused can still be viewed.
  const ActFrame& a_idle = set.facing0[0].frames[0];
  const ActFrame& b_idle = set.facing1[0].frames[0];
  write_png(dir / "start.png", scene(set, 20, a_idle, 250, b_idle), set.palette, 3);
  write_png(dir / "close.png", scene(set, 110, set.facing0[1].frames[3], 150, b_idle), set.palette, 3);
  write_png(dir / "kick.png", scene(set, 110, a_idle, 150, set.facing1[5].frames[3]), set.palette, 3);
  write_png(dir / "sheet_a.png", sheet(set, set.facing0, true), set.palette, 2);
  write_png(dir / "sheet_b.png", sheet(set, set.facing1, true, true), set.palette, 2);
  write_png(dir / "sheet_plain.png", sheet(set, set.facing0, false), set.palette, 3);
  // A made-up action of two frames puts both idle stances side by side in a one-row sheet.
  write_png(dir / "idle_zoom.png", sheet(set, {Action{{a_idle, b_idle}}}, false), set.palette, 8);
  // Cell width is worked out per call, so an action's own sheet is only as wide as its widest
  // frame needs.
  for (std::size_t n = 0; n < set.facing0.size(); ++n)
    write_png(dir / ("action_" + std::to_string(n) + ".png"), sheet(set, {set.facing0[n]}, true), set.palette, 4);
}

}  // namespace z20::assetgen
