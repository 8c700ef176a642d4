// Trigonometry from plain arithmetic, so that the set comes out byte for byte
// the same whatever maths library the build machine has.
#pragma once

namespace z20::assetgen {

constexpr double pi = 3.14159265358979323846;

// sin of an angle in degrees.
constexpr double sin_deg(double deg) {
  double a = deg;
  while (a > 180.0) a -= 360.0;
  while (a < -180.0) a += 360.0;
  if (a > 90.0) a = 180.0 - a;
  if (a < -90.0) a = -180.0 - a;
  const double x = a * pi / 180.0;
  const double x2 = x * x;
  double term = x, sum = x;
  for (int n = 1; n <= 9; ++n) {
    term *= -x2 / ((2.0 * n) * (2.0 * n + 1.0));
    sum += term;
  }
  return sum;
}
constexpr double cos_deg(double deg) { return sin_deg(deg + 90.0); }

// Rounding half away from zero, to an int.
constexpr int round_int(double v) { return v < 0 ? -static_cast<int>(-v + 0.5) : static_cast<int>(v + 0.5); }
constexpr int floor_int(double v) {
  const int i = static_cast<int>(v);
  return (v < 0 && static_cast<double>(i) != v) ? i - 1 : i;
}

}  // namespace z20::assetgen
