// Frame data of a set: the animation tick's counting for one fighter, and
// the figures drawn from it.
#include "tools/frames.h"

#include <algorithm>
#include <filesystem>

#include "tools/json.h"

namespace z20::tools {

namespace {

// Turns a directory of action files into frame figures, as a text table or as JSON. load_set reads
// the 24 files through load_action, and frame_facts calls facts_of for each facing and action.
// facts_of gets the possible starts from start_moments, runs play for each, and takes its main
// figures from the first start and the spreads from the whole list. Startup, recovery, movement
// and reach all rest on the passes play returns, so a change to its counting shifts them together.
constexpr std::size_t box_table = 16, size_table = 336;
constexpr int idle = 0, jab = 1, follow_up = 3, hold = 4, hold_released = 8, hold_kept = 9, hit_reaction = 10,
              knock_down = 11;
constexpr int jab_chain_frame = 4;
constexpr int standing_y = 90;
constexpr int reach_limit = 270;  // the controls keep both fighters within 0..270
constexpr std::size_t most_passes = z20::max_frames * 256 + 1;

const char* const file_stems[set_actions] = {"0", "1", "2", "3", "4", "5", "6", "7", "41", "42", "00", "01"};

// A frame's block starts where the sizes of the frames before it end, and its first byte is the
// repeat count: with sizes 7 and 9, frame 2 starts at byte 16. Past the end of the data the count
// is 0, the same answer play gets there.
std::uint8_t repeat_of(const LoadedAction& a, int frame) {
  std::size_t at = 0;
  for (int f = 0; f < frame; ++f) at += a.size[static_cast<std::size_t>(f)];
  return at < a.data.size() ? a.data[at] : 0;
}

// Between ticks the counter of a frame with repeat count p stands at 1 to p, and each value is a
// moment to start from. A count of 0 still gives one, since such a frame lasts one pass in play.
// Pairs already listed are dropped and the first stays in front, which facts_of relies on.
void add_moments(std::vector<Start>& out, const LoadedAction& a, int frame) {
  const std::uint8_t p = repeat_of(a, frame);
  for (int k = 1; k <= std::max<int>(p, 1); ++k) {
    const Start s{static_cast<std::uint8_t>(k), p};
    if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
  }
}

void add_action_moments(std::vector<Start>& out, const LoadedAction& a) {
  for (int f = 0; f < a.frames; ++f) add_moments(out, a, f);
}

// The offsets are signed bytes, so 0xF6 is -10. The bounds are exclusive: with x at 100 and
// offsets -10 and 10, px 91 to 109 is inside and 90 is not. Either of the two boxes is enough.
bool lands(int px, int py, const Atack& body, int x) {
  const auto inside = [&](std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2) {
    return px > x + static_cast<std::int8_t>(x1) && px < x + static_cast<std::int8_t>(x2) &&
           py > standing_y + static_cast<std::int8_t>(y1) && py < standing_y + static_cast<std::int8_t>(y2);
  };
  return inside(body.x1, body.y1, body.x2, body.y2) || inside(body.x5, body.y5, body.x6, body.y6);
}

// Distances in front of the attacker (the opponent's x less the attacker's
// for facing 0, the other way round for facing 1) at which a test lands on
// the opponent standing in its idle frame 0, as runs [from, to].
std::vector<std::array<int, 2>> reach_of(const LoadedAction& a, const std::vector<PassPlayed>& passes,
                                         const LoadedAction& stance, int facing) {
  std::vector<std::array<int, 2>> runs;
  const Atack& body = stance.atk[0];
  for (int d = -reach_limit; d <= reach_limit; ++d) {
    bool hit = false;
    for (const PassPlayed& p : passes) {
      if (!p.tested) continue;
      const Atack& e = a.atk[static_cast<std::size_t>(p.frame)];
      const int px = p.dx + e.xa, py = standing_y + p.dy + e.ya;
      hit = hit || lands(px, py, body, facing == 0 ? d : -d);
    }
    if (!hit) continue;
    // Hits at 12, 13, 14 and 20 come out as [12,14] and [20,20].
    if (!runs.empty() && runs.back()[1] == d - 1)
      runs.back()[1] = d;
    else
      runs.push_back({d, d});
  }
  return runs;
}

std::string follows(int action) {
  if (action == hold || action == hold_kept) return "8 or 9 (the hold key up or down)";
  if (action == knock_down) return "0 (at power 0 the match ends)";
  return "0 (11 at power 0)";
}

ActionFacts facts_of(const LoadedSet& set, int facing, int action) {
  const LoadedAction& a = set[static_cast<std::size_t>(facing)][static_cast<std::size_t>(action)];
  const std::vector<Start> moments = start_moments(set, facing, action);
  ActionFacts f;
  f.action = action;
  f.facing = facing;
  // Needs a non-empty list, which holds because an action has at least one frame and each frame
  // adds at least one start.
  f.start = moments.front();
  const std::vector<PassPlayed> passes = play(a, f.start);
  f.passes = static_cast<int>(passes.size());
  for (std::size_t t = 0; t < passes.size(); ++t)
    if (passes[t].tested) f.tests.push_back(static_cast<int>(t));
  f.recovery = f.passes;
  // With 12 passes and tests in passes 4 and 6, startup is 4, active 3 and recovery 12 - 1 - 6 =
  // 5, which adds up to 12 again. An untested pass between the two counts as active.
  if (!f.tests.empty()) {
    f.startup = f.tests.front();
    f.active = f.tests.back() - f.tests.front() + 1;
    f.recovery = f.passes - 1 - f.tests.back();
  }
  f.dx = passes.back().dx;
  f.dy = passes.back().dy;
  f.frame_passes.assign(static_cast<std::size_t>(a.frames), 0);
  for (const PassPlayed& p : passes) ++f.frame_passes[static_cast<std::size_t>(p.frame)];
  for (int fr = 0; fr < a.frames; ++fr) {
    f.repeats.push_back(repeat_of(a, fr));
    f.attack_frames.push_back(fr < z20::max_frames && a.atk[static_cast<std::size_t>(fr)].atck == 1);
  }
  f.passes_range = {f.passes, f.passes};
  for (const Start& s : moments) {
    const std::vector<PassPlayed> other = play(a, s);
    const int n = static_cast<int>(other.size());
    f.passes_range = {std::min(f.passes_range[0], n), std::max(f.passes_range[1], n)};
    const auto first = std::find_if(other.begin(), other.end(), [](const PassPlayed& p) { return p.tested; });
    // A start that reaches no test still widens passes_range but leaves startup_range alone. Frame
    // 0 can be tested only when the counter starts at 1: from {2,5} it runs 4 passes with the
    // counter lowered to 1, 2, 3 and 4.
    if (first == other.end()) continue;
    const int s0 = static_cast<int>(first - other.begin());
    if (!f.startup_range) f.startup_range = std::array<int, 2>{s0, s0};
    f.startup_range = std::array<int, 2>{std::min((*f.startup_range)[0], s0), std::max((*f.startup_range)[1], s0)};
  }
  if (action == jab && a.frames > jab_chain_frame) {
    int first = -1, last = -1;
    for (std::size_t t = 0; t < passes.size(); ++t)
      if (passes[t].frame == jab_chain_frame) {
        if (first < 0) first = static_cast<int>(t);
        last = static_cast<int>(t);
      }
    if (first >= 0) f.chain = std::array<int, 2>{first, last};
  }
  f.reach = reach_of(a, passes, set[static_cast<std::size_t>(1 - facing)][idle], facing);
  f.then = follows(action);
  return f;
}

std::string range_text(const std::array<int, 2>& r) {
  return r[0] == r[1] ? std::to_string(r[0]) : std::to_string(r[0]) + "-" + std::to_string(r[1]);
}

std::string pad(std::string s, std::size_t width) {
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

std::string number_or_null(const std::optional<int>& v) { return v ? std::to_string(*v) : "null"; }

std::string pair_json(const std::array<int, 2>& r) {
  return "[" + std::to_string(r[0]) + "," + std::to_string(r[1]) + "]";
}

}  // namespace

LoadedAction load_action(std::span<const std::uint8_t> file) {
  // The fixed offsets and the header cut below have no bounds checks of their own, so this check
  // has to come first.
  if (const std::string why = z20::act_file_problem(file); !why.empty()) throw ToolError(why);
  LoadedAction a;
  for (std::size_t f = 0; f < z20::max_frames; ++f) {
    const std::uint8_t* e = &file[box_table + 16 * f];
    a.atk[f] = Atack{e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8], e[9], e[10], e[11], e[12], e[13], e[14], e[15]};
  }
  // Size words are stored low byte first: bytes 2C 01 give 0x012C, 300.
  for (std::size_t w = 0; w < a.size.size(); ++w)
    a.size[w] = static_cast<std::uint16_t>(file[size_table + 2 * w] | (file[size_table + 2 * w + 1] << 8));
  a.frames = a.size[63] + 1;
  a.data.assign(file.begin() + static_cast<std::ptrdiff_t>(z20::act_header_bytes), file.end());
  return a;
}

// The tick's steps for one fighter: lower the counter, step by the pair it
// names (none when it wrapped), test an attack frame on its tick with the
// counter at 0, raise the counter, and at the frame's end move to the next
// block with its repeat count.
std::vector<PassPlayed> play(const LoadedAction& a, Start s) {
  std::vector<PassPlayed> out;
  std::uint8_t Rcnt = s.Rcnt, Rpt = s.Rpt;
  int Frm = 0, x = 0, y = 0;
  std::size_t ptr = 0;
  const auto byte = [&a](std::size_t at) { return at < a.data.size() ? a.data[at] : std::uint8_t{0}; };
  while (out.size() < most_passes) {
    // The counter is one byte, so lowering 0 wraps to 0xFF and the tick takes no step; raising it
    // below brings it back to 0.
    --Rcnt;
    if (Rcnt != 0xFF) {
      // Pair k lies at bytes 2k + 1 and 2k + 2 of the block, after the repeat count in byte 0.
      x += static_cast<std::int8_t>(byte(ptr + 2 * std::size_t{Rcnt} + 1));
      y += static_cast<std::int8_t>(byte(ptr + 2 * std::size_t{Rcnt} + 2));
    }
    const bool attack = Frm < z20::max_frames && a.atk[static_cast<std::size_t>(Frm)].atck == 1;
    out.push_back({Frm, attack && Rcnt == 0, x, y});
    ++Rcnt;
    // With a repeat count of 3 the counter enters the passes as 1, 2 and 3, is lowered to 0, 1 and
    // 2 to name the pairs, and is back at 3 here in the third pass, which ends the frame. A count
    // of 0 ends it after one pass.
    if (Rcnt >= Rpt) {
      // The size is that of the frame just finished, so this has to come before Frm moves on. The
      // counter goes to 0 here and is raised to 1 at the loop's end, so that the next frame's
      // first tick takes pair 0 and can be tested.
      ptr += a.size[static_cast<std::size_t>(Frm)];
      Rcnt = 0;
      if (Frm + 1 >= a.frames) break;
      ++Frm;
      Rpt = byte(ptr);
    }
    ++Rcnt;
  }
  return out;
}

LoadedSet load_set(const std::string& dir) {
  LoadedSet set;
  for (int facing = 0; facing < 2; ++facing)
    for (int n = 0; n < set_actions; ++n) {
      const std::string name = std::string(facing == 0 ? "a" : "b") + file_stems[n] + ".act";
      const std::filesystem::path path = std::filesystem::path(dir) / name;
      try {
        set[static_cast<std::size_t>(facing)][static_cast<std::size_t>(n)] = load_action(read_file(path));
      } catch (const ToolError& e) {
        const std::string what = e.what();
        // read_file puts the path in front of its message, load_action does not; the test keeps
        // the path from appearing twice.
        throw ToolError(what.rfind(path.string(), 0) == 0 ? what : path.string() + ": " + what);
      }
    }
  return set;
}

std::vector<Start> start_moments(const LoadedSet& set, int facing, int action) {
  const auto& side = set[static_cast<std::size_t>(facing)];
  std::vector<Start> out;
  if (action == idle || action == hold_released || action == hold_kept) {
    // These start with the counter at 1 and their own repeat count, just as play enters a frame
    // after an advance.
    out.push_back({1, repeat_of(side[static_cast<std::size_t>(action)], 0)});
  } else if (action == follow_up && side[jab].frames > jab_chain_frame) {
    add_moments(out, side[jab], jab_chain_frame);
  } else if (action == knock_down) {
    add_action_moments(out, side[hit_reaction]);
  } else {
    // Idle goes in first so that the main figures are for its frame 0 with the counter at 1. The
    // loop below starts at 1 because idle's moments are already in, and it leaves out the hit
    // reaction itself.
    add_action_moments(out, side[idle]);
    if (action == hit_reaction)
      for (int n = 1; n < set_actions; ++n)
        if (n != hit_reaction) add_action_moments(out, side[static_cast<std::size_t>(n)]);
  }
  return out;
}

std::vector<ActionFacts> frame_facts(const LoadedSet& set) {
  std::vector<ActionFacts> out;
  for (int facing = 0; facing < 2; ++facing)
    for (int n = 0; n < set_actions; ++n) out.push_back(facts_of(set, facing, n));
  return out;
}

std::string frames_table(const std::vector<ActionFacts>& facts) {
  std::string out =
      "action facing passes startup active recovery   startup* passes*    dx   dy  chain  reach       frames "
      "(repeat:passes, * attack)\n";
  for (const ActionFacts& f : facts) {
    // The widths repeat those of the heading's columns and have to change together with them.
    std::string line = pad(std::to_string(f.action), 6) + pad(f.facing == 0 ? "a" : "b", 7) +
                       pad(std::to_string(f.passes), 7) + pad(f.startup ? std::to_string(*f.startup) : "-", 8) +
                       pad(f.active ? std::to_string(*f.active) : "-", 7) + pad(std::to_string(f.recovery), 9) +
                       pad(f.startup_range ? range_text(*f.startup_range) : "-", 11) +
                       pad(range_text(f.passes_range), 8) + pad(std::to_string(f.dx), 6) +
                       pad(std::to_string(f.dy), 5) + pad(f.chain ? range_text(*f.chain) : "-", 7);
    std::string reach;
    for (const auto& r : f.reach) reach += (reach.empty() ? "" : ",") + range_text(r);
    line += "  " + (reach.empty() ? std::string("-") : reach);
    line += std::string(reach.size() < 10 ? 10 - reach.size() : 1, ' ') + " ";
    // Frame 0 runs on the repeat count held at the start, not its own: with its own count 2 and a
    // start of {1,5} it prints as 2:5.
    for (std::size_t fr = 0; fr < f.repeats.size(); ++fr)
      line += (fr ? " " : "") + std::to_string(f.repeats[fr]) + ":" + std::to_string(f.frame_passes[fr]) +
              (f.attack_frames[fr] ? "*" : "");
    out += line + "\n";
  }
  out +=
      "\nPasses at 18.2 a second, from the pass whose key starts the action (pass 0 draws its frame 0).\n"
      "startup: passes before the first in which an attack point is tested; active: from that pass to the\n"
      "last such; recovery: the passes after it until the fighter is back in the idle action, when a key\n"
      "can start the next. They are for a key held as the idle action begins a frame (the follow-up: as\n"
      "the jab's frame 4 begins); startup* and passes* give the spread over every moment a key (a hit,\n"
      "for 10 and 11) can land. dx, dy: the movement over the action. chain: the passes whose controls\n"
      "start the follow-up while the jab's key is down. reach: the distances in front of the fighter at\n"
      "which a tested point lands on the opponent standing in its idle frame 0.\n";
  return out;
}

std::string frames_json(const std::vector<ActionFacts>& facts) {
  std::string out;
  for (const ActionFacts& f : facts) {
    std::string tests, reach, frames;
    for (const int t : f.tests) tests += (tests.empty() ? "" : ",") + std::to_string(t);
    for (const auto& r : f.reach) reach += (reach.empty() ? "" : ",") + pair_json(r);
    for (std::size_t fr = 0; fr < f.repeats.size(); ++fr)
      frames += std::string(fr ? "," : "") + "{\"repeat\":" + std::to_string(f.repeats[fr]) +
                ",\"passes\":" + std::to_string(f.frame_passes[fr]) +
                ",\"attack\":" + (f.attack_frames[fr] ? "true" : "false") + "}";
    // Optional figures without a value become null. The text in then goes through json_quote; the
    // other values are numbers and fixed words that need no escaping.
    out += "{\"action\":" + std::to_string(f.action) + ",\"facing\":\"" + (f.facing == 0 ? "a" : "b") +
           "\",\"passes\":" + std::to_string(f.passes) + ",\"startup\":" + number_or_null(f.startup) +
           ",\"active\":" + number_or_null(f.active) + ",\"recovery\":" + std::to_string(f.recovery) +
           ",\"tests\":[" + tests + "],\"startup_range\":" + (f.startup_range ? pair_json(*f.startup_range) : "null") +
           ",\"passes_range\":" + pair_json(f.passes_range) + ",\"movement\":{\"dx\":" + std::to_string(f.dx) +
           ",\"dy\":" + std::to_string(f.dy) + "},\"chain_window\":" + (f.chain ? pair_json(*f.chain) : "null") +
           ",\"reach\":[" + reach + "],\"start\":{\"Rcnt\":" + std::to_string(f.start.Rcnt) +
           ",\"Rpt\":" + std::to_string(f.start.Rpt) + "},\"frames\":[" + frames + "],\"then\":" +
           json_quote(f.then) + "}\n";
  }
  return out;
}

}  // namespace z20::tools
