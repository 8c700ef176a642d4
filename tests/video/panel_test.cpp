// Training mode's panel in a clip, read back exactly from GIFs: with
// --clip-overlay each picture is the game's frame with the meter painted
// over it where the window paints it (rows 158 on), the same picture above;
// without it the clip holds the game's own frames, those of --shot.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "platform/media/clips.h"
#include "tests/command/fight_set.h"
#include "tests/support/reader.h"
#include "tools/image.h"

namespace {

using fight::field;

constexpr std::int64_t clocks_per_tick = 65536;
constexpr int panel_top = 158;             // hosts/training/panel.h
constexpr int clip_panel_top = panel_top * 6 / 5;  // the last row of the 320x240 clip above it

// The clip's rows from `from` to `to` against the shot scaled to 320x240 by
// nearest neighbour (as the clip scales): the pixels that differ.
int differing(const z20::tools::Image& shot, const std::vector<std::uint8_t>& rgb, int from, int to) {
  int n = 0;
  for (int y = from; y < to; ++y)
    for (int x = 0; x < 320; ++x) {
      const int sy = (2 * y + 1) * shot.height / (2 * 240);
      const std::size_t s = static_cast<std::size_t>((sy * shot.width + x) * 3), c = static_cast<std::size_t>((y * 320 + x) * 3);
      n += shot.pixels[s] != rgb[c] || shot.pixels[s + 1] != rgb[c + 1] || shot.pixels[s + 2] != rgb[c + 2];
    }
  return n;
}

int differing(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int from, int to) {
  int n = 0;
  for (std::size_t i = static_cast<std::size_t>(from * 320); i < static_cast<std::size_t>(to * 320); ++i)
    n += a[3 * i] != b[3 * i] || a[3 * i + 1] != b[3 * i + 1] || a[3 * i + 2] != b[3 * i + 2];
  return n;
}

TEST(ClipPanel, WithTheOverlayTheMeterStandsOverTheGamesFramesWithoutItTheFramesAlone) {
  fixture::ScratchDir dir;
  fight::write(dir);
  // A holds the second strike from the start: exchanges for the meter.
  std::ofstream(dir.path() / "keys.txt") << "1 39 13\n60 93\n";
  const std::vector<std::string> base{"--headless", "--keys", "keys.txt", "--training", "--max-ticks", "90"};
  const auto with = [&base](std::vector<std::string> more) {
    more.insert(more.begin(), base.begin(), base.end());
    return fight::run(more);
  };
  ASSERT_EQ(with({"--trace", "trace.jsonl"}).status, 3);
  const std::vector<std::string> trace = fight::lines(fight::read(dir.path() / "trace.jsonl"));
  ASSERT_GT(trace.size(), 60u);

  // The match's passes after the first few, each with its shot.
  std::vector<std::string> plain_args{"--video", "plain.gif", "--video-scale", "1"};
  std::vector<std::size_t> passes;
  for (std::size_t i = 0; i < trace.size(); ++i) {
    if (!fight::is_match(trace[i]) || field(trace[i], "tick") < 30) continue;
    passes.push_back(i + 1);
    plain_args.insert(plain_args.end(), {"--shot", std::to_string(i + 1) + ":pass" + std::to_string(i + 1) + ".png"});
  }
  ASSERT_GT(passes.size(), 40u);
  const fight::Result plain = with(plain_args);
  ASSERT_EQ(plain.status, 3) << plain.err;
  const fight::Result over = with({"--video", "panel.gif", "--video-scale", "1", "--clip-overlay"});
  ASSERT_EQ(over.status, 3) << over.err;

  // A GIF's pictures fall on 2/100 s steps, each the screen of the last pass
  // that began at or before it.
  const double step = 1193182 / 50.0;
  std::vector<std::int64_t> at;
  std::vector<std::size_t> shown;
  for (std::int64_t s = static_cast<std::int64_t>(std::ceil(31 * clocks_per_tick / step));; ++s) {
    const std::int64_t t = std::llround(s * step);
    std::size_t last = 0;
    for (const std::size_t p : passes)
      if (field(trace[p - 1], "tick") * clocks_per_tick <= t) last = p;
    if (field(trace[passes.back() - 1], "tick") * clocks_per_tick < t) break;
    at.push_back(t);
    shown.push_back(last);
  }
  ASSERT_GT(at.size(), 30u);
  pc::clips::ReadClip p, o;
  std::string error;
  ASSERT_TRUE(pc::clips::read_clip((dir.path() / "plain.gif").string(), at, p, error)) << error;
  ASSERT_TRUE(pc::clips::read_clip((dir.path() / "panel.gif").string(), at, o, error)) << error;
  ASSERT_EQ(p.pictures.size(), at.size());
  ASSERT_EQ(o.pictures.size(), at.size());
  std::set<std::vector<std::uint8_t>> panels;
  for (std::size_t i = 0; i < at.size(); ++i) {
    SCOPED_TRACE("at " + std::to_string(at[i]) + ", pass " + std::to_string(shown[i]));
    const z20::tools::Image shot = z20::tools::read_png(dir.path() / ("pass" + std::to_string(shown[i]) + ".png"));
    ASSERT_EQ(shot.height, 200);
    EXPECT_EQ(differing(shot, p.pictures[i], 0, 240), 0) << "without the overlay: the game's frame";
    EXPECT_EQ(differing(p.pictures[i], o.pictures[i], 0, clip_panel_top), 0) << "above the meter: the same";
    EXPECT_GT(differing(p.pictures[i], o.pictures[i], clip_panel_top + 1, 240), 2000) << "the meter";
    panels.insert(std::vector<std::uint8_t>(o.pictures[i].begin() + (clip_panel_top + 1) * 320 * 3, o.pictures[i].end()));
  }
  EXPECT_GT(panels.size(), 5u) << "the meter goes on pass by pass";
}

}  // namespace
