// The desync check: both machines hash the state of every 16th confirmed
// tick and send each other the hash; where the two differ at a tick, the
// machines have left each other and the match stops. The bookkeeping here,
// the packets and the stop in the session.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "hosts/netplay/protocol.h"
#include "hosts/netplay/rollback.h"

namespace netplay {

constexpr std::uint64_t hash_every = 16;  // ticks between two compared states

class DesyncCheck {
 public:
  // The hashes of the ticks to compare that are confirmed up to `confirmed`
  // and not hashed before, each once: kept here, and to be sent.
  std::vector<Hash> hash_confirmed(const Rollback& rb, std::uint64_t confirmed);
  // A hash of the other side's (a tick after `start_tick`, the session's first).
  void theirs(const Hash& h, std::uint64_t start_tick);
  // Compares the hashes of ticks both sides have; the first tick where they
  // differ, if any. Compared hashes are forgotten, as are the other side's of
  // ticks long confirmed that this side kept no state of.
  std::optional<std::uint64_t> compare(std::uint64_t confirmed);

 private:
  std::uint64_t hashed_ = 0;
  std::map<std::uint64_t, std::uint64_t> mine_, theirs_;
};

}  // namespace netplay
