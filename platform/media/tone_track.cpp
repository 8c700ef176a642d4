/*
 * Turns timed frequency changes into samples. Changes queue under absolute sample numbers until a
 * render reaches them, then go to the wave as offsets into the newly appended stretch. Everything
 * counts from next_, which rendering never moves back but a restart or a restored moment may.
 */
#include "platform/media/tone_track.h"

#include <algorithm>

#include "platform/machine.h"

namespace pc::media {

ToneTrack::ToneTrack(int sample_rate, float amplitude) : wave_(sample_rate, amplitude) {}

std::uint64_t ToneTrack::sample_at(std::uint64_t time) const {
  return media::sample_at(time, static_cast<std::uint64_t>(wave_.sample_rate()), units_per_second);
}

void ToneTrack::set_hz(std::uint64_t time, unsigned hz) {
  pending_.push_back({0, hz});
  // A change timed before next_ moves up to it, as the offset taken in render_until is unsigned
  // and would wrap.
  pending_at_.push_back(std::max(sample_at(time), next_));
}

void ToneTrack::render_until(std::uint64_t time, std::vector<float>& out) {
  const std::uint64_t end = std::max(sample_at(time), next_);
  const auto n = static_cast<std::size_t>(end - next_);
  const std::size_t at = out.size();
  out.resize(at + n);
  std::vector<ToneAt> now;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    // With next_ 100 and end 150, a change at 120 gets offset 20; one at 150 waits for the next
    // call.
    if (pending_at_[i] < end) {
      now.push_back({static_cast<std::size_t>(pending_at_[i] - next_), pending_[i].hz});
    } else {
      pending_[kept] = pending_[i];
      pending_at_[kept++] = pending_at_[i];
    }
  }
  pending_.resize(kept);
  pending_at_.resize(kept);
  render_with_changes(wave_, std::span<float>(out.data() + at, n), now);
  next_ = end;
}

void ToneTrack::restart(std::uint64_t time, unsigned hz) {
  pending_.clear();
  pending_at_.clear();
  next_ = sample_at(time);
  wave_.set_hz(hz);
}

ToneTrack::Moment ToneTrack::moment() const {
  Moment m{wave_.moment(), next_, {}};
  for (std::size_t i = 0; i < pending_.size(); ++i) m.pending.emplace_back(pending_at_[i], pending_[i].hz);
  return m;
}

bool ToneTrack::set_moment(const Moment& m) {
  for (const auto& [at, hz] : m.pending)
    if (at < m.next) return false;
  // Tried on a copy, so a refusal leaves the track untouched.
  SquareWave wave = wave_;
  if (!wave.set_moment(m.wave)) return false;
  wave_ = wave;
  next_ = m.next;
  pending_.clear();
  pending_at_.clear();
  for (const auto& [at, hz] : m.pending) {
    pending_.push_back({0, hz});
    pending_at_.push_back(at);
  }
  return true;
}

}  // namespace pc::media
