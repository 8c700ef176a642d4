/*
 * Builds a fighter's picture from a pose: joints are placed from the build's measures and the
 * pose's angles, body parts are laid out as capsules, ellipses and polygons, and a Painter turns
 * them into pixels. render drives this, asking arm, leg, torso, head and spark for lists of parts
 * and painting them roughly from far to near. The extents reported by the painter then become the
 * body and leg boxes and the strike points. Outlining has to wait until the last part is painted,
 * and the pixels are taken after that.
 */
#include "assets/gen/figure.h"

#include <algorithm>
#include <cmath>

#include "assets/gen/detmath.h"
#include "assets/gen/painter.h"
#include "assets/gen/text.h"

namespace z20::assetgen {

// Measures are looked up by name at the point of use, so a missing one shows up as an error when
// the part that needs it is built.
double Build::operator[](const std::string& key) const {
  const auto it = m.find(key);
  if (it == m.end()) throw SourceError("fighter.txt: the measure '" + key + "' is missing");
  return it->second;
}

Build read_build(const std::filesystem::path& path) {
  Build b;
  for (const Line& line : read_lines(path)) {
    line.expect_size(2);
    // A repeated measure is an error, not an override: emplace would keep the first value.
    if (!b.m.emplace(line.key(), line.num(1)).second) line.fail("'" + line.key() + "' given twice");
  }
  return b;
}

namespace {

// The values run from 1 without gaps because render loops from the first to the last and uses them
// as indexes into strike_points.
enum Tag { near_fist_tag = 1, far_fist_tag, near_foot_tag, far_foot_tag };

struct Materials {
  Ramp skin, gi, hair, belt, band, edge, eye, spark;
};

// hip and neck are canvas positions; up and fwd are the torso's own axes, which tilt with the
// lean.
struct Joints {
  Vec hip, neck, up, fwd;
};

// The knee or elbow of a two-bone limb from `root` whose end reaches `target`,
// bent towards +x.
Vec bend(Vec root, Vec target, double l1, double l2) {
  Vec d = target - root;
  double dist = length(d);
  // The reach is kept 0.01 inside what the two bones can span, so the triangle never folds flat or
  // stretches past its limit. Bones of 10 and 10 aimed 30 away are solved for 19.99.
  const double lo = std::abs(l1 - l2) + 0.01, hi = l1 + l2 - 0.01;
  if (dist < lo || dist > hi) {
    const double k = std::clamp(dist, lo, hi);
    d = unit(d) * k;
    dist = k;
  }
  // The law of cosines: a is how far along the line to the target the joint lies, and h how far it
  // stands off that line. With l1 = l2 = 10 and dist = 12, a = 6 and h = 8.
  const double a = (l1 * l1 - l2 * l2 + dist * dist) / (2 * dist);
  const double h = std::sqrt(std::max(0.0, l1 * l1 - a * a));
  const Vec u = unit(d);
  const Vec along = root + u * a;
  const Vec p1 = along + quarter(u) * h, p2 = along - quarter(u) * h;
  // Both mirror positions fit the bone lengths; the one further right is the forward bend.
  return p1.x >= p2.x ? p1 : p2;
}

Part part(Capsule c, Ramp r, int bias = 0) { return Part{c, r, bias}; }
Part part(Ellipse e, Ramp r, int bias = 0) { return Part{e, r, bias}; }
Part flat(Capsule c, Ramp r, int level) {
  Part p{c, r};
  p.flat = level;
  return p;
}
Part flat(Ellipse e, Ramp r, int level) {
  Part p{e, r};
  p.flat = level;
  return p;
}
Part flat(Polygon g, Ramp r, int level) {
  Part p{std::move(g), r};
  p.flat = level;
  return p;
}
// Centring on the pixel with a radius under 0.5 keeps the dot to a single pixel: x = 12.3 becomes
// 12.5. Without it a dot could fall between pixel centres and vanish.
Ellipse dot_at(Vec p) { return Ellipse{Vec{std::floor(p.x) + 0.5, std::floor(p.y) + 0.5}, 0.45, 0.45}; }

std::vector<Part> arm(const Build& b, const Materials& m, Vec shoulder, const Limb& limb, int bias, int tag) {
  const Vec elbow = shoulder + direction(limb.upper) * b["upper_arm"];
  const Vec fore = direction(limb.lower);
  const Vec wrist = elbow + fore * b["forearm"];
  // sleeve is a fraction of the forearm, not a length: 0.6 of a forearm of 20 puts the cuff 12
  // from the elbow.
  const Vec cuff = elbow + fore * (b["forearm"] * b["sleeve"]);
  std::vector<Part> parts;
  parts.push_back(part(Capsule{cuff, wrist, b["forearm_r"], b["wrist_r"]}, m.skin, bias));
  parts.push_back(part(Capsule{shoulder, elbow, b["upper_arm_r"], b["elbow_r"]}, m.gi, bias));
  parts.push_back(part(Capsule{elbow, cuff, b["elbow_r"], b["cuff_r"]}, m.gi, bias));
  // The cuff line reaches 1 past the sleeve's radius on both sides, which is why clip is set on
  // it.
  const Vec across = quarter(fore) * (b["cuff_r"] + 1.0);
  parts.push_back(flat(Capsule{cuff - across, cuff + across, 0.55, 0.55}, m.gi, 2 + bias));
  parts.back().clip = true;
  if (limb.open) {
    Part hand = part(Capsule{wrist, wrist + fore * b["hand_len"], b["wrist_r"] + 0.3, b["wrist_r"] - 0.3}, m.skin, bias);
    // The tag goes on the hand or fist alone, so that the strike point is measured there and not
    // along the whole arm.
    hand.tag = tag;
    parts.push_back(hand);
  } else {
    // Less than a radius beyond the wrist, so the fist overlaps the forearm and leaves no gap.
    const Vec c = wrist + fore * (b["fist_r"] * 0.7);
    Part fist = part(Ellipse{c, b["fist_r"], b["fist_r"]}, m.skin, bias);
    fist.tag = tag;
    parts.push_back(fist);
    // The fingers' crease across the fist.
    const Vec side = quarter(fore);
    parts.push_back(flat(Capsule{c + fore * 0.6 - side * 1.5, c + fore * 0.6 + side * 1.2, 0.45, 0.45}, m.skin, 1));
  }
  return parts;
}

std::vector<Part> leg(const Build& b, const Materials& m, Vec hip, const Limb& limb, double floor_y, double root_x,
                      int bias, int tag) {
  Vec knee, ankle;
  if (limb.reach) {
    // The target is given from the root column and the floor, not from the hip, so a planted foot
    // stays put while the hip moves. ankle_h is taken off because the joint sits above the sole.
    ankle = Vec{root_x + limb.tx, floor_y - b["ankle_h"] - limb.ty};
    knee = bend(hip, ankle, b["thigh"], b["shin"]);
    // bend may have shortened the reach, so the ankle is set again at exactly one shin from the
    // knee. A target out of reach leaves the foot short of it instead of stretching the leg.
    ankle = knee + unit(ankle - knee) * b["shin"];
  } else {
    knee = hip + direction(limb.upper) * b["thigh"];
    ankle = knee + direction(limb.lower) * b["shin"];
  }
  const Vec shin = unit(ankle - knee);
  const Vec cuff = knee + shin * (b["shin"] - b["pants_gap"]);
  const Vec toe_dir = direction(limb.foot);
  const Vec sole = quarter(toe_dir);  // from the ankle towards the sole
  // Puts the heel's underside ankle_h below the ankle: with ankle_h = 5 and foot_r = 2 the
  // capsule's centre line lies 3 below and its edge 5.
  const double drop = b["ankle_h"] - b["foot_r"];
  const Vec heel = ankle - toe_dir * b["heel_len"] + sole * drop;
  const Vec toe = ankle + toe_dir * b["foot_len"] + sole * (drop + 0.4);
  std::vector<Part> parts;
  Part foot = part(Capsule{heel, toe, b["foot_r"], b["toe_r"]}, m.skin, bias);
  foot.tag = tag;
  parts.push_back(part(Capsule{cuff, ankle, b["ankle_r"] + 0.4, b["ankle_r"]}, m.skin, bias));
  parts.push_back(foot);
  parts.push_back(part(Capsule{hip, knee, b["thigh_r"], b["knee_r"]}, m.gi, bias));
  parts.push_back(part(Capsule{knee, cuff, b["knee_r"], b["pants_r"]}, m.gi, bias));
  const Vec across = quarter(shin) * (b["pants_r"] + 1.0);
  parts.push_back(flat(Capsule{cuff - across, cuff + across, 0.55, 0.55}, m.gi, 2 + bias));
  parts.back().clip = true;
  return parts;
}

std::vector<Part> torso(const Build& b, const Materials& m, const Joints& j) {
  const Vec down = j.up * -1.0;
  const Vec waist = j.hip + j.up * b["waist_up"];
  const Vec chest = j.neck + down * b["chest_down"];
  std::vector<Part> parts;
  parts.push_back(part(Capsule{j.neck, j.neck + j.up * b["neck"], b["neck_r"], b["neck_r"] - 0.3}, m.skin));
  parts.push_back(part(Capsule{j.hip - j.fwd * 1.0, j.hip + j.fwd * 2.0, b["hip_r"], b["hip_r"]}, m.gi));
  // The skirt of the jacket hangs straight to a hem below the hip.
  const double half = b["waist_r"] + 0.3;
  // The hem follows the torso's down axis, so the skirt swings with the lean.
  const Vec hem = j.hip + down * b["skirt"];
  Part skirt{Polygon{{waist - j.fwd * half, waist + j.fwd * half, hem + j.fwd * (half + 0.8), hem - j.fwd * (half + 0.5)},
                     waist, hem, half + 0.6},
             m.gi};
  parts.push_back(skirt);
  parts.push_back(part(Capsule{waist, chest, b["waist_r"], b["chest_r"]}, m.gi));
  // The chest in the opening of the jacket, and the lapel's edge.
  const Vec v_top_back = j.neck + j.fwd * -1.0 + down * 0.5;
  // Tied to the chest radius so that the opening reaches the front of the chest in any build.
  const Vec v_top_front = j.neck + j.fwd * (b["chest_r"] - 0.5) + down * 1.0;
  const Vec v_low = j.neck + j.fwd * 4.5 + down * b["lapel"];
  parts.push_back(flat(Polygon{{v_top_back, v_top_front, v_low}, {}, {}, 0}, m.skin, 3));
  parts.back().clip = true;
  parts.push_back(flat(Capsule{v_top_back, v_low, 0.5, 0.5}, m.gi, 1));
  parts.back().clip = true;
  // A fold across the chest and one at the waist.
  parts.push_back(flat(Capsule{chest + j.fwd * -3.0 + down * 5.0, chest + j.fwd * 2.0 + down * 9.0, 0.5, 0.5}, m.gi, 2));
  parts.back().clip = true;
  // The belt, its knot and tails.
  const Vec belt = j.hip + j.up * b["belt_up"];
  parts.push_back(part(Capsule{belt - j.fwd * (b["waist_r"] + 1.0), belt + j.fwd * (b["waist_r"] + 1.0), 1.5, 1.5}, m.belt));
  parts.back().clip = true;
  const Vec knot = belt + j.fwd * (b["waist_r"] - 1.0);
  parts.push_back(part(Ellipse{knot, 2.0, 1.8}, m.belt));
  // These angles are not turned by the lean, so the belt's tails hang the same way however the
  // torso tilts.
  parts.push_back(part(Capsule{knot, knot + direction(40) * 6.0, 1.1, 0.9}, m.belt));
  parts.push_back(part(Capsule{knot, knot + direction(10) * 7.0, 1.1, 0.9}, m.belt));
  return parts;
}

std::vector<Part> head(const Build& b, const Materials& m, const Joints& j, const Pose& pose) {
  // Without an angle of its own the head follows the torso's lean.
  const double tilt = pose.head_given ? pose.head : pose.lean;
  const Vec up = direction(180 - tilt), fwd = direction(90 - tilt), down = up * -1.0;
  // The neck runs along the torso's axis and the skull along the head's, so a tilted head pivots
  // at the top of the neck.
  const Vec c = j.neck + j.up * b["neck"] + up * b["head_ry"];
  std::vector<Part> parts;
  // Headband tails behind, flying with the movement.
  const Vec knot = c - fwd * (b["head_rx"] - 0.5) + up * 3.0;
  // Wind turns the tail up from its rest angle: -70 hangs just below straight back, and a wind of
  // 20 makes it level at -90. The other tail turns 0.6 as much, so the two spread apart.
  parts.push_back(part(Capsule{knot, knot + direction(-70 - pose.wind) * 9.0, 1.2, 0.7}, m.band, -1));
  parts.push_back(part(Capsule{knot, knot + direction(-100 - pose.wind * 0.6) * 8.0, 1.1, 0.6}, m.band));
  parts.push_back(part(Ellipse{c - fwd * 0.8 + up * 0.8, b["head_rx"] + 0.6, b["head_ry"] + 0.2}, m.hair));
  // Spikes of hair at the back and top.
  for (double a : {-115.0, -138.0, -160.0, 178.0}) {
    // Taking the tilt off the fixed angles turns the spikes with the head, and roots 1.5 inside
    // head_ry bury their bases in the hair.
    const Vec root = c + direction(a - tilt) * (b["head_ry"] - 1.5);
    parts.push_back(part(Capsule{root, root + direction(a - tilt - 12) * 4.5, 2.0, 0.5}, m.hair));
  }
  // From here the list builds forwards from the face: band, brow and eye come after the skin they
  // sit on.
  const Vec face = c + fwd * 1.0 + down * 1.2;
  parts.push_back(part(Ellipse{face, b["head_rx"] - 0.6, b["head_ry"] - 1.0}, m.skin));
  parts.push_back(part(Ellipse{face + fwd * 1.2 + down * 3.5, 3.2, 2.6}, m.skin));  // jaw
  parts.push_back(part(Ellipse{face + fwd * (b["head_rx"] - 0.4) + down * 0.5, 1.2, 1.0}, m.skin));  // nose
  // Headband over the forehead.
  parts.push_back(part(Capsule{c - fwd * 7.0 + up * 3.6, c + fwd * 7.0 + up * 2.8, 1.15, 1.15}, m.band));
  parts.back().clip = true;
  // Ear, brow and eye.
  parts.push_back(flat(dot_at(c - fwd * 0.6 + down * 1.0), m.skin, 1));
  parts.push_back(flat(Capsule{c + fwd * 1.6 + down * 0.4, c + fwd * 4.6 + down * 0.0, 0.55, 0.55}, m.hair, 0));
  parts.push_back(flat(dot_at(c + fwd * 3.4 + down * 1.7), m.edge, 0));
  parts.push_back(flat(dot_at(c + fwd * 3.4 + down * 2.7), m.edge, 0));
  parts.push_back(flat(dot_at(c + fwd * 2.4 + down * 2.2), m.eye, 0));
  parts.push_back(flat(Capsule{c + fwd * 2.4 + down * 5.6, c + fwd * 3.9 + down * 5.6, 0.45, 0.45}, m.skin, 1));  // mouth
  return parts;
}

// A star of light where a blow lands.
std::vector<Part> spark(const Materials& m, Vec c) {
  std::vector<Part> parts;
  // Eight rays 45 degrees apart, alternately 8 and 4.5 long; the 20 degree offset keeps them off
  // the pixel axes.
  for (int i = 0; i < 8; ++i) {
    const double len = i % 2 == 0 ? 8.0 : 4.5;
    parts.push_back(flat(Capsule{c, c + direction(i * 45.0 + 20.0) * len, 1.3, 0.4}, m.spark, 0));
  }
  parts.push_back(flat(Ellipse{c, 3.0, 3.0}, m.spark, 1));
  parts.push_back(flat(Ellipse{c, 1.4, 1.4}, m.spark, 2));
  return parts;
}

}  // namespace

Figure render(const Build& b, const Palette& pal, const Pose& pose) {
  // The canvas has a margin on both sides of the fighter's window, so limbs can reach beyond it.
  // Positions in Figure therefore count from the canvas edge, not the window's.
  const int W = static_cast<int>(b["window_w"]) + 2 * canvas_margin, H = static_cast<int>(b["canvas_h"]);
  const double root_x = canvas_margin + b["hip_column"] + 0.5;
  const double floor_y = H - 1.0;
  const Materials m{pal.ramp("skin"), pal.ramp("gi"),      pal.ramp("hair"), pal.ramp("belt"),
                    pal.ramp("band"), pal.ramp("outline"), pal.ramp("eye"),  pal.ramp("spark")};
  Joints j;
  // Pose heights count upwards from the floor while rows count downwards, hence the subtraction.
  j.hip = Vec{root_x + pose.hip_x, floor_y - pose.hip_y};
  j.up = direction(180 - pose.lean);
  j.fwd = direction(90 - pose.lean);
  j.neck = j.hip + j.up * b["torso"];
  const Vec shoulder_base = j.neck - j.up * b["shoulder_down"];
  // The shoulders move by equal amounts in opposite directions, so twist turns the chest without
  // shifting its middle.
  const Vec near_shoulder = shoulder_base + j.fwd * pose.twist;
  const Vec far_shoulder = shoulder_base - j.fwd * pose.twist;
  const Vec near_hip = j.hip + j.fwd * 1.5, far_hip = j.hip - j.fwd * 1.5;

  Light light{b["light_x"], b["light_y"], b["light_z"], b["ambient"]};
  Painter painter(W, H, light, m.edge.darkest());
  // Built once and painted at one of two places below, behind the body or over it. The extents
  // from the arms are not kept, so a punch does not enlarge the body box.
  const std::vector<Part> far_arm = arm(b, m, far_shoulder, pose.far_arm, -1, far_fist_tag);
  if (!pose.far_arm_front) painter.paint(far_arm);
  const TagInfo far_leg = painter.paint(leg(b, m, far_hip, pose.far_leg, floor_y, root_x, -1, far_foot_tag));
  const TagInfo near_leg = painter.paint(leg(b, m, near_hip, pose.near_leg, floor_y, root_x, 0, near_foot_tag));
  const TagInfo body = painter.paint(torso(b, m, j));
  const TagInfo top = painter.paint(head(b, m, j, pose));
  if (pose.far_arm_front) painter.paint(far_arm);
  painter.paint(arm(b, m, near_shoulder, pose.near_arm, 0, near_fist_tag));
  if (pose.spark) painter.paint(spark(m, Vec{root_x + pose.spark_x, floor_y - pose.spark_y}));
  painter.outline();

  Figure f;
  f.sprite = Sprite{W, H, painter.pixels()};
  // Boxes one pixel outside the outline, since a point on an edge is outside.
  f.body = Box{std::min(body.x0, top.x0) - 2, std::min(body.y0, top.y0) - 2, std::max(body.x1, top.x1) + 2,
               std::max(body.y1, top.y1) + 2};
  // Two beyond the painted extent: one for the outline and one because edges do not count as
  // inside. A leg starting at x = 30 has its outline at 29 and its box edge at 28.
  f.legs = Box{std::min(far_leg.x0, near_leg.x0) - 2, std::min(far_leg.y0, near_leg.y0) - 2,
               std::max(far_leg.x1, near_leg.x1) + 2, std::max(far_leg.y1, near_leg.y1) + 2};
  for (int t = near_fist_tag; t <= far_foot_tag; ++t) {
    const TagInfo& info = painter.tag(t);
    // Takes the rightmost column, as the figure faces +x, at half height: rows 40 to 47 give 43.5.
    f.strike_points[static_cast<std::size_t>(t)] = Vec{static_cast<double>(info.x1), 0.5 * (info.y0 + info.y1)};
  }
  // Starting values that any drawn pixel replaces; a blank sprite would keep left greater than
  // right.
  f.bottom = -1;
  f.left = W;
  f.right = -1;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if (f.sprite.at(x, y) != 0) {
        f.bottom = std::max(f.bottom, y);
        f.left = std::min(f.left, x);
        f.right = std::max(f.right, x);
        // Pixels in row 0 mean that the figure may be cut off by canvas_h, which the caller can
        // test for.
        f.touches_top = f.touches_top || y == 0;
      }
  return f;
}

}  // namespace z20::assetgen
