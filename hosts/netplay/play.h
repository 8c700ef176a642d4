// A match over the network: this machine plays one fighter, the other
// machine the other, each running its own emulated PC at the game's pace
// with rollback (rollback.h) over the connection (link.h) that a transport
// carries (transport.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "hosts/netplay/held.h"
#include "hosts/netplay/settings.h"
#include "platform/machine.h"

namespace netplay {

// Runs the whole session on the booted machine: the program to its first
// state, the connection (settings.open) and its checks, the match, the end
// on both sides. What the host writes of each tick meanwhile (its trace
// lines, the console's text) it puts in `held`, which the session hands on
// as the ticks are confirmed. `window` (may be null: headless) shows the
// screen and gives the keys. Returns the exit status.
int play(const Settings& settings, Outputs& outputs, Held& held, pc::SteppedWindow* window);

// The same session a step at a time, for a host that runs it from its own
// loop (the page's frames): each step does what is due and says how long
// until the next one is, without waiting; play() is a loop of steps that
// wait themselves (`waits`).
class Match {
 public:
  Match(const Settings& settings, Outputs& outputs, Held& held, pc::SteppedWindow* window, bool waits = false);
  ~Match();
  Match(const Match&) = delete;
  Match& operator=(const Match&) = delete;

  // The ms until the next step is due; nothing once the session is over.
  std::optional<int> step();
  // The exit status once over, else -1.
  int status() const;
  // What the window's title shows: the last correction's depth, the deepest, the round trip.
  int last_depth() const;
  int deepest() const;
  std::uint32_t rtt_ms() const;

 private:
  struct Parts;
  std::unique_ptr<Parts> p_;
};

// Parses --host's "[ADDR:]PORT" or --join's "HOST:PORT"; false with `why`.
bool parse_endpoint(const std::string& text, bool port_only_allowed, std::string& host, std::uint16_t& port,
                    std::string& why);

}  // namespace netplay
