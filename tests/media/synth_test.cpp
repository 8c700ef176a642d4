// The speaker's square wave: its pitch, and tones that start and stop
// without a click.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/media/synth.h"

namespace {

using pc::media::render_with_changes;
using pc::media::SquareWave;
using pc::media::ToneAt;

constexpr int rate = 48000;
constexpr float amplitude = 0.5f;

int sign_changes(const std::vector<float>& s) {
  int n = 0;
  float last = 0;
  for (float v : s) {
    if (v == 0) continue;
    if (last != 0 && (v > 0) != (last > 0)) ++n;
    last = v;
  }
  return n;
}

TEST(SquareWave, CrossesZeroTwicePerCycle) {
  for (unsigned hz : {100u, 440u, 1000u, 3000u, 7919u}) {
    SquareWave wave(rate, amplitude);
    wave.set_hz(hz);
    std::vector<float> second(rate);
    wave.render(second);
    EXPECT_NEAR(sign_changes(second), 2 * static_cast<int>(hz), 1) << hz << " Hz";
  }
}

TEST(SquareWave, ToneStaysWithinItsAmplitudeAndIsMostlyFlat) {
  SquareWave wave(rate, amplitude);
  wave.set_hz(1000);
  std::vector<float> s(rate / 10);
  wave.render(s);
  int flat = 0;
  for (float v : s) {
    EXPECT_LE(std::fabs(v), amplitude * 1.01f);
    if (std::fabs(std::fabs(v) - amplitude) < 1e-4f) ++flat;
  }
  // 48 samples a cycle, two edges of two samples each rounded off.
  EXPECT_GT(flat, static_cast<int>(s.size()) * 8 / 10);
}

TEST(SquareWave, StartsAndEndsNearZero) {
  SquareWave wave(rate, amplitude);
  const std::size_t on = 1000, off = 1000 + 2400;  // a 50 ms tone
  std::vector<float> s(off + 2000, 1.0f);
  const ToneAt changes[] = {{on, 1000}, {off, 0}};
  render_with_changes(wave, s, changes);

  for (std::size_t i = 0; i < on; ++i) ASSERT_EQ(s[i], 0.0f) << "silence before, sample " << i;
  EXPECT_LT(std::fabs(s[on]), 0.02f * amplitude) << "first sample of the tone";
  // The full level is reached within the ramp, not at once.
  EXPECT_LT(std::fabs(s[on + 10]), 0.5f * amplitude);
  const auto ramp = static_cast<std::size_t>(wave.ramp_samples());
  EXPECT_LE(ramp, static_cast<std::size_t>(rate / 200)) << "a ramp of a few milliseconds";
  EXPECT_NEAR(std::fabs(s[on + ramp + 30]), amplitude, 0.01f);

  // After the stop the tone fades; its last sounding sample is near zero.
  std::size_t last = off;
  for (std::size_t i = off; i < s.size(); ++i) {
    if (s[i] != 0) last = i;
  }
  EXPECT_LE(last, off + ramp);
  EXPECT_LT(std::fabs(s[last]), 0.02f * amplitude) << "last sample of the tone";
  for (std::size_t i = last + 1; i < s.size(); ++i) ASSERT_EQ(s[i], 0.0f) << "silence after, sample " << i;

  // No step between neighbours bigger than an edge of the wave itself.
  float step = 0;
  for (std::size_t i = 1; i < s.size(); ++i) step = std::max(step, std::fabs(s[i] - s[i - 1]));
  EXPECT_LT(step, 2.0f * amplitude);
}

TEST(SquareWave, ShortTonesInOneBufferAllSound) {
  SquareWave wave(rate, amplitude);
  std::vector<float> s(256);
  // Two 1 ms blips inside one buffer of the device.
  const ToneAt changes[] = {{20, 1000}, {68, 0}, {150, 1000}, {198, 0}};
  render_with_changes(wave, s, changes);
  auto loud = [&](std::size_t a, std::size_t b) {
    float m = 0;
    for (std::size_t i = a; i < b; ++i) m = std::max(m, std::fabs(s[i]));
    return m;
  };
  EXPECT_GT(loud(20, 68), 0.1f * amplitude);
  EXPECT_GT(loud(150, 198), 0.1f * amplitude);
  EXPECT_EQ(loud(0, 20), 0.0f);
  EXPECT_EQ(loud(250, 256), 0.0f);
}

TEST(SquareWave, FrequenciesAboveTheOutputRangeAreSilent) {
  SquareWave wave(rate, amplitude);
  wave.set_hz(30000);
  std::vector<float> s(1000);
  wave.render(s);
  EXPECT_EQ(*std::max_element(s.begin(), s.end()), 0.0f);
}

}  // namespace
