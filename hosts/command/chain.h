// The backends a run of the command stands on, one wrapping the next: the
// tick limit (and the states due at each wait) over the clip's recording,
// over the window; headless, the chain ends in none.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "hosts/command/run.h"
#include "platform/machine.h"
#include "platform/media/clips.h"

namespace z20cmd {

// Saves the states due at this wait, stops the machine when it would move
// its clock past the last tick asked for, and otherwise hands every call on
// to the backend it wraps (none: headless).
struct TickLimit : pc::Backend {
  pc::Backend* inner = nullptr;
  std::optional<std::uint64_t> last_tick;
  bool stopped = false;
  std::function<void()> at_wait;
  std::function<void()> after_load;  // the window went back to a state
  std::uint64_t loads_seen = 0;

  void wait_until(std::uint64_t time) override;
  void speaker(unsigned hz) override {
    if (inner) inner->speaker(hz);
  }
  void program_ended(int status) override {
    if (inner) inner->program_ended(status);
  }
};

// Gives a clip the screen before every wait and every change of the speaker,
// at the machine's time, and hands every call on.
struct Recording : pc::Backend {
  pc::Backend* inner = nullptr;
  pc::clips::Clip* clip = nullptr;
  std::uint64_t end = 0;
  std::uint64_t shift = 0, last = 0;  // a state loaded in the window goes on later in the clip

  std::uint64_t clip_time();
  void wait_until(std::uint64_t time) override;
  void speaker(unsigned hz) override;
  void program_ended(int status) override;
};

}  // namespace z20cmd
