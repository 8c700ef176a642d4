// The lobby's binary frames (docs/LOBBY.md) as both of their ends know them:
// the lobby (hosts/lobby), which checks them and hands them on, and the
// players and watchers (hosts/netplay, the page), which write and read what
// they carry. Each frame is a kind (u8), the room's code, then the kind's
// bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hosts {

constexpr std::size_t room_code_size = 8;  // ASCII
constexpr std::size_t relay_header = 1 + room_code_size;

// The kinds: a game packet between the players; what a room's creator hands
// the lobby for the room's watchers: its confirmed keys a few ticks a frame,
// a state of a confirmed tick in parts, and its hello (its version and game
// files, as the players compare them), which a watcher gets before anything.
constexpr std::uint8_t kind_game = 1, kind_keys = 2, kind_state = 3, kind_hello = 4;
// The lobby's protocol (its welcome says it) from which it takes a hello: an
// older one closes the connection that sends one.
constexpr int hello_protocol = 2;

constexpr std::size_t max_game_packet = 1200;  // a game packet, a key frame's bytes
constexpr std::size_t state_head = 8;          // a state's part: offset (u32), total (u32)
constexpr std::size_t state_part = 16384;      // then at most this many of the file's bytes
constexpr std::size_t max_state = 4 << 20;     // the whole file
constexpr std::size_t max_hello = 64;          // a hello's bytes

// The most bytes a frame of `kind` has, its header and all; 0 for a kind
// that is none of these.
constexpr std::size_t max_relay_frame(std::uint8_t kind) {
  switch (kind) {
    case kind_game:
    case kind_keys: return relay_header + max_game_packet;
    case kind_state: return relay_header + state_head + state_part;
    case kind_hello: return relay_header + max_hello;
    default: return 0;
  }
}

}  // namespace hosts
