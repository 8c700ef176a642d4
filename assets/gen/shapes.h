// The shapes a figure is made of, tested at pixel centres: tapered capsules,
// ellipses and convex polygons, each with the surface normal that shading uses.
#pragma once

#include <optional>
#include <vector>

namespace z20::assetgen {

struct Vec {
  double x = 0, y = 0;
};
inline Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
inline Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
inline Vec operator*(Vec a, double k) { return {a.x * k, a.y * k}; }
inline double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
double length(Vec a);
Vec unit(Vec a);
// The direction of a bone at `deg`: 0 straight down, 90 forward (+x), 180 up.
Vec direction(double deg);
// a turned a quarter towards +y: forward (1, 0) becomes down (0, 1).
inline Vec quarter(Vec a) { return {-a.y, a.x}; }

// Where a point lies on a shape: the in-plane part of the unit surface normal
// (its depth part follows), or nothing when the point is outside.
using Hit = std::optional<Vec>;

struct Capsule {
  Vec a, b;
  double ra = 1, rb = 1;
  Hit test(Vec p) const;
};

struct Ellipse {
  Vec c;
  double rx = 1, ry = 1;
  Hit test(Vec p) const;
};

// Convex, corners in either turning order. Its normal faces the viewer, or,
// with a radius, curves about the line from axis_a to axis_b like a cylinder.
struct Polygon {
  std::vector<Vec> corners;
  Vec axis_a, axis_b;
  double radius = 0;
  Hit test(Vec p) const;
};

struct Bounds {
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // inclusive pixel range
};
Bounds bounds_of(const Capsule& s);
Bounds bounds_of(const Ellipse& s);
Bounds bounds_of(const Polygon& s);

}  // namespace z20::assetgen
