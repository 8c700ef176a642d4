/*
 * Holds one canvas of palette indices, where 0 means empty, and builds a figure on it. Each paint
 * call first collects its parts in a separate layer with a mask, then darkens the earlier pixels
 * bordering that mask, and only then copies the layer onto the canvas. Groups must therefore come
 * back to front, with outline once at the end. A colour of index 0 would count as unpainted.
 */
#include "assets/gen/painter.h"

#include <algorithm>
#include <cmath>

#include "assets/gen/detmath.h"

namespace z20::assetgen {

namespace {
// Tags index the table unchecked, so a part's tag must stay below this.
constexpr int max_tags = 8;

Hit test_shape(const Part& part, Vec p) {
  return std::visit([&](const auto& s) { return s.test(p); }, part.shape);
}
Bounds shape_bounds(const Part& part) {
  return std::visit([](const auto& s) { return bounds_of(s); }, part.shape);
}
}  // namespace

// The light is scaled to length 1 so that its product with a unit normal stays within 1.
Painter::Painter(int w, int h, Light light, std::uint8_t edge_color)
    : w_(w), h_(h), light_(light), edge_(edge_color), color_(static_cast<std::size_t>(w * h), 0), tags_(max_tags) {
  const double l = std::sqrt(light_.x * light_.x + light_.y * light_.y + light_.z * light_.z);
  light_.x /= l;
  light_.y /= l;
  light_.z /= l;
}

std::uint8_t Painter::shade(const Part& part, Vec n) const {
  if (part.flat >= 0) return part.ramp.at(part.flat + part.bias);
  // The shape gives only x and y of the unit normal; z follows from its length. The max absorbs
  // rounding at the rim.
  const double nz = std::sqrt(std::max(0.0, 1.0 - dot(n, n)));
  const double lit = std::max(0.0, n.x * light_.x + n.y * light_.y + nz * light_.z);
  const double level = light_.ambient + (1.0 - light_.ambient) * lit;
  const int steps = part.ramp.count;
  // With 8 steps, ambient 0.2 and lit 0.5, level is 0.6 and the entry is 4 before bias. Full light
  // gives 8, which Ramp::at clamps to 7.
  return part.ramp.at(floor_int(level * steps) + part.bias);
}

TagInfo Painter::paint(const std::vector<Part>& parts) {
  std::vector<std::uint8_t> group(color_.size(), 0);
  std::vector<bool> mask(color_.size(), false);
  TagInfo info;
  for (const Part& part : parts) {
    const Bounds b = shape_bounds(part);
    for (int y = std::max(0, b.y0); y <= std::min(h_ - 1, b.y1); ++y) {
      for (int x = std::max(0, b.x0); x <= std::min(w_ - 1, b.x1); ++x) {
        const std::size_t i = static_cast<std::size_t>(y * w_ + x);
        // The mask holds only parts painted so far in this group, so a clipped part must come
        // after those it decorates.
        if (part.clip && !mask[i]) continue;
        const Hit hit = test_shape(part, Vec{x + 0.5, y + 0.5});
        if (!hit) continue;
        group[i] = shade(part, *hit);
        mask[i] = true;
        if (part.tag >= 0) {
          // Tag bounds keep growing over all paint calls, unlike info, which covers this group
          // alone.
          TagInfo& t = tags_[static_cast<std::size_t>(part.tag)];
          t.any = true;
          t.x0 = std::min(t.x0, x);
          t.y0 = std::min(t.y0, y);
          t.x1 = std::max(t.x1, x);
          t.y1 = std::max(t.y1, y);
        }
      }
    }
  }
  for (int y = 0; y < h_; ++y) {
    for (int x = 0; x < w_; ++x) {
      const std::size_t i = static_cast<std::size_t>(y * w_ + x);
      if (mask[i]) {
        info.any = true;
        info.x0 = std::min(info.x0, x);
        info.y0 = std::min(info.y0, y);
        info.x1 = std::max(info.x1, x);
        info.y1 = std::max(info.y1, y);
        continue;
      }
      // An edge where this group lies over one painted before it.
      if (color_[i] == 0) continue;
      const bool beside = (x > 0 && mask[i - 1]) || (x + 1 < w_ && mask[i + 1]) ||
                          (y > 0 && mask[i - static_cast<std::size_t>(w_)]) ||
                          (y + 1 < h_ && mask[i + static_cast<std::size_t>(w_)]);
      if (beside) color_[i] = edge_;
    }
  }
  for (std::size_t i = 0; i < color_.size(); ++i)
    if (mask[i]) color_[i] = group[i];
  return info;
}

void Painter::outline() {
  // Neighbours are read from the untouched canvas and edges written to the copy; otherwise each
  // new edge pixel would spawn the next.
  std::vector<std::uint8_t> out = color_;
  for (int y = 0; y < h_; ++y) {
    for (int x = 0; x < w_; ++x) {
      const std::size_t i = static_cast<std::size_t>(y * w_ + x);
      if (color_[i] != 0) continue;
      const bool beside = (x > 0 && color_[i - 1]) || (x + 1 < w_ && color_[i + 1]) ||
                          (y > 0 && color_[i - static_cast<std::size_t>(w_)]) ||
                          (y + 1 < h_ && color_[i + static_cast<std::size_t>(w_)]);
      if (beside) out[i] = edge_;
    }
  }
  color_ = out;
}

}  // namespace z20::assetgen
