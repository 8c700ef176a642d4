// The speaker at the machine's time: samples a tick never drift from the
// clock, and a tone starts on the sample of its moment.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/machine.h"
#include "platform/media/tone_track.h"

namespace {

using pc::media::ToneTrack;

TEST(ToneTrack, TicksGetExactlyTheSamplesOfTheirTime) {
  ToneTrack track(48000, 0.5f);
  std::vector<float> out;
  std::size_t smallest = ~std::size_t{0}, largest = 0;
  std::uint64_t total = 0;
  // The first ticks one by one, then ten hours in a few jumps to the track.
  for (std::uint64_t k = 1; k <= 655000; k += (k < 100 ? 1 : 65500)) {
    out.clear();
    if (k >= 100) {
      track.restart(pc::tick_time(k - 1), 0);
      total = track.sample_at(pc::tick_time(k - 1));
    }
    track.render_until(pc::tick_time(k), out);
    if (k < 100) {
      smallest = std::min(smallest, out.size());
      largest = std::max(largest, out.size());
    }
    total += out.size();
    ASSERT_EQ(total, track.sample_at(pc::tick_time(k)));
  }
  // 48000 / 18.2065 = 2636.4 samples a tick: never more than one apart.
  EXPECT_EQ(smallest, 2636u);
  EXPECT_EQ(largest, 2637u);
  EXPECT_EQ(track.sample_at(pc::units_per_second * 3600), 48000u * 3600u);
}

TEST(ToneTrack, ToneStartsAndEndsOnTheSamplesOfItsMoments) {
  ToneTrack track(48000, 0.5f);
  const std::uint64_t on = pc::tick_time(3) + pc::units_per_ms * 2, off = on + pc::units_per_ms * 40;
  track.set_hz(on, 1000);
  track.set_hz(off, 0);
  std::vector<float> out;
  track.render_until(pc::tick_time(6), out);
  const auto first_loud = [&](std::size_t from) {
    for (std::size_t i = from; i < out.size(); ++i)
      if (std::fabs(out[i]) > 0.01f) return i;
    return out.size();
  };
  const std::size_t start = first_loud(0);
  EXPECT_NEAR(static_cast<double>(start), static_cast<double>(track.sample_at(on)), 2.0);
  std::size_t last = start;
  for (std::size_t i = start; i < out.size(); ++i)
    if (std::fabs(out[i]) > 0.01f) last = i;
  // The tone fades out over its ramp after its end.
  EXPECT_GE(last, track.sample_at(off) - 1);
  EXPECT_LT(last, track.sample_at(off) + 200);
}

TEST(ToneTrack, RestartSkipsTheTimeJumpedOver) {
  ToneTrack track(48000, 0.5f);
  std::vector<float> out;
  track.render_until(pc::tick_time(100), out);
  track.restart(pc::tick_time(40), 0);
  out.clear();
  track.render_until(pc::tick_time(41), out);
  EXPECT_EQ(out.size(), track.sample_at(pc::tick_time(41)) - track.sample_at(pc::tick_time(40)));
}

}  // namespace
