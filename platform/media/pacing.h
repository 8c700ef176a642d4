// Machine time held to the wall clock, for every host that runs the machine
// at its own pace (the window, netplay): the moment machine time t is due is
// origin + t, an absolute deadline, so that no error adds up. When the
// machine falls more than a tick behind, the clock starts again from now
// rather than letting the missed ticks pass in a burst.
#pragma once

#include <chrono>
#include <cstdint>

namespace pc::media {

using Clock = std::chrono::steady_clock;

// Machine time in units as a duration of the wall clock (rounded down).
Clock::duration wall_duration(std::uint64_t units);

class Pacer {
 public:
  // The wall-clock moment machine time `time` is due, as seen at wall time
  // `wall_now` with the machine's clock at `machine_now`. The first call
  // starts the clock: machine_now is then wall_now.
  Clock::time_point deadline(std::uint64_t time, std::uint64_t machine_now, Clock::time_point wall_now);

  // The next deadline starts the clock again, as the first one does (after
  // a pause: the machine goes on from the moment it is asked to).
  void restart() { started_ = false; }

  // Every deadline from now on comes `d` later (a machine ahead of its peer
  // waits for it).
  void delay(Clock::duration d) { origin_ += d; }

  // How often the clock started again from a late wait.
  int resyncs() const { return resyncs_; }

 private:
  bool started_ = false;
  Clock::time_point origin_{};  // the wall moment of machine time 0
  int resyncs_ = 0;
};

}  // namespace pc::media
