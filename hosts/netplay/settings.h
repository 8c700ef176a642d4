// What a netplay session is given and where its outputs go; apart from
// the session itself, so that a build without netplay (the page's) names
// the same things.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace netplay {

using Keys = std::vector<std::uint8_t>;

class Transport;
// Opens the connection to the other machine (transport.h); null with `why`.
using Opener = std::function<std::unique_ptr<Transport>(std::string& why)>;

// Statuses of a session that did not end with the program.
constexpr int lost_status = 4;     // no host there, the connection lost, the other player gone
constexpr int refused_status = 5;  // another version or other game files
constexpr int desync_status = 6;   // the two machines differ

struct Settings {
  bool hosting = false;       // --host: fighter A; --join: fighter B
  std::string address;        // where to listen (empty: everywhere) or whom to join
  std::uint16_t port = 0;
  Opener open;                // the connection: ENet's to address and port, or another transport
  int input_delay = 0;        // ticks the local keys wait before they act
  int rollback = 8;           // ticks a correction may go back at most
  std::string version;        // this z20's version, compared with the peer's
  // How long the joiner waits for the connection, and either side for the
  // other's hello once connected, before it gives up: a page's connection
  // (ICE, then the lobby's relay) takes longer to open, and a page in a
  // room may take a moment to start its machine.
  int dial_seconds = 3;
  // The local player's keys at local ticks (--keys), already checked.
  std::vector<std::pair<std::uint64_t, Keys>> schedule;
};

// A watcher of a lobby's room (watch.h).
struct WatchSettings {
  Opener open;                  // the room's key frames, one a "packet"
  int delay_ticks = 18;         // how far behind the newest keys it plays: about a second
  std::string version;          // this z20's, compared with the room's
  std::ostream* err = nullptr;  // its messages
};

struct Outputs {
  std::ostream* err = nullptr;  // the session's messages
  // The key bytes of the confirmed ticks, both players' merged, with the
  // tick they acted at (the trace lines and the console's text go through
  // Held, held.h).
  std::function<void(std::uint64_t tick, std::uint8_t byte)> key;
};

}  // namespace netplay
