// The speaker as samples at the machine's own time: sample n sounds at
// n / rate seconds after power-on, and each change of tone starts on the
// sample where its machine time falls. A host asks for the samples up to a
// moment (the end of a tick) and gets exactly those before it, so that the
// sound never drifts from the picture however long the run.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/media/synth.h"

namespace pc::media {

class ToneTrack {
 public:
  ToneTrack(int sample_rate, float amplitude);

  // The speaker's frequency from machine time `time` on (0: off).
  void set_hz(std::uint64_t time, unsigned hz);
  // Appends the samples from the last one given up to, not including, the
  // sample at machine time `time`.
  void render_until(std::uint64_t time, std::vector<float>& out);
  // The number of the sample that sounds at machine time `time`.
  std::uint64_t sample_at(std::uint64_t time) const;
  // Goes on from `time` at `hz`, with no samples for the time between (a
  // state loaded, a rewind): the wave keeps its phase, so nothing clicks.
  void restart(std::uint64_t time, unsigned hz);
  int sample_rate() const { return wave_.sample_rate(); }

  // The track where it stands: the wave, the next sample, the changes not
  // yet rendered (sample, frequency). set_moment puts it back exactly, or
  // refuses, changing nothing, a moment no track can be in.
  struct Moment {
    SquareWave::Moment wave;
    std::uint64_t next = 0;
    std::vector<std::pair<std::uint64_t, unsigned>> pending;
  };
  Moment moment() const;
  bool set_moment(const Moment& m);

 private:
  SquareWave wave_;
  std::uint64_t next_ = 0;  // the next sample to render
  std::vector<ToneAt> pending_;
  std::vector<std::uint64_t> pending_at_;  // the sample of each pending change
};

}  // namespace pc::media
