// A match over the network: this machine plays one fighter, the other
// machine the other, each running its own emulated PC at the game's pace
// with rollback (session.h) over the connection (link.h).
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "machine.h"
#include "rollback.h"

namespace netplay {

// Statuses of a session that did not end with the program.
constexpr int lost_status = 4;     // no host there, the connection lost, the other player gone
constexpr int refused_status = 5;  // another version or other game files
constexpr int desync_status = 6;   // the two machines differ

struct Settings {
  bool hosting = false;       // --host: fighter A; --join: fighter B
  std::string address;        // where to listen (empty: everywhere) or whom to join
  std::uint16_t port = 0;
  int input_delay = 0;        // ticks the local keys wait before they act
  int rollback = 8;           // ticks a correction may go back at most
  std::string version;        // this z20's version, compared with the peer's
  // The local player's keys at local ticks (--keys), already checked.
  std::vector<std::pair<std::uint64_t, Keys>> schedule;
};

struct Outputs {
  std::ostream* err = nullptr;
  // The confirmed outputs, in order: trace lines and key bytes (merged,
  // with the tick they acted at).
  std::function<void(const std::string&)> trace;
  std::function<void(const std::string& text, bool is_error)> terminal;  // the console's text
  std::function<void(std::uint64_t tick, std::uint8_t byte)> key;
};

// Runs the whole session on the booted machine: the program to its first
// state, the connection and its checks, the match, the end on both sides.
// `window` (may be null: headless) shows the screen and gives the keys.
// Returns the exit status.
int play(const Settings& settings, Outputs& outputs, pc::Backend* window);

// The pass probe's line of the tick now running, and the console's text,
// held until the tick is confirmed.
void hold_line(std::string line);
void hold_text(std::string text, bool is_error);
// A session is under way (the pass probe's lines go to hold_line).
bool active();

// Parses --host's "[ADDR:]PORT" or --join's "HOST:PORT"; false with `why`.
bool parse_endpoint(const std::string& text, bool port_only_allowed, std::string& host, std::uint16_t& port,
                    std::string& why);

}  // namespace netplay
