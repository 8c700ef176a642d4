#include "platform/media/pacing.h"

#include "platform/machine.h"

namespace pc::media {

Clock::duration wall_duration(std::uint64_t units) {
  // units / units_per_second seconds, without overflow: whole milliseconds
  // first, then the rest.
  const std::uint64_t ms = units / pc::units_per_ms;
  const std::uint64_t rest = units % pc::units_per_ms;
  const auto ns = std::chrono::nanoseconds(ms * 1000000ull + rest * 1000000ull / pc::units_per_ms);
  return std::chrono::duration_cast<Clock::duration>(ns);
}

Clock::time_point Pacer::deadline(std::uint64_t time, std::uint64_t machine_now, Clock::time_point wall_now) {
  if (!started_) {
    origin_ = wall_now - wall_duration(machine_now);
    started_ = true;
  }
  const Clock::time_point due = origin_ + wall_duration(time);
  // Late by less than a tick: due already, the machine catches up at once,
  // as a pass that overruns its tick does. Later than that: start again.
  if (wall_now - due > wall_duration(pc::units_per_tick)) {
    origin_ += wall_now - due;
    ++resyncs_;
    return wall_now;
  }
  return due;
}

}  // namespace pc::media
