// The PC speaker as a band-limited square wave: tones start and stop through
// a short ramp, so that neither makes a click, and a change of frequency
// keeps the phase.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace pc::media {

// The tone's peak for a volume setting of 0..100 percent: loudness grows
// about with the square of the setting, and a full square wave is harsh,
// so 100% peaks at 0.3 of full scale.
constexpr float tone_amplitude(int volume_percent) {
  const float v = static_cast<float>(std::clamp(volume_percent, 0, 100)) / 100.0f;
  return 0.3f * v * v;
}

// The sample, at `rate` a second, that machine time `time` (in units of
// `units_per_second`) falls in; whole seconds apart, so that the product
// fits in 64 bits for any time.
constexpr std::uint64_t sample_at(std::uint64_t time, std::uint64_t rate, std::uint64_t units_per_second) {
  return time / units_per_second * rate + time % units_per_second * rate / units_per_second;
}

class SquareWave {
 public:
  // `amplitude` is the peak of the full tone, 0..1.
  SquareWave(int sample_rate, float amplitude);

  // The frequency from the next sample on (0: silence).
  void set_hz(unsigned hz);
  // Fills `out` with the next samples.
  void render(std::span<float> out);

  int sample_rate() const { return rate_; }

  // Where the wave stands (a state of a host that must sound the same after
  // a load); set_moment puts it back, or refuses, changing nothing, values no
  // wave of this rate can hold.
  struct Moment {
    double phase = 0, step = 0;
    bool on = false;
    float gain = 0;
  };
  Moment moment() const { return {phase_, step_, on_, gain_}; }
  bool set_moment(const Moment& m);
  // Samples over which a tone fades in and out.
  int ramp_samples() const { return ramp_; }

 private:
  float next();

  int rate_;
  float amplitude_;
  int ramp_;
  double phase_ = 0;  // 0..1, the rising edge at 0
  double step_ = 0;   // cycles per sample of the sounding tone
  bool on_ = false;
  float gain_ = 0;    // the ramp, 0..1
};

// Speaker changes placed in a buffer: at sample `offset`, frequency `hz`.
struct ToneAt {
  std::size_t offset;
  unsigned hz;
};

// Renders `out`, applying the changes (in order of offset) where they fall.
void render_with_changes(SquareWave& wave, std::span<float> out, std::span<const ToneAt> changes);

}  // namespace pc::media
