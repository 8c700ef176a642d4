// Rollback over the emulated PC: the local player's keys apply at once, the
// remote player's are predicted (no change: its keys stay as last known)
// until they arrive; when they arrive for a tick already run and differ, the
// machine goes back to that tick's state and runs the ticks since again with
// the right keys. No network here: the host loop hands keys in and out.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "hosts/netplay/settings.h"
#include "platform/host.h"

namespace netplay {

// Starts `program` on the booted machine and runs it alone, without keys,
// to the first tick a state can be taken of (its files read); false when it
// ended before (a missing file, no XMS).
bool start_to_first_state(const pc::Program& program);

// The whole machine state as one number, for comparing two machines.
std::uint64_t state_hash(const pc::State& s);

class Rollback {
 public:
  // `local` is 0 (fighter A) or 1 (fighter B); `depth` the most ticks a
  // rollback may go back. The machine has been started and stands at a
  // tick a state can be taken of, before any key of either player.
  Rollback(int local, int depth, const pc::Program& program);

  std::uint64_t tick() const { return pc::ticks(); }
  std::uint64_t start_tick() const { return start_; }
  // The remote player's keys are known for every tick up to here.
  std::uint64_t remote_known() const { return remote_.size() + start_; }
  // Every key of both players is known, and has been applied, up to here.
  std::uint64_t confirmed() const { return std::min(remote_known(), tick()); }

  // The local player's keys for `tick` (later than every tick given before
  // and than the current one), sealed: nothing is added to a tick later.
  void local(std::uint64_t tick, Keys keys);
  std::uint64_t local_known() const { return local_.size() + start_; }
  const Keys& local_keys(std::uint64_t tick) const { return local_[tick - start_ - 1]; }
  // The remote player's keys for the next tick it has not given yet; false
  // (and nothing kept) when that lies too far ahead of this machine.
  bool remote(Keys keys);

  // The next tick may run now: the local keys for it are sealed, it lies no
  // more than `depth` ticks past the confirmed ones, and a state to come
  // back to exists.
  bool can_advance() const;
  // Runs the next tick with the local keys and the remote keys known or
  // predicted, and keeps its state.
  void advance();
  // Goes back to the first tick whose remote keys arrived different from
  // those applied, and runs again to the present. The ticks gone back (0:
  // none needed).
  int correct();

  // The merged keys of a confirmed tick: fighter A's, then fighter B's.
  Keys merged(std::uint64_t tick) const;
  // The state kept of a tick no more than `depth` back; null otherwise.
  const pc::State* state_of(std::uint64_t tick) const;

  // Called with the tick gone back to, before the ticks since run again.
  std::function<void(std::uint64_t tick)> on_rewind;

  // Counts, for the session's end note.
  std::uint64_t rollbacks = 0, ticks_replayed = 0;
  int deepest = 0;
  int last_depth = 0;

 private:
  Keys applied_merged(std::uint64_t tick) const;
  pc::State& slot(std::uint64_t tick) { return states_[tick % states_.size()]; }

  int local_player_;
  int depth_;
  const pc::Program& program_;
  std::uint64_t start_;
  std::vector<Keys> local_;   // ticks start+1, start+2, ...
  std::vector<Keys> remote_;  // the same ticks, as far as they are known
  std::uint64_t wrong_from_ = 0;  // the first tick run with a wrong prediction; 0: none
  std::vector<pc::State> states_;
  std::vector<bool> held_;  // states_[i] holds the state of its tick
};

}  // namespace netplay
