// The lobby's binary frames (hosts/common/relay_frames.h, docs/LOBBY.md): a
// kind, the room's code, what follows. Kind 1 carries a game packet between
// the players; kinds 2, 3 and 4 are what a room's creator hands the lobby for
// the room's watchers: its confirmed keys a few ticks a frame, a state of a
// confirmed tick in parts, and its hello.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "hosts/common/relay_frames.h"
#include "hosts/netplay/protocol.h"

namespace netplay {

using hosts::kind_game, hosts::kind_keys, hosts::kind_state, hosts::kind_hello;
using hosts::max_relay_frame, hosts::max_state, hosts::relay_header, hosts::state_head, hosts::state_part;
static_assert(max_packet == hosts::max_game_packet, "a game packet fits the relay's frame");
static_assert(2 + 4 + 1 + max_version <= hosts::max_hello, "a hello fits its frame");

constexpr int keys_per_frame = 4;  // a watcher's keys go about 5 times a second

using Frame = std::vector<std::uint8_t>;

// The creator's confirmed keys gathered into kind-2 frames: first tick
// (u32), count (u8), each tick's keys after their count (u8).
class KeyFrames {
 public:
  // The tick's keys added; the frame when it is full, else none.
  Frame add(const std::string& code, std::uint64_t tick, std::span<const std::uint8_t> keys);
  // The frame of the ticks gathered so far; none when there are none.
  Frame flush(const std::string& code);

 private:
  std::vector<std::uint8_t> keys_;
  std::uint64_t first_ = 0;
  int count_ = 0;
};

// A state file as kind-3 frames: offset (u32), total (u32), at most
// state_part bytes of it. None for a file that is empty or over max_state.
std::vector<Frame> state_frames(const std::string& code, std::span<const std::uint8_t> file);

// A kind-3 frame's payload (after the kind and the code): its offset, the
// file's total and its bytes; false when it does not read.
struct StatePart {
  std::uint32_t offset = 0, total = 0;
  std::span<const std::uint8_t> bytes;
};
bool read_state_part(std::span<const std::uint8_t> payload, StatePart& part);

// The creator's hello as a kind-4 frame: its fields as the players' hello
// packet has them (protocol.h), without the packet's header.
Frame hello_frame(const std::string& code, const Hello& hello);
// A kind-4 frame's payload (after the kind and the code); false when it does
// not read whole.
bool read_hello_frame(std::span<const std::uint8_t> payload, Hello& hello);

}  // namespace netplay
