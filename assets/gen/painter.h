// Paints a figure group by group, back to front. Each group is a set of
// shaded shapes; where a group lies over an earlier one it gets a dark edge,
// and the finished figure gets a one-pixel outline.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "assets/gen/palette.h"
#include "assets/gen/shapes.h"

namespace z20::assetgen {

struct Light {
  double x = 0.35, y = -0.75, z = 0.55;  // towards the light
  double ambient = 0.2;
};

struct Part {
  std::variant<Capsule, Ellipse, Polygon> shape;
  Ramp ramp;
  int bias = 0;        // shade steps added (far limbs are darker)
  int flat = -1;       // a fixed ramp entry instead of shading
  bool clip = false;   // paints only over what the group already holds
  int tag = -1;        // records the part's pixels under this tag
};

struct TagInfo {
  bool any = false;
  int x0 = 1 << 20, y0 = 1 << 20, x1 = -(1 << 20), y1 = -(1 << 20);
};

class Painter {
 public:
  Painter(int w, int h, Light light, std::uint8_t edge_color);

  // Paints one group; returns the bounds of its pixels (before any outline).
  TagInfo paint(const std::vector<Part>& parts);
  // The one-pixel outline around everything painted.
  void outline();

  int w() const { return w_; }
  int h() const { return h_; }
  const std::vector<std::uint8_t>& pixels() const { return color_; }
  const TagInfo& tag(int t) const { return tags_[static_cast<std::size_t>(t)]; }

 private:
  std::uint8_t shade(const Part& part, Vec normal) const;
  int w_, h_;
  Light light_;
  std::uint8_t edge_;
  std::vector<std::uint8_t> color_;
  std::vector<TagInfo> tags_;
};

}  // namespace z20::assetgen
