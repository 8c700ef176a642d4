#include "hosts/command/chain.h"

#include "platform/host.h"

namespace z20cmd {

void TickLimit::wait_until(std::uint64_t time) {
  if (at_wait) at_wait();
  if (inner) {
    inner->wait_until(time);
    if (pc::loads() != loads_seen && after_load) after_load();
    loads_seen = pc::loads();
    if (pc::waiting_for() != time) return;  // the wait of another moment now
  }
  // Compared in ticks: the time of a far tick would not fit the clock's units.
  if (last_tick && time / pc::units_per_tick >= *last_tick + (time % pc::units_per_tick != 0 ? 0 : 1)) {
    stopped = true;
    throw pc::ProgramExit{stopped_status};
  }
}

std::uint64_t Recording::clip_time() {
  const std::uint64_t t = pc::now() + shift;
  if (t < last) shift += last - t;
  return last = pc::now() + shift;
}

void Recording::wait_until(std::uint64_t time) {
  clip->screen(clip_time());
  if (inner) inner->wait_until(time);
}

void Recording::speaker(unsigned hz) {
  clip->speaker(clip_time(), hz);
  if (inner) inner->speaker(hz);
}

void Recording::program_ended(int status) {
  end = clip_time();
  clip->screen(end);
  if (inner) inner->program_ended(status);
}

}  // namespace z20cmd
