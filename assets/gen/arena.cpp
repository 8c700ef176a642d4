/*
 * Paints the background picture in layers, from the sky forward to the lanterns, each drawn over
 * what is already there. read_arena loads named measures, and render_arena hands them with the
 * palette to the drawing helpers, which write through a Canvas onto one shared Picture. Brightness
 * is often worked out as a position from 0 to 1 and turned into a palette index by dithered.
 * Texture comes from a seeded hash, not a random generator, so the same measures and palette give
 * the same picture.
 */
#include "assets/gen/arena.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "assets/gen/detmath.h"
#include "assets/gen/text.h"

namespace z20::assetgen {

// A missing measure stops the build with its name; std::map's own operator[] would quietly insert
// 0 and is not available on a const map.
double ArenaLayout::operator[](const std::string& key) const {
  const auto it = m.find(key);
  if (it == m.end()) throw SourceError("arena.txt: the measure '" + key + "' is missing");
  return it->second;
}

ArenaLayout read_arena(const std::filesystem::path& path) {
  ArenaLayout a;
  for (const Line& line : read_lines(path)) {
    line.expect_size(2);
    // emplace leaves an existing entry alone and reports false, which is how a repeated key is
    // caught.
    if (!a.m.emplace(line.key(), line.num(1)).second) line.fail("'" + line.key() + "' given twice");
  }
  return a;
}

namespace {

// Thresholds of a 4x4 ordered dither: the values 0 to 15 once each, spread so that neighbouring
// pixels round differently.
constexpr std::array<int, 16> bayer{0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};

// Relies on unsigned arithmetic wrapping around, so the result is the same on every platform.
std::uint32_t hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
  std::uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return h;
}

// Smooth noise along x in 0..1, from hashed lattice points.
double noise1(double x, std::uint32_t seed) {
  const int i = floor_int(x);
  const double f = x - i;
  // The low 16 bits over 65535 give a lattice value from 0 to 1, both ends included.
  const double a = (hash(static_cast<std::uint32_t>(i), 0, seed) & 0xFFFF) / 65535.0;
  const double b = (hash(static_cast<std::uint32_t>(i + 1), 0, seed) & 0xFFFF) / 65535.0;
  // This weight has zero slope at f = 0 and f = 1, so the curve passes through lattice points
  // without a kink.
  const double s = f * f * (3 - 2 * f);
  return a + (b - a) * s;
}

// Sums four layers of noise, each with half the height and half the spacing of the last. Dividing
// by the summed heights, 1.875, brings the result back to 0..1.
double ridge(double x, double scale, std::uint32_t seed) {
  double v = 0, amp = 1, total = 0;
  for (int o = 0; o < 4; ++o) {
    v += amp * noise1(x / scale, seed + static_cast<std::uint32_t>(o));
    total += amp;
    amp *= 0.5;
    scale *= 0.5;
  }
  return v / total;
}

struct Canvas {
  Picture& px;
  // Pixels outside the picture are dropped, so shapes may hang over an edge; get has no such check
  // and needs coordinates inside.
  void set(int x, int y, std::uint8_t c) {
    if (x >= 0 && y >= 0 && x < picture_w && y < picture_h) px[static_cast<std::size_t>(y * picture_w + x)] = c;
  }
  std::uint8_t get(int x, int y) const { return px[static_cast<std::size_t>(y * picture_w + x)]; }
};

// A ramp entry for a position 0..1, dithered by the pixel's place.
std::uint8_t dithered(const Ramp& r, double t, int x, int y) {
  // With 8 entries and t = 0.5 the position is 3.5, so thresholds of 8/16 and up give entry 4 and
  // the rest entry 3, half the pixels each. The threshold stays below 1, so t = 1 still ends on
  // the last entry.
  const double v = std::clamp(t, 0.0, 1.0) * (r.count - 1) + bayer[static_cast<std::size_t>((y & 3) * 4 + (x & 3))] / 16.0;
  return r.at(floor_int(v));
}

void fill_rect(Canvas& c, int x0, int y0, int x1, int y1, std::uint8_t color) {
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) c.set(x, y, color);
}

void sky(Canvas& c, const ArenaLayout& L, const Palette& P) {
  const Ramp sky = P.ramp("sky"), sun = P.ramp("sun");
  const double horizon = L["horizon"], sx = L["sun_x"], sy = L["sun_y"], sr = L["sun_r"], glow = L["glow_r"];
  for (int y = 0; y < picture_h; ++y) {
    for (int x = 0; x < picture_w; ++x) {
      // Distances are measured from pixel centres. Stretching dy by 1.15 makes the sun and its
      // glow slightly flatter than a circle.
      const double dx = x + 0.5 - sx, dy = (y + 0.5 - sy) * 1.15;
      const double d = std::sqrt(dx * dx + dy * dy);
      const double h = std::clamp(y / horizon, 0.0, 1.0);
      // This is h to the power 1.5, built from sqrt: a quarter of the way down to the horizon
      // gives 0.125.
      double t = h * std::sqrt(h);
      // The glow fades with the square of the distance left to its rim: half way out, a quarter of
      // it remains, and at the rim it reaches 0 without a visible edge.
      if (d < glow) t += L["glow"] * (1 - d / glow) * (1 - d / glow);
      c.set(x, y, dithered(sky, t, x, y));
      if (d < sr) {
        // The sun, banded by thin clouds.
        const bool cloud = (y == static_cast<int>(sy + sr * 0.35)) || (y == static_cast<int>(sy + sr * 0.6)) ||
                           (y == static_cast<int>(sy + sr * 0.6) + 1) || (y == static_cast<int>(sy - sr * 0.1));
        if (!cloud) c.set(x, y, dithered(sun, 1.0 - (y + 0.5 - (sy - sr)) / (2 * sr) * 0.8 - d / sr * 0.25, x, y));
      }
    }
  }
  // About 6 pixels in 1000 become stars. They go in before the mountains and the temple, which
  // then cover those behind them.
  const std::uint8_t star = P.ramp("star").lightest();
  for (int y = 0; y < static_cast<int>(L["stars_to"]); ++y)
    for (int x = 0; x < picture_w; ++x)
      if (hash(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), 7) % 1000 < 6) c.set(x, y, star);
}

void mountains(Canvas& c, const Palette& P, const std::string& ramp, double base, double amp, double scale,
               std::uint32_t seed, int bottom, double sun_x) {
  const Ramp r = P.ramp(ramp);
  for (int x = 0; x < picture_w; ++x) {
    const double top = base - amp * ridge(x + 0.5, scale, seed);
    // The rise of the ridge over two columns. Left of the sun a negative value, ground falling to
    // the right, faces it; right of the sun the sign turns round.
    const double slope = amp * (ridge(x + 1.5, scale, seed) - ridge(x - 0.5, scale, seed));
    // Slopes that face the sun catch a rim of light.
    const bool lit = (x < sun_x) ? slope < -0.3 : slope > 0.3;
    for (int y = static_cast<int>(top); y <= bottom; ++y) {
      // Lighter near the ridge, darker into the haze below.
      const double height = 1.0 - (y - top) / std::max(1.0, bottom - top);
      // A rim pixel at the very top asks for 1.1, which dithered clamps to 1; an unlit one there
      // gets 0.74.
      const bool rim = lit && y - top < 2.0;
      c.set(x, y, dithered(r, rim ? 0.45 + 0.65 * height : 0.35 + 0.39 * height, x, y));
    }
  }
}

void pine(Canvas& c, const Palette& P, int cx, int base, int height, std::uint32_t seed) {
  const Ramp r = P.ramp("pine");
  fill_rect(c, cx - 1, base - height / 3, cx + 1, base, r.at(0));
  for (int y = base - height; y <= base - height / 4; ++y) {
    // Rows stop a quarter of the height above the base, leaving the trunk bare, so t ends near
    // 0.75 and the tree has four tiers. Each tier widens by about 6 on either side and the next
    // starts 3 wider than the last began, which gives the stepped outline.
    const double t = (y - (base - height)) / static_cast<double>(height);
    const int tier = static_cast<int>(t * 5.0);
    const double within = t * 5.0 - tier;
    const int half = static_cast<int>(3 + tier * 3 + within * 6);
    for (int x = cx - half; x <= cx + half; ++x) {
      const bool ragged = hash(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), seed) % 5 == 0;
      // Gaps are limited to the outer two columns on each side, so the body of the tree stays
      // solid.
      if (ragged && std::abs(x - cx) > half - 2) continue;
      c.set(x, y, r.at(x > cx + half - 2 - static_cast<int>(within * 2) ? 2 : (within < 0.2 ? 1 : 0)));
    }
  }
}

// A curved roof: eaves from x0 to x1 at row y (the tips curling up), ridge at row top.
void roof(Canvas& c, const Palette& P, int x0, int x1, int top, int y, int ridge_inset) {
  const Ramp r = P.ramp("roof");
  const double mid = 0.5 * (x0 + x1), half = 0.5 * (x1 - x0);
  for (int x = x0; x <= x1; ++x) {
    const double u = std::abs(x - mid) / half;  // 0 in the middle, 1 at the tips
    const int lower = y - static_cast<int>(u * u * u * u * u * u * 5.0);
    // Flat along the ridge, sloping down to the eaves beyond it.
    const double beyond = std::abs(x - mid) - (half - ridge_inset);
    const int upper = beyond <= 0 ? top : top + static_cast<int>(beyond * 0.9);
    for (int yy = upper; yy <= lower; ++yy) {
      // Every third column is one level darker, which reads as rows of tiles.
      int level = 2 + ((x % 3) == 0 ? -1 : 0);
      if (yy == upper) level = 6;            // the sun's rim on the ridge
      else if (yy >= lower - 1) level = 0;   // the eave's edge in shadow
      c.set(x, yy, r.at(level));
    }
  }
}

void temple(Canvas& c, const ArenaLayout& L, const Palette& P) {
  const Ramp wood = P.ramp("lacquer"), glow = P.ramp("glow"), stone = P.ramp("stone");
  const int cx = static_cast<int>(L["temple_x"]), base = static_cast<int>(L["temple_base"]);
  // Terrace.
  fill_rect(c, cx - 78, base - 4, cx + 78, base, stone.at(3));
  fill_rect(c, cx - 78, base - 4, cx + 78, base - 4, stone.at(6));
  // Lower hall: dark interior, glowing screens, red pillars.
  fill_rect(c, cx - 62, base - 30, cx + 62, base - 5, wood.at(0));
  for (int i = -2; i < 2; ++i) {
    // Pillars stand 31 apart. A screen starts 6 right of one pillar's centre and is 19 wide,
    // ending 7 short of the next, so four screens fit between five pillars.
    const int x0 = cx + i * 31 + 6, x1 = x0 + 18;
    for (int y = base - 26; y <= base - 8; ++y)
      for (int x = x0; x <= x1; ++x) {
        const bool lattice = ((x - x0) % 4 == 0) || ((y - base) % 5 == 0);
        c.set(x, y, glow.at(lattice ? 2 : 5 - (y - (base - 26)) / 7));
      }
  }
  for (int i = -2; i <= 2; ++i) {
    const int px = cx + i * 31;
    // The two edge strips must follow the full pillar, since they repaint its left column darker
    // and its right column lighter.
    fill_rect(c, px - 2, base - 32, px + 2, base - 5, wood.at(3));
    fill_rect(c, px - 2, base - 32, px - 2, base - 5, wood.at(1));
    fill_rect(c, px + 2, base - 32, px + 2, base - 5, wood.at(5));
  }
  fill_rect(c, cx - 64, base - 34, cx + 64, base - 31, wood.at(2));  // beam
  roof(c, P, cx - 90, cx + 90, base - 50, base - 33, 50);
  // Upper storey and roof.
  fill_rect(c, cx - 34, base - 62, cx + 34, base - 50, wood.at(0));
  for (int i = -1; i <= 1; ++i) fill_rect(c, cx + i * 22 - 6, base - 60, cx + i * 22 + 6, base - 53, glow.at(4));
  for (int i = -3; i <= 3; i += 2) fill_rect(c, cx + i * 11 - 1, base - 62, cx + i * 11 + 1, base - 50, wood.at(3));
  roof(c, P, cx - 54, cx + 54, base - 76, base - 61, 26);
  // Ridge ornaments.
  fill_rect(c, cx - 28, base - 80, cx - 26, base - 76, P.ramp("roof").at(1));
  fill_rect(c, cx + 26, base - 80, cx + 28, base - 76, P.ramp("roof").at(1));
}

void wall(Canvas& c, const ArenaLayout& L, const Palette& P) {
  const Ramp plaster = P.ramp("plaster"), r = P.ramp("roof"), wood = P.ramp("lacquer");
  const int top = static_cast<int>(L["wall_top"]), bottom = static_cast<int>(L["floor_top"]);
  for (int y = top; y <= bottom; ++y)
    for (int x = 0; x < picture_w; ++x) {
      // t falls from 1.0 at the top to 0.3 at the bottom, so the plaster runs from 0.8 to 0.24 of
      // its ramp.
      const double t = 1.0 - (y - top) / static_cast<double>(bottom - top) * 0.7;
      c.set(x, y, dithered(plaster, t * 0.8, x, y));
    }
  for (int x = 0; x < picture_w; ++x) {
    c.set(x, top - 4, r.at(5));
    for (int y = top - 3; y < top; ++y) c.set(x, y, r.at(x % 4 == 0 ? 0 : 2));
    c.set(x, top, r.at(0));
  }
  for (int x = 10; x < picture_w; x += 50) {
    fill_rect(c, x - 2, top + 1, x + 2, bottom, wood.at(2));
    fill_rect(c, x + 2, top + 1, x + 2, bottom, wood.at(0));
  }
  // Drawn after the posts, so that the plinth covers their feet.
  fill_rect(c, 0, bottom - 2, picture_w - 1, bottom, P.ramp("stone").at(1));
}

void lantern(Canvas& c, const Palette& P, int cx, int base) {
  const Ramp s = P.ramp("stone"), g = P.ramp("glow");
  fill_rect(c, cx - 6, base - 3, cx + 6, base, s.at(2));      // foot
  fill_rect(c, cx - 2, base - 16, cx + 2, base - 4, s.at(3)); // post
  fill_rect(c, cx - 2, base - 16, cx - 2, base - 4, s.at(5));
  fill_rect(c, cx - 7, base - 19, cx + 7, base - 17, s.at(4)); // platform
  fill_rect(c, cx - 5, base - 28, cx + 5, base - 20, s.at(2)); // fire box
  fill_rect(c, cx - 3, base - 26, cx + 3, base - 22, g.at(7));
  fill_rect(c, cx - 1, base - 25, cx + 1, base - 23, g.at(6));
  for (int y = base - 33; y <= base - 29; ++y) {
    // The cap tapers from a half width of 9 on its lowest row to 1 on its highest, two columns per
    // row.
    const int half = 9 - (base - 29 - y) * 2;
    fill_rect(c, cx - half, y, cx + half, y, s.at(y == base - 29 ? 1 : 5));
  }
  fill_rect(c, cx - 1, base - 36, cx + 1, base - 34, s.at(4));
}

void floor_tiles(Canvas& c, const ArenaLayout& L, const Palette& P) {
  const Ramp s = P.ramp("floor");
  const int top = static_cast<int>(L["floor_top"]) + 1;
  const double eye = L["eye_row"], vx = L["sun_x"], tile = L["tile"];
  for (int y = top; y < picture_h; ++y) {
    // Depth is inverse to the distance below the eye row: 20 rows below gives z = 50, 40 rows
    // gives 25. The floor must therefore start below eye_row, or the division breaks down.
    const double z = 1000.0 / (y + 0.5 - eye);
    const double zn = 1000.0 / (y + 1.5 - eye);
    // A row is a seam when the next one down falls on another row of stones.
    const bool seam_row = floor_int(z / tile) != floor_int(zn / tile);
    for (int x = 0; x < picture_w; ++x) {
      // Scaling by depth makes the joints run together towards the vanishing column vx.
      const double wx = (x + 0.5 - vx) * z / 100.0, wxn = (x + 1.5 - vx) * z / 100.0;
      const int row = floor_int(z / tile);
      // Odd rows are shifted by half the tile measure so that joints do not line up from row to
      // row. Both columns need the same shift, as a difference between them marks a joint.
      const int col = floor_int((wx + (row % 2) * tile * 0.5) / (tile * 1.4));
      const int coln = floor_int((wxn + (row % 2) * tile * 0.5) / (tile * 1.4));
      const double near = (y - top) / static_cast<double>(picture_h - top);
      // Sunlight on the stones near the middle, darker towards the sides and front.
      const double side = std::abs(x + 0.5 - vx) / 160.0;
      double t = 0.75 - 0.35 * near - 0.3 * side * side;
      // Hashing the stone's column and row, not the pixel, tints a whole stone evenly, by up to
      // 0.09 either way.
      t += ((hash(static_cast<std::uint32_t>(col), static_cast<std::uint32_t>(row), 11) % 100) / 100.0 - 0.5) * 0.18;
      if ((hash(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), 5) % 23) == 0) t -= 0.12;
      std::uint8_t color = dithered(s, t, x, y);
      // Seams replace the dithered color with one flat level, which keeps them crisp.
      if (seam_row || col != coln) color = s.at(1);
      c.set(x, y, color);
    }
  }
}

}  // namespace

Picture render_arena(const ArenaLayout& L, const Palette& P) {
  Picture px{};
  Canvas c{px};
  // The order of these calls is the depth order. Sky fills the whole picture, so nothing is left
  // at index 0 merely for lack of drawing.
  sky(c, L, P);
  // The seeds are kept apart because ridge uses four in a row: 3 to 6 here and 9 to 12 for the
  // near range, so the two outlines differ.
  mountains(c, P, "far", L["far_base"], L["far_amp"], 90, 3, static_cast<int>(L["wall_top"]), L["sun_x"]);
  mountains(c, P, "near", L["near_base"], L["near_amp"], 60, 9, static_cast<int>(L["wall_top"]), L["sun_x"]);
  temple(c, L, P);
  pine(c, P, 18, static_cast<int>(L["wall_top"]) - 2, 70, 21);
  pine(c, P, 44, static_cast<int>(L["wall_top"]) - 2, 52, 22);
  pine(c, P, 300, static_cast<int>(L["wall_top"]) - 2, 72, 23);
  pine(c, P, 274, static_cast<int>(L["wall_top"]) - 2, 50, 24);
  // Comes after the mountains and pines to hide their lower ends. It fills down to floor_top, and
  // floor_tiles takes over one row below.
  wall(c, L, P);
  floor_tiles(c, L, P);
  lantern(c, P, static_cast<int>(L["lantern_left"]), static_cast<int>(L["floor_top"]) + 4);
  lantern(c, P, static_cast<int>(L["lantern_right"]), static_cast<int>(L["floor_top"]) + 4);
  return px;
}

}  // namespace z20::assetgen
