#include "platform/media/synth.h"

#include <algorithm>
#include <cmath>

namespace pc::media {
namespace {

// The correction of a unit step's edge over one sample either side of it
// (polynomial band-limited step), for a phase `t` and a step `dt` per sample.
double blep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

}  // namespace

SquareWave::SquareWave(int sample_rate, float amplitude)
    : rate_(sample_rate), amplitude_(amplitude), ramp_(std::max(1, sample_rate / 500)) {}

void SquareWave::set_hz(unsigned hz) {
  // Above the highest frequency the output rate can carry, nothing sounds.
  if (hz == 0 || 2.0 * hz >= rate_ * 0.9) {
    on_ = false;
    return;
  }
  if (gain_ == 0) phase_ = 0;  // a fresh tone starts on its edge
  step_ = static_cast<double>(hz) / rate_;
  on_ = true;
}

bool SquareWave::set_moment(const Moment& m) {
  // Written so that NaN fails every test.
  if (!(m.phase >= 0 && m.phase < 1) || !(m.step >= 0 && 2.0 * m.step < 0.9) || !(m.gain >= 0 && m.gain <= 1))
    return false;
  phase_ = m.phase;
  step_ = m.step;
  on_ = m.on;
  gain_ = m.gain;
  return true;
}

float SquareWave::next() {
  const float target = on_ ? 1.0f : 0.0f;
  if (gain_ < target) gain_ = std::min(target, gain_ + 1.0f / ramp_);
  if (gain_ > target) gain_ = std::max(target, gain_ - 1.0f / ramp_);
  if (gain_ == 0) return 0.0f;

  double v = phase_ < 0.5 ? 1.0 : -1.0;
  v += blep(phase_, step_);
  v -= blep(std::fmod(phase_ + 0.5, 1.0), step_);
  phase_ += step_;
  if (phase_ >= 1.0) phase_ -= 1.0;
  return static_cast<float>(v) * gain_ * amplitude_;
}

void SquareWave::render(std::span<float> out) {
  if (!on_ && gain_ == 0) {  // silence, as most of the time
    std::fill(out.begin(), out.end(), 0.0f);
    return;
  }
  for (float& s : out) s = next();
}

void render_with_changes(SquareWave& wave, std::span<float> out, std::span<const ToneAt> changes) {
  std::size_t at = 0;
  for (const ToneAt& c : changes) {
    const std::size_t until = std::clamp(c.offset, at, out.size());
    wave.render(out.subspan(at, until - at));
    at = until;
    wave.set_hz(c.hz);
  }
  wave.render(out.subspan(at));
}

}  // namespace pc::media
