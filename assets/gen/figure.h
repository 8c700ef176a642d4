// The fighter: a 2D skeleton with its measures (fighter.txt), a pose per
// frame, and the renderer that draws a pose as pixel art - shaded limbs, the
// gi with its belt, the head with hair and headband, a dark outline.
#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <string>

#include "assets/gen/actfile.h"
#include "assets/gen/palette.h"
#include "assets/gen/shapes.h"

namespace z20::assetgen {

// Measures of the body in pixels, read by name from fighter.txt.
struct Build {
  std::map<std::string, double> m;
  double operator[](const std::string& key) const;
};
Build read_build(const std::filesystem::path& path);

struct Limb {
  double upper = 0, lower = 0;  // bone directions in degrees: 0 down, 90 forward, 180 up
  bool reach = false;           // the end is placed at (tx, ty) and the joint between bends forward
  double tx = 0, ty = 0;        // end: x forward of the standard hip column, y above the floor
  double foot = 90;             // direction of the foot (legs) from heel to toe
  bool open = false;            // an open hand instead of a fist (arms)
};

struct Pose {
  double hip_x = 0, hip_y = 46;  // hip centre: forward of the standard hip column, above the floor
  double lean = 0;               // torso, degrees forward of upright
  double head = 0;               // head, degrees forward of upright
  bool head_given = false;       // otherwise the head follows the torso
  double twist = 2;              // the near shoulder's offset forward, the far one's backward
  Limb near_arm, far_arm, near_leg, far_leg;
  bool far_arm_front = false;    // the far arm crosses in front of the torso
  double wind = 0;               // the headband tails' flutter, degrees
  bool spark = false;            // the flash of a blow landing, at (spark_x, spark_y)
  double spark_x = 0, spark_y = 0;
};

// A pose is drawn on a canvas wider than the fighter's window by this many
// columns on each side, so that a strike or a fall has room; the action then
// keeps of it the columns the figure covers.
constexpr int canvas_margin = 60;

enum class Striker { none, near_fist, far_fist, near_foot, far_foot };

struct Figure {
  Sprite sprite;   // the whole canvas: the window's column c is the canvas's column c + canvas_margin
  Box body, legs;  // around head and torso, and around the legs
  std::array<Vec, 5> strike_points{};  // by Striker: the part's forward-most column, at its middle row
  int bottom = 0;                      // the last row holding a pixel
  int left = 0, right = 0;             // the first and last columns holding one
  bool touches_top = false;            // a pixel in row 0
};

Figure render(const Build& build, const Palette& palette, const Pose& pose);

}  // namespace z20::assetgen
