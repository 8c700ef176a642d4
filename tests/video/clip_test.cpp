// A clip of a scripted fight to the knock-out read back with FFmpeg's
// libraries: a picture at every pass that changed the screen, at the pass's
// time, the knock-out pauses at their length, the pictures those of the
// headless shots scaled to 4:3, and the hit tone where the trace has hits;
// and the same run as a GIF, its pictures on its 2/100 s steps, as long as
// the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "platform/machine.h"
#include "platform/media/clips.h"
#include "tests/command/fight_set.h"
#include "tests/support/reader.h"
#include "tools/image.h"

namespace {

namespace fs = std::filesystem;
using fight::field;

constexpr std::int64_t clocks_per_tick = 65536;

// The energy of `hz` in `n` samples from `from`, against all of their energy.
double share_of(const std::vector<float>& s, std::size_t from, std::size_t n, double hz) {
  double re = 0, im = 0, all = 0;
  for (std::size_t i = 0; i < n && from + i < s.size(); ++i) {
    const double v = s[from + i];
    const double a = 2 * M_PI * hz * static_cast<double>(i) / pc::clips::sample_rate_hz;
    re += v * std::cos(a);
    im += v * std::sin(a);
    all += v * v;
  }
  return all > 0 ? 2 * (re * re + im * im) / (static_cast<double>(n) * all) : 0;
}

double rms(const std::vector<float>& s, std::size_t from, std::size_t n) {
  double all = 0;
  for (std::size_t i = 0; i < n && from + i < s.size(); ++i) all += double{s[from + i]} * s[from + i];
  return std::sqrt(all / static_cast<double>(n));
}

std::size_t sample_of(std::int64_t clocks) {
  return static_cast<std::size_t>(clocks * pc::clips::sample_rate_hz / 1193182);
}

// The shot scaled to the clip's size by nearest neighbour, against the
// clip's picture: the mean difference per channel.
double mean_difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) sum += std::abs(int{a[i]} - int{b[i]});
  return a.size() == b.size() ? sum / static_cast<double>(a.size()) : 255;
}

double mean_difference(const z20::tools::Image& shot, const std::vector<std::uint8_t>& rgb, int w, int h) {
  double sum = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int sx = (2 * x + 1) * shot.width / (2 * w), sy = (2 * y + 1) * shot.height / (2 * h);
      for (int c = 0; c < 3; ++c)
        sum += std::abs(int{shot.pixels[static_cast<std::size_t>((sy * shot.width + sx) * 3 + c)]} -
                        int{rgb[static_cast<std::size_t>((y * w + x) * 3 + c)]});
    }
  return sum / (3.0 * w * h);
}

class Clip : public ::testing::Test {
 protected:
  // One fight for the suite: A holds R and strikes B down to the knock-out,
  // first to learn its passes, then with a clip and a shot of every pass.
  static void SetUpTestSuite() {
    dir = new fixture::ScratchDir;
    fight::write(*dir);
    std::ofstream(dir->path() / "keys.txt") << "1 39 13\n120 93\n";
    std::vector<std::string> args{"--headless", "--keys", "keys.txt", "--trace", "trace.jsonl", "--max-ticks", "5000"};
    fight::run(args);
    trace = fight::lines(fight::read(dir->path() / "trace.jsonl"));
    for (std::size_t p = 1; p <= trace.size(); ++p) args.insert(args.end(), {"--shot", std::to_string(p) + ":" + shot(p)});
    gif = fight::run({"--headless", "--keys", "keys.txt", "--video", "fight.gif", "--video-scale", "1"});
    args.insert(args.end(), {"--video", "fight.mp4", "--video-scale", "1"});
    result = fight::run(args);
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  static std::string shot(std::size_t pass) { return "pass" + std::to_string(pass) + ".png"; }
  static bool paused(std::size_t k) {
    return field(trace[k], "pwr", "B") == 0 && field(trace[k], "No", "B") == 11;
  }

  static inline fixture::ScratchDir* dir = nullptr;
  static inline fight::Result result, gif;
  static inline std::vector<std::string> trace;
};

// A picture at each pass that changed the screen, at the pass's tick, and
// the shot of that pass scaled; none at other times but the ends of the
// knock-out pauses, which last their 300 ms.
TEST_F(Clip, PicturesAreTheShotsAtThePassesAndPausesLastTheirLength) {
  ASSERT_EQ(result.status, 0) << result.err;
  ASSERT_GT(trace.size(), 100u);
  // The passes that start at a tick: the one before waited for it. (The
  // first match pass follows the loading line's pause, a pass after a
  // pause starts when it ends.)
  std::vector<std::size_t> regular;
  std::vector<std::int64_t> at;
  std::vector<std::int64_t> pause_ends;
  std::vector<std::int64_t> pause_starts;
  std::int64_t pause_end = 0;
  for (std::size_t i = 1; i < trace.size(); ++i) {
    ASSERT_TRUE(fight::is_match(trace[i])) << trace[i];
    const std::int64_t tick = field(trace[i], "tick");
    if (paused(i)) {
      // From the tick the pass waited for, or from the end of the pause before.
      const std::int64_t from = paused(i - 1) ? pause_end : (tick + 1) * clocks_per_tick * 1000;
      pause_end = from + 300 * 1193182;  // in the machine's units, 1000 to a clock
      pause_starts.push_back(from / 1000);
      pause_ends.push_back(pause_end / 1000);
    }
    if (i < 2 || paused(i - 1) || tick != field(trace[i - 1], "tick") + 1) continue;
    regular.push_back(i);
    at.push_back(tick * clocks_per_tick);
  }
  ASSERT_GE(pause_ends.size(), 2u);
  ASSERT_GT(regular.size(), 80u);

  pc::clips::ReadClip clip;
  std::string error;
  ASSERT_TRUE(pc::clips::read_clip((dir->path() / "fight.mp4").string(), at, clip, error)) << error;
  EXPECT_EQ(clip.container.substr(0, 3), "mov");
  EXPECT_EQ(clip.video_codec, "h264");
  EXPECT_EQ(clip.audio_codec, "aac");
  EXPECT_EQ(clip.width, 320);
  EXPECT_EQ(clip.height, 240);
  ASSERT_TRUE(std::is_sorted(clip.times.begin(), clip.times.end()));
  const std::set<std::int64_t> times(clip.times.begin(), clip.times.end());
  ASSERT_EQ(times.size(), clip.times.size()) << "two pictures at one time";

  int changes = 0;
  for (std::size_t k = 0; k < regular.size(); ++k) {
    const std::size_t i = regular[k];
    SCOPED_TRACE(trace[i]);
    const z20::tools::Image now = z20::tools::read_png(dir->path() / shot(i + 1));
    const z20::tools::Image before = z20::tools::read_png(dir->path() / shot(i));
    ASSERT_EQ(now.kind, z20::tools::Image::Kind::rgb);
    const bool changed = now.pixels != before.pixels;
    changes += changed;
    EXPECT_EQ(times.count(at[k]), changed ? 1u : 0u) << "at " << at[k];
    ASSERT_EQ(clip.pictures[k].size(), std::size_t{320 * 240 * 3});
    // H.264 keeps the picture to within a few levels...
    EXPECT_LT(mean_difference(now, clip.pictures[k], 320, 240), 2.0);
  }
  EXPECT_GT(changes, 50);
  // ... and one pass's picture differs from another's by more than that.
  EXPECT_GT(mean_difference(z20::tools::read_png(dir->path() / shot(1)), clip.pictures[1], 320, 240), 2.0);

  // The next picture after a paused pass comes when the pause ends.
  for (std::size_t k = 0; k < pause_ends.size(); ++k) {
    const auto next = times.upper_bound(pause_starts[k]);
    ASSERT_NE(next, times.end());
    EXPECT_EQ(*next, pause_ends[k]);
  }
  // Between the first and the last match pass, no picture at any other time.
  std::set<std::int64_t> expected(at.begin(), at.end());
  expected.insert(pause_ends.begin(), pause_ends.end());
  const std::int64_t second = field(trace[2], "tick") * clocks_per_tick;
  for (const std::int64_t t : clip.times) {
    if (t < second || t > at.back()) continue;
    EXPECT_TRUE(expected.count(t)) << "a picture at " << t << ", when no pass was shown";
  }
  // The clip goes on with the ending and the credits.
  EXPECT_GT(clip.times.back(), at.back() + 10 * clocks_per_tick);
}

TEST_F(Clip, HitToneWhereTheTraceHasHits) {
  ASSERT_EQ(result.status, 0) << result.err;
  pc::clips::ReadClip clip;
  std::string error;
  ASSERT_TRUE(pc::clips::read_clip((dir->path() / "fight.mp4").string(), {}, clip, error)) << error;
  const std::size_t window = 1200;  // 25 ms, inside the tick that the tone lasts
  int hits = 0, quiet = 0;
  for (std::size_t i = 1; i + 1 < trace.size(); ++i) {
    const std::int64_t tick = field(trace[i], "tick");
    const std::size_t from = sample_of(tick * clocks_per_tick) + 600;
    SCOPED_TRACE(trace[i]);
    if (paused(i - 1) || (i >= 2 && paused(i - 2))) continue;  // shown at the pause's end, not at its tick
    if (field(trace[i], "tone") == 1000) {
      ++hits;
      EXPECT_GT(rms(clip.sound, from, window), 0.02);
      EXPECT_GT(share_of(clip.sound, from, window, 1000), 0.7);
    } else if (field(trace[i + 1], "tick") == tick + 1) {
      ++quiet;
      EXPECT_LT(rms(clip.sound, from, window), 0.002);
    }
  }
  EXPECT_GE(hits, 50);
  EXPECT_GT(quiet, 20);
}

// A GIF's delays count hundredths of a second, and players show one under
// 2/100 s as 1/10 s: the GIF's pictures fall on 2/100 s steps, each the
// screen at its step (the last picture before it), the ending's quick fade
// at its own pace, the whole as long as the run to within a tick.
TEST_F(Clip, GifShowsTheScreenAtEachStepAndLastsTheRun) {
  ASSERT_EQ(result.status, 0) << result.err;
  ASSERT_EQ(gif.status, 0) << gif.err;
  pc::clips::ReadClip mp4, g;
  std::string error;
  ASSERT_TRUE(pc::clips::read_clip((dir->path() / "fight.mp4").string(), {}, mp4, error)) << error;
  const double step = 1193182 / 50.0;
  // The steps that show the run's pictures: the first at or after each.
  std::set<std::int64_t> steps;
  for (const std::int64_t t : mp4.times) steps.insert(static_cast<std::int64_t>(std::ceil(t / step - 1e-9)));
  std::vector<std::int64_t> at;
  for (const std::int64_t s : steps) at.push_back(std::llround(s * step));
  ASSERT_TRUE(pc::clips::read_clip((dir->path() / "fight.gif").string(), at, g, error)) << error;
  ASSERT_TRUE(pc::clips::read_clip((dir->path() / "fight.mp4").string(), at, mp4, error)) << error;
  EXPECT_EQ(g.video_codec, "gif");
  // Pictures closer than a step are one: fewer pictures than the run's.
  EXPECT_LT(g.times.size() + 40, mp4.times.size());
  ASSERT_EQ(g.times.size(), at.size());
  for (std::size_t i = 0; i < at.size(); ++i) {
    SCOPED_TRACE("picture " + std::to_string(i) + " at " + std::to_string(at[i]));
    EXPECT_NEAR(static_cast<double>(g.times[i]), static_cast<double>(at[i]), 1);
    if (i > 0) {
      EXPECT_GE(g.times[i] - g.times[i - 1], std::llround(step) - 1);
    }
    // The screen at that time, which the H.264 keeps to within a few levels.
    EXPECT_LT(mean_difference(g.pictures[i], mp4.pictures[i]), 2.0);
  }
  // As long as the run: the mp4's last picture is the end's.
  EXPECT_GE(g.end, mp4.times.back());
  EXPECT_LT(g.end, mp4.times.back() + clocks_per_tick);
}

}  // namespace
