/*
 * Turns the meter into a list of coloured rectangles, text included, and leaves the drawing to the
 * host. meter_panel starts a fresh Painter on each call and everything goes through its fill,
 * glyphs as short runs of pixels. Nothing is kept between calls, so the panel shows whatever the
 * Meter holds at that moment. Fighter A's texts run from the left edge; fighter B's end at the
 * right edge, so their widths are worked out first.
 */
#include "hosts/training/panel.h"

#include <string>

namespace z20train {

namespace {

struct Rgb {
  std::uint8_t r, g, b;
};

constexpr Rgb white{0xFF, 0xFF, 0xFF}, grey{0xA0, 0xA0, 0xA0}, yellow{0xFF, 0xE0, 0x40}, green{0x40, 0xE0, 0x40},
              red{0xFF, 0x50, 0x50}, backing{0x10, 0x10, 0x10};

Rgb cell_colour(Cell c) {
  switch (c) {
    case Cell::free: return {0x48, 0x48, 0x48};
    case Cell::walking: return {0x70, 0xB0, 0xFF};
    case Cell::startup: return {0x30, 0xC0, 0x50};
    case Cell::active: return {0xFF, 0x30, 0x30};
    case Cell::recovery: return {0x30, 0x60, 0xFF};
    case Cell::hit: return {0xFF, 0xE0, 0x30};
    case Cell::knock_down: return {0xFF, 0x90, 0x20};
    case Cell::guard: return {0xB0, 0x50, 0xFF};
    case Cell::none: break;
  }
  return backing;
}

struct Painter {
  std::vector<pc::OverlayFill> out;
  void fill(int x, int y, int w, int h, Rgb c) { out.push_back({x, y, w, h, c.r, c.g, c.b}); }
  // Text in the console's 8x8 glyphs, on a dark backing; returns the x after it.
  int text(int x, int y, const std::string& s, Rgb c) {
    fill(x - 1, y - 1, static_cast<int>(s.size()) * 8 + 2, 10, backing);
    for (const char ch : s) {
      const auto g = pc::glyph8(static_cast<std::uint8_t>(ch));
      for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8;) {
          if (!(g[static_cast<std::size_t>(row)] & (0x80 >> col))) {
            ++col;
            continue;
          }
          // Neighbouring pixels of a row become one rectangle: a row of 0x66 gives two, each 2
          // wide, at x + 1 and x + 5. Both branches move col on, as the loop header does not.
          const int from = col;
          while (col < 8 && (g[static_cast<std::size_t>(row)] & (0x80 >> col))) ++col;
          fill(x + from, y + row, col - from, 1, c);
        }
      x += 8;
    }
    return x;
  }
};

std::string signed_text(int v) { return (v > 0 ? "+" : "") + std::to_string(v); }

// The fighter's last three presses, oldest first: "F118"; those still held bright.
void presses(Painter& p, const SideMeter& s, int side) {
  std::vector<std::pair<std::string, bool>> words;
  const std::uint64_t from = s.press_count > 3 ? s.press_count - 3 : 0;
  for (std::uint64_t n = from; n < s.press_count; ++n) {
    const Press& pr = s.presses[n % presses_kept];
    // Only the last three digits of the pass are shown, so a press of F at pass 1118 reads F118.
    words.emplace_back(std::string(key_name(side, pr.role)) + std::to_string(pr.pass % 1000),
                       (s.held >> pr.role) & 1u);
  }
  int width = 0;
  for (const auto& w : words) width += static_cast<int>(w.first.size()) * 8 + 8;
  // The width counts a gap after the last word too; adding 8 back makes B's row end at 316. A
  // single 4-letter word is 40 wide and starts at 284.
  int x = side == 0 ? 4 : 316 - width + 8;
  for (const auto& [word, held] : words) x = p.text(x, panel_top + 1, word, held ? yellow : grey) + 8;
}

}  // namespace

std::vector<pc::OverlayFill> meter_panel(const Meter& m) {
  Painter p;
  if (m.first == 0) return p.out;
  for (int side = 0; side < 2; ++side) {
    presses(p, m.side[static_cast<std::size_t>(side)], side);
    // m.last is told from A's side, so B's view turns the sign: with a at 5, A shows a green +5
    // and B a red -5.
    const int view = m.last ? (side == 0 ? m.last->a : -m.last->a) : 0;
    const Rgb c = view > 0 ? green : view < 0 ? red : white;
    const std::string power = std::to_string(m.power[static_cast<std::size_t>(side)]);
    if (side == 0) {
      const int x = p.text(4, panel_top + 11, power, white) + 8;
      if (m.last) p.text(x, panel_top + 11, signed_text(view), c);
    } else {
      const int x = 316 - static_cast<int>(power.size()) * 8;
      p.text(x, panel_top + 11, power, white);
      if (m.last) {
        const std::string t = signed_text(view);
        p.text(x - 8 - static_cast<int>(t.size()) * 8, panel_top + 11, t, c);
      }
    }
  }
  const std::string d = "d " + std::to_string(m.distance);
  p.text(160 - static_cast<int>(d.size()) * 4, panel_top + 11, d, white);
  const int left = 160 - panel_cells * cell_width / 2;
  for (int side = 0; side < 2; ++side) {
    const int y = panel_top + 22 + side * 9;
    p.fill(left - 1, y - 1, panel_cells * cell_width + 1, 8, backing);
    for (int i = 0; i < panel_cells; ++i) {
      const std::uint64_t back = static_cast<std::uint64_t>(panel_cells - 1 - i);
      // Early on there are fewer passes than columns; these are skipped before the unsigned
      // subtraction can wrap.
      if (back > m.pass) continue;
      const Cell c = cell_at(m, side, m.pass - back);
      if (c != Cell::none) p.fill(left + i * cell_width, y, cell_width - 1, 6, cell_colour(c));
    }
  }
  return p.out;
}

}  // namespace z20train
