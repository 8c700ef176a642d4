// The fighters at the arena's edges. The controls clamp a fighter's x into
// 0..270 before every tick, so that at the right edge 50 columns of screen
// are left from its position on. Every action, played there as the game plays
// it, shows the fighter whole, but for a strike reaching out in front of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/assets/act_reader.h"
#include "tests/assets/built_set.h"

namespace {

using z20_test::act;
using z20_test::Extent;
using z20_test::extent;
using z20_test::ReadFrame;

constexpr int screen_w = 320, screen_h = 200, clamp_lo = 0, clamp_hi = 270, floor_y = 90;

struct Shown {
  int frame, x, y;
};

// Where each tick draws the action's frames, started by a key or a hit at x
// (its first frame shows for one tick only, on the counter it finds), with
// the clamp before every tick. `lead` frames of another action play first,
// unchecked: the follow-up starts from the jab's frame 4.
std::vector<Shown> play(const std::vector<ReadFrame>& lead, const std::vector<ReadFrame>& frames, int x) {
  std::vector<Shown> shown;
  int y = floor_y;
  for (const auto* part : {&lead, &frames})
    for (std::size_t f = 0; f < part->size(); ++f)
      for (int k = 0; k < ((f == 0) ? 1 : std::max(1, (*part)[f].repeat)); ++k) {
        x = std::clamp(x, clamp_lo, clamp_hi);
        x += (*part)[f].dx[static_cast<std::size_t>(k)];
        y += (*part)[f].dy[static_cast<std::size_t>(k)];
        if (part == &frames) shown.push_back({static_cast<int>(f), x, y});
      }
  return shown;
}

TEST(Edges, EveryActionShowsTheFighterWholeAtBothEdges) {
  // A strike may reach out of the screen in front of the fighter when it
  // faces the edge (its opponent behind it or on top of it); nothing ever
  // reaches out behind it.
  struct Case {
    const char* stem;
    bool strike;
  } cases[] = {{"0", false}, {"4", false}, {"42", false}, {"41", false}, {"00", false}, {"01", false},
               {"1", true},  {"2", true},  {"3", true},   {"5", true},   {"6", true},   {"7", true}};
  for (const Case& c : cases)
    for (const char* facing : {"a", "b"})
      for (const int edge : {clamp_lo, clamp_hi}) {
        const std::string name = facing + std::string(c.stem);
        const std::vector<ReadFrame> frames = act(name);
        std::vector<ReadFrame> lead;
        if (c.stem == std::string("3")) {
          lead = act(facing + std::string("1"));
          lead.resize(4);
        }
        for (const Shown& s : play(lead, frames, edge)) {
          const Extent e = extent(frames[static_cast<std::size_t>(s.frame)]);
          const int left = s.x + e.x0, right = s.x + e.x1;
          const bool facing_right = facing[0] == 'a';
          const int back = facing_right ? left : right, front = facing_right ? right : left;
          const std::string where = name + " frame " + std::to_string(s.frame) + " from x " + std::to_string(edge) +
                                    ": columns " + std::to_string(left) + ".." + std::to_string(right);
          EXPECT_TRUE(back >= 0 && back < screen_w) << where << ": the back is cut";
          if (!c.strike) {
            EXPECT_TRUE(front >= 0 && front < screen_w) << where << ": the front is cut";
          }
          EXPECT_GE(s.y + e.y0, 0) << where;
          EXPECT_LT(s.y + e.y1, screen_h) << where;
        }
      }
}

}  // namespace
