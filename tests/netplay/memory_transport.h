// Two ends of a connection in memory, no sockets: each datagram waits its
// scripted delay (plus a random share of the jitter, so that some overtake
// others), and one in `lose_one_in` is lost (a reliable one comes a resend
// later instead). Made before a test forks its two sides, the memory shared
// by both processes; each side opens its end after the fork.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "hosts/netplay/transport.h"

namespace memory {

struct Script {
  int delay_ms = 0;
  int jitter_ms = 0;     // up to this much more, at random
  int lose_one_in = 0;   // 0: none lost
  std::uint32_t seed = 1;
};

// What the pair did, both directions together.
struct Counts {
  std::uint64_t sent = 0, lost = 0, resent = 0;
  std::uint64_t overtaken = 0;  // datagrams delivered before one sent earlier in their direction
};

class Pair {
 public:
  explicit Pair(const Script& script);
  ~Pair();
  Pair(const Pair&) = delete;
  Pair& operator=(const Pair&) = delete;

  // Side 0 or 1's end; each is opened once, in the process that plays it.
  std::unique_ptr<netplay::Transport> open(int side);
  Counts counts() const;

  struct Shared;

 private:
  Shared* shared_;
};

}  // namespace memory
