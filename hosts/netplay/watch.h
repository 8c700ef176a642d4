// A watcher of a lobby's room: the match played again from the confirmed
// keys the room's creator hands the lobby (docs/LOBBY.md, Watchers), from
// the start or from a state of a confirmed tick for one who came later, a fixed
// delay behind the newest of them, at the game's speed (up to four times it
// while catching up), with no effect on the players: the watcher's own keys
// reach nothing, and what the lobby sends is all it has.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "hosts/netplay/settings.h"
#include "platform/machine.h"

namespace netplay {

// The ticks of a key frame (after the room's code: first tick, count, the
// ticks' keys), appended to `ahead` where they follow `known` (moved on);
// ticks at or before it are skipped. False when the frame does not read or
// leaves a gap.
bool take_key_frame(std::span<const std::uint8_t> payload, std::uint64_t& known, std::vector<Keys>& ahead);

// The watch a step at a time, as Match (play.h) is. The transport's packets
// are the lobby's frames of kind 4 (the room's hello), 2 (keys) and 3 (a
// part of a state), each after its kind byte, without the room's code. The
// hello comes first: a room of another version or other game files than
// these, or one that says neither, ends the watch (refused_status) before
// it shows a tick.
class Watch {
 public:
  Watch(const WatchSettings& settings, pc::SteppedWindow* window, bool waits = false);
  ~Watch();
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  // The ms until the next step is due; nothing once the watch is over.
  std::optional<int> step();
  // The exit status once over (the program's own when it ended), else -1.
  int status() const;

 private:
  struct Parts;
  std::unique_ptr<Parts> p_;
};

// Watches to the end on the booted machine; the exit status.
int watch(const WatchSettings& settings, pc::SteppedWindow* window);

}  // namespace netplay
