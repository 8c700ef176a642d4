// Waits that need no switch of contexts. On the page a switch unwinds one
// stack and rewinds the other (Asyncify), dear beside a native fiber's; a
// host loop that only resumes the program at once (advance's ticks between,
// a headless run's every wait) can instead let the program run on through
// them. The program's run is the same either way: nothing else runs between.
#pragma once

#include <cstdint>

namespace pc::web {

// While one lives, a wait stays in the program unless the host's loop would
// end there: a wait for a tick once `tick` has been delivered
// (pc::advance_to's end), or never with `to_end` (pc::run without a backend).
struct RunThrough {
  explicit RunThrough(std::uint64_t tick);
  ~RunThrough();
  RunThrough(const RunThrough&) = delete;
  RunThrough& operator=(const RunThrough&) = delete;
  static constexpr std::uint64_t to_end = UINT64_MAX;

 private:
  std::uint64_t before_;
  bool active_before_;
};

}  // namespace pc::web
