#include "set.h"

#include <algorithm>
#include <fstream>

#include "act.h"
#include "arena.h"
#include "text.h"

namespace z20::assetgen {

namespace {
constexpr int action_count = 12;
}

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
  for (const Move& m : set.moves) {
    set.facing0.push_back(make_action(m, build, set.palette, set.problems));
    set.facing1.push_back(mirrored(set.facing0.back()));
    for (int facing = 0; facing < 2; ++facing) {
      const std::string name = act_file_name(m, facing);
      Bytes bytes = encode_act(facing == 0 ? set.facing0.back() : set.facing1.back());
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
