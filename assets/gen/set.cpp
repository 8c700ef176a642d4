#include "assets/gen/set.h"

#include <algorithm>
#include <array>
#include <fstream>

#include "assets/gen/arena.h"
#include "assets/gen/text.h"
#include "fighters/act.h"

namespace z20::assetgen {

namespace {

constexpr int action_count = 12;
// Holding the jab's key into its frame 4 starts the follow-up in its place.
constexpr std::size_t jab = 1, jab_chain_frame = 4, follow_up = 3;

void widen(ActFrame& f, int w) {
  if (f.sprite.w >= w) return;
  std::vector<std::uint8_t> pixels;
  for (int y = 0; y < f.sprite.h; ++y)
    for (int x = 0; x < w; ++x) pixels.push_back(x < f.sprite.w ? f.sprite.at(x, y) : 0);
  f.sprite.w = w;
  f.sprite.pixels = std::move(pixels);
}

// The follow-up takes over from the jab's frame 4, or from its frame 3 when
// the key chains at once: the three frames share one width, so that the body
// stays put across the chain in the mirrored facing too.
void join_the_chain(std::vector<Action>& facing0, std::vector<std::string>& problems) {
  std::vector<ActFrame>& from = facing0[jab].frames;
  ActFrame& into = facing0[follow_up].frames[0];
  if (from.size() <= jab_chain_frame) {
    problems.push_back("moves.txt: the jab has no frame 4 to chain from");
    return;
  }
  const std::array<ActFrame*, 3> joined{&from[jab_chain_frame - 1], &from[jab_chain_frame], &into};
  if (std::ranges::any_of(joined, [&](const ActFrame* f) { return f->window_at != into.window_at; })) {
    problems.push_back("moves.txt: the jab's frames 3 and 4 and the follow-up's first frame reach behind the window unequally");
    return;
  }
  const int w = std::ranges::max(joined, {}, [](const ActFrame* f) { return f->sprite.w; })->sprite.w;
  for (ActFrame* f : joined) widen(*f, w);
}

// An action begins and ends inside the fighter's window (the follow-up
// begins where the jab left it): what comes before or after an action knows
// nothing of a wider frame's place. And every number fits its byte.
void check_places(const BuiltSet& set, int window, std::vector<std::string>& problems) {
  for (std::size_t n = 0; n < set.moves.size(); ++n) {
    const Move& m = set.moves[n];
    const std::vector<ActFrame>& frames = set.facing0[n].frames;
    for (const std::size_t i : {std::size_t{0}, frames.size() - 1})
      if ((frames[i].sprite.w != window || frames[i].window_at != 0) && !(n == follow_up && i == 0))
        problems.push_back(m.frames[i].where + ": the " + (i == 0 ? "first" : "last") + " frame of an action reaches " +
                           std::to_string(frames[i].sprite.w - window) + " columns out of the fighter's window");
    for (const std::vector<Action>* facing : {&set.facing0, &set.facing1})
      for (std::size_t i = 0; i < frames.size(); ++i) {
        const ActFrame& f = (*facing)[n].frames[i];
        bool fits = f.xa >= 0 && f.xa <= 255;
        for (const Step& s : f.steps) fits = fits && s.dx >= -127 && s.dx <= 127;
        for (const int v : {f.body.x1, f.body.x2, f.legs.x1, f.legs.x2}) fits = fits && v >= -128 && v <= 127;
        if (!fits) problems.push_back(m.frames[i].where + ": a step, box or attack point does not fit its byte");
      }
  }
}

}  // namespace

std::string act_file_name(const Move& move, int facing) { return (facing == 0 ? "a" : "b") + move.stem + ".act"; }

BuiltSet build_set(const std::filesystem::path& sources) {
  BuiltSet set;
  set.palette = read_palette(sources / "palette.txt");
  const Build build = read_build(sources / "fighter.txt");
  set.moves = read_moves(sources / "moves.txt");
  std::sort(set.moves.begin(), set.moves.end(), [](const Move& a, const Move& b) { return a.number < b.number; });
  if (set.moves.size() != action_count)
    throw SourceError("moves.txt: " + std::to_string(set.moves.size()) + " actions, not 12");
  for (int n = 0; n < action_count; ++n)
    if (set.moves[static_cast<std::size_t>(n)].number != n)
      throw SourceError("moves.txt: action " + std::to_string(n) + " is missing");

  set.back = render_arena(read_arena(sources / "arena.txt"), set.palette);
  set.files["back.pcx"] = encode_pcx(set.back, set.palette);
  for (const Move& m : set.moves) set.facing0.push_back(make_action(m, build, set.palette, set.problems));
  join_the_chain(set.facing0, set.problems);
  for (const Action& a : set.facing0) set.facing1.push_back(mirrored(a));
  check_places(set, static_cast<int>(build["window_w"]), set.problems);
  for (std::size_t n = 0; n < set.moves.size(); ++n) {
    for (int facing = 0; facing < 2; ++facing) {
      const std::string name = act_file_name(set.moves[n], facing);
      Bytes bytes = encode_act(facing == 0 ? set.facing0[n] : set.facing1[n]);
      // The game's own check of what it can load.
      if (const std::string why = z20::act_file_problem(bytes); !why.empty())
        set.problems.push_back(name + ": the game would refuse it: " + why);
      set.files[name] = std::move(bytes);
    }
  }
  return set;
}

void write_set(const BuiltSet& set, const std::filesystem::path& dir) {
  if (!set.problems.empty()) throw SourceError(set.problems.front());
  std::filesystem::create_directories(dir);
  for (const auto& [name, bytes] : set.files) {
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw SourceError((dir / name).string() + ": cannot be written");
  }
}

}  // namespace z20::assetgen
