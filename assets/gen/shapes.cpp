/*
 * Tests points against tapered capsules, ellipses and convex polygons, and gives the sideways part
 * of the normal where they hit. That vector grows from zero at the centre or axis towards length 1
 * at the rim. The bounds_of overloads give a pixel range that encloses the same shape.
 */
#include "assets/gen/shapes.h"

#include <algorithm>
#include <cmath>

#include "assets/gen/detmath.h"

namespace z20::assetgen {

double length(Vec a) { return std::sqrt(dot(a, a)); }

Vec unit(Vec a) {
  const double l = length(a);
  return l > 0 ? a * (1.0 / l) : Vec{0, 0};
}

Vec direction(double deg) { return {sin_deg(deg), cos_deg(deg)}; }

// Takes the nearest spot on the segment and the radius interpolated there. With a (0, 0), b (0,
// 10) and radii 2 and 4, the point (3, 5) gives t 0.5, radius 3 and the hit (1, 0).
Hit Capsule::test(Vec p) const {
  const Vec ab = b - a;
  const double len2 = dot(ab, ab);
  double t = len2 > 0 ? dot(p - a, ab) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  const Vec q = a + ab * t;
  const double r = ra + (rb - ra) * t;
  const Vec d = p - q;
  const double dist2 = dot(d, d);
  if (dist2 > r * r) return std::nullopt;
  return d * (1.0 / r);
}

Hit Ellipse::test(Vec p) const {
  const Vec d{(p.x - c.x) / rx, (p.y - c.y) / ry};
  if (dot(d, d) > 1.0) return std::nullopt;
  return d;
}

Hit Polygon::test(Vec p) const {
  bool pos = false, neg = false;
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const Vec a = corners[i], b = corners[(i + 1) % corners.size()];
    const double cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    if (cross > 0) pos = true;
    if (cross < 0) neg = true;
  }
  // Mixed signs put p on different sides of two edges, so outside; a zero, on an edge's line,
  // counts for neither side.
  if (pos && neg) return std::nullopt;
  if (radius <= 0) return Vec{0, 0};
  const Vec ab = axis_b - axis_a;
  const double len2 = dot(ab, ab);
  const double t = len2 > 0 ? std::clamp(dot(p - axis_a, ab) / len2, 0.0, 1.0) : 0;
  const Vec d = (p - (axis_a + ab * t)) * (1.0 / radius);
  const double l = length(d);
  // Corners may reach beyond the radius; the cap leaves the normal a depth part of about 0.2
  // there.
  return l > 0.98 ? d * (0.98 / l) : d;
}

namespace {
Bounds around(double x0, double y0, double x1, double y1) {
  return Bounds{floor_int(x0) - 1, floor_int(y0) - 1, floor_int(x1) + 1, floor_int(y1) + 1};
}
}  // namespace

Bounds bounds_of(const Capsule& s) {
  const double r = std::max(s.ra, s.rb);
  return around(std::min(s.a.x, s.b.x) - r, std::min(s.a.y, s.b.y) - r, std::max(s.a.x, s.b.x) + r,
                std::max(s.a.y, s.b.y) + r);
}
Bounds bounds_of(const Ellipse& s) { return around(s.c.x - s.rx, s.c.y - s.ry, s.c.x + s.rx, s.c.y + s.ry); }
Bounds bounds_of(const Polygon& s) {
  double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
  for (const Vec& v : s.corners) {
    x0 = std::min(x0, v.x);
    y0 = std::min(y0, v.y);
    x1 = std::max(x1, v.x);
    y1 = std::max(y1, v.y);
  }
  return around(x0, y0, x1, y1);
}

}  // namespace z20::assetgen
