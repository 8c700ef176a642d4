/*
 * Turns the text description of the moves into drawn frames, in two stages. read_moves goes
 * through the file once from top to bottom: pose lines fill a table by name, action lines open a
 * move, and frame lines copy a pose, adjust it and join the move opened last, so a pose must stand
 * above the lines that use it. make_action then renders the pose of each frame, crops the canvas
 * to a sprite and converts boxes, strike point and steps to match the crop. Bad source text ends
 * the reading through Line::fail, while a figure too large for its canvas only adds a message to
 * problems.
 */
#include "assets/gen/moves.h"

#include <algorithm>
#include <map>

#include "assets/gen/text.h"

namespace z20::assetgen {

namespace {

// Any key but the first three gives the far leg, so callers must check the key beforehand.
Limb& limb_of(Pose& p, const std::string& key) {
  if (key == "narm") return p.near_arm;
  if (key == "farm") return p.far_arm;
  if (key == "nleg") return p.near_leg;
  return p.far_leg;
}

// Applies the pose words of `line` from word `i` on; returns the first word
// that is not a pose word.
std::size_t apply_pose(const Line& line, std::size_t i, Pose& p) {
  // Each word overwrites only its own fields, so whatever the line leaves out keeps the value p
  // came in with; this is what makes "from" and per-frame changes work.
  while (i < line.size()) {
    const std::string& k = line.word(i);
    if (k == "hip") {
      p.hip_x = line.num(i + 1);
      p.hip_y = line.num(i + 2);
      i += 3;
    } else if (k == "lean") {
      p.lean = line.num(i + 1);
      i += 2;
    } else if (k == "head") {
      p.head = line.num(i + 1);
      // No pose word clears this flag again: a pose built from one with a given head keeps its own
      // head angle even when the lean changes.
      p.head_given = true;
      i += 2;
    } else if (k == "twist") {
      p.twist = line.num(i + 1);
      i += 2;
    } else if (k == "wind") {
      p.wind = line.num(i + 1);
      i += 2;
    } else if (k == "narm" || k == "farm" || k == "nleg" || k == "fleg") {
      Limb& l = limb_of(p, k);
      if (line.word(i + 1) == "reach") {
        if (k == "narm" || k == "farm") line.fail("arms take bone directions, not 'reach'");
        l.reach = true;
        l.tx = line.num(i + 2);
        l.ty = line.num(i + 3);
        i += 4;
      } else {
        // Bone directions must switch off a reach inherited from the base pose, or the new angles
        // would come with the old target still in force.
        l.reach = false;
        l.upper = line.num(i + 1);
        l.lower = line.num(i + 2);
        i += 3;
      }
    } else if (k == "nfoot" || k == "ffoot") {
      (k == "nfoot" ? p.near_leg : p.far_leg).foot = line.num(i + 1);
      i += 2;
    } else if (k == "nhand" || k == "fhand") {
      const std::string& v = line.word(i + 1);
      if (v != "open" && v != "fist") line.fail("a hand is 'open' or 'fist', not '" + v + "'");
      (k == "nhand" ? p.near_arm : p.far_arm).open = v == "open";
      i += 2;
    } else if (k == "spark") {
      p.spark = true;
      p.spark_x = line.num(i + 1);
      p.spark_y = line.num(i + 2);
      i += 3;
    } else if (k == "farfront") {
      // Any nonzero number means true; 0 takes back a setting inherited from the base pose.
      p.far_arm_front = line.integer(i + 1) != 0;
      i += 2;
    } else {
      return i;
    }
  }
  return i;
}

// Nothing follows the last fail, so it must not return; parse_pair relies on the same.
Striker striker_named(const Line& line, const std::string& w) {
  if (w == "nfist") return Striker::near_fist;
  if (w == "ffist") return Striker::far_fist;
  if (w == "nfoot") return Striker::near_foot;
  if (w == "ffoot") return Striker::far_foot;
  line.fail("'" + w + "' strikes with nothing: nfist, ffist, nfoot or ffoot");
}

std::pair<int, int> parse_pair(const Line& line, const std::string& w) {
  const auto comma = w.find(',');
  if (comma == std::string::npos) line.fail("a pair is DX,DY, not '" + w + "'");
  // std::stoi throws both for text that is no number and for one too large for int; either way the
  // message names the source line. "3,-2" gives {3, -2}.
  try {
    return {std::stoi(w.substr(0, comma)), std::stoi(w.substr(comma + 1))};
  } catch (const std::exception&) {
    line.fail("a pair is DX,DY, not '" + w + "'");
  }
}

void check_frame(const Line& line, const MoveFrame& f, bool first) {
  if (f.repeat < 1 || f.repeat > pairs_per_frame) line.fail("a repeat count is 1 to 30");
  for (const Step& s : f.steps)
    if (s.dx < -127 || s.dx > 127 || s.dy < -127 || s.dy > 127) line.fail("a step is -127 to 127 pixels");
  if (first) {
    // An action started between ticks plays its first frame on the counter
    // of the frame it interrupts: any of its pairs may be used, and its
    // strike test only sometimes runs.
    for (const Step& s : f.steps)
      if (s.dx != 0 || s.dy != 0) line.fail("the first frame of an action does not move");
    if (f.strike != Striker::none) line.fail("the first frame of an action does not strike");
  }
}

}  // namespace

std::vector<Move> read_moves(const std::filesystem::path& path) {
  std::map<std::string, Pose> poses;
  std::vector<Move> moves;
  for (const Line& line : read_lines(path)) {
    if (line.key() == "pose") {
      Pose p;
      std::size_t i = 2;
      if (line.size() > 3 && line.word(2) == "from") {
        const auto it = poses.find(line.word(3));
        if (it == poses.end()) line.fail("no pose named '" + line.word(3) + "' before this line");
        p = it->second;
        i = 4;
      }
      // apply_pose stops at the first word it does not know. On a pose line nothing else may
      // follow, so stopping short of the end is an error.
      if (const std::size_t end = apply_pose(line, i, p); end != line.size())
        line.fail("'" + line.word(end) + "' is not a pose word");
      poses[line.word(1)] = p;
    } else if (line.key() == "action") {
      line.expect_size(4);
      Move m;
      m.number = line.integer(1);
      m.stem = line.word(2);
      m.name = line.word(3);
      for (const Move& other : moves)
        if (other.number == m.number || other.stem == m.stem) line.fail("action " + m.stem + " given twice");
      moves.push_back(m);
    } else if (line.key() == "frame") {
      if (moves.empty()) line.fail("a frame before any action");
      MoveFrame f;
      f.where = line.file + ":" + std::to_string(line.number);
      f.repeat = line.integer(1);
      const auto it = poses.find(line.word(2));
      if (it == poses.end()) line.fail("no pose named '" + line.word(2) + "' before this line");
      // This is a copy: pose words on the frame line change this frame alone, not the named pose.
      f.pose = it->second;
      std::size_t i = 3;
      // Pose words and frame words may be mixed in any order: apply_pose takes a run of pose
      // words, the body takes one frame word with its arguments, and so on until the line is used
      // up.
      while ((i = apply_pose(line, i, f.pose)) < line.size()) {
        const std::string& k = line.word(i);
        if (k == "step") {
          const Step s{line.integer(i + 1), line.integer(i + 2)};
          // The repeat count is range-checked only later, in check_frame, so the second bound
          // keeps this loop inside the array. Ticks from the repeat count on keep a zero step.
          for (int t = 0; t < f.repeat && t < pairs_per_frame; ++t) f.steps[static_cast<std::size_t>(t)] = s;
          i += 3;
        } else if (k == "pairs") {
          int t = 0;
          // The list has no length of its own and ends at the first word without a comma: "pairs
          // 1,0 2,0 strike nfist" sets ticks 0 and 1, then leaves "strike" to the outer loop.
          // Ticks not listed keep what they had.
          for (++i; i < line.size() && line.word(i).find(',') != std::string::npos; ++i, ++t) {
            if (t >= f.repeat) line.fail("more pairs than the frame's ticks");
            const auto [dx, dy] = parse_pair(line, line.word(i));
            f.steps[static_cast<std::size_t>(t)] = Step{dx, dy};
          }
        } else if (k == "strike") {
          f.strike = striker_named(line, line.word(i + 1));
          i += 2;
        } else {
          line.fail("'" + k + "' is neither a pose word nor step, pairs or strike");
        }
      }
      Move& m = moves.back();
      // Must come before the push_back, since an empty frame list is what marks this frame as the
      // action's first.
      check_frame(line, f, m.frames.empty());
      if (m.frames.size() == max_frames_per_action) line.fail("an action has at most 20 frames");
      m.frames.push_back(f);
    } else {
      line.fail("unknown line '" + line.key() + "'");
    }
  }
  // make_action counts on this: its last loop starts at frames.size() - 1, which would wrap around
  // for an empty list.
  for (const Move& m : moves)
    if (m.frames.empty()) throw SourceError(path.filename().string() + ": action " + m.stem + " has no frames");
  return moves;
}

Action make_action(const Move& move, const Build& build, const Palette& palette, std::vector<std::string>& problems) {
  const int window = static_cast<int>(build["window_w"]);
  Action a;
  for (const MoveFrame& mf : move.frames) {
    const Figure fig = render(build, palette, mf.pose);
    const Sprite& s = fig.sprite;
    const int x0 = fig.left, x1 = fig.right;
    const bool top = fig.touches_top;
    if (x0 == 0 || x1 == s.w - 1 || top)
      problems.push_back(mf.where + ": the figure reaches the " + (x0 == 0 ? "left side" : x1 == s.w - 1 ? "right side" : "top") +
                         " of its canvas");
    // The sprite covers the fighter's window and whatever of the figure
    // reaches out of it; its left edge is where the game draws it.
    const int behind = std::max(0, canvas_margin - x0);
    // With the margin of 60 and a figure starting at column 50, behind is 10 and left is 50; a
    // figure starting at column 70 gives 0 and 60, so the window is never cropped. If the first
    // figure's last column is 130 and the window is 40 wide, w is max(50, 81) = 81.
    const int left = canvas_margin - behind;
    const int w = std::max(window + behind, x1 + 1 - left);
    ActFrame f;
    f.repeat = mf.repeat;
    f.steps = mf.steps;
    // The loop after the frames uses the differences of these: going from 0 to 10 takes 10 off the
    // later frame's first dx, and going on from 10 to 4 adds 6. The first frame has none before it
    // and keeps its steps.
    f.window_at = behind;
    // Rows below the figure are left out: the sprite hangs from its top-left corner.
    f.sprite.w = w;
    f.sprite.h = fig.bottom + 1;
    for (int y = 0; y < f.sprite.h; ++y)
      for (int x = 0; x < w; ++x) f.sprite.pixels.push_back(x + left < s.w ? s.at(x + left, y) : 0);
    // Only columns shift, because the sprite starts at the canvas's row 0.
    const auto to_sprite = [left](Box b) { return Box{b.x1 - left, b.y1, b.x2 - left, b.y2}; };
    f.body = to_sprite(fig.body);
    f.legs = to_sprite(fig.legs);
    if (mf.strike != Striker::none) {
      const Vec p = fig.strike_points[static_cast<std::size_t>(mf.strike)];
      f.attack = true;
      f.xa = static_cast<int>(p.x) - left;
      f.ya = static_cast<int>(p.y);
    }
    a.frames.push_back(f);
  }
  // A frame reaching further behind than the one before it is drawn further
  // left, so that the body stays put.
  for (std::size_t i = a.frames.size() - 1; i > 0; --i)
    a.frames[i].steps[0].dx -= a.frames[i].window_at - a.frames[i - 1].window_at;
  return a;
}

}  // namespace z20::assetgen
