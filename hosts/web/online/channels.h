// The datagrams of a netplay session on the page's two ways to the other
// player: a WebRTC data channel pair (one unordered without retransmission
// for the keys, one reliable and ordered for the packets sent reliably),
// or the lobby's relay over its WebSocket (docs/LOBBY.md), which a native
// z20 in a room uses too.
//
// On the data channels every datagram starts with the number of reliable
// packets sent before it (u32), so that a packet sent after a reliable one
// never overtakes it: it is held until that one has come, as the
// session's transport promises (hosts/netplay/transport.h). On the relay a
// datagram is the lobby's frame: kind 1, the room's code, the packet.
//
// Nothing here waits or touches the browser: the page's script carries the
// bytes, this shapes and judges them.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace web_online {

enum class Path : std::uint8_t {
  none = 0,      // no way to the other player yet
  unordered = 1, // the data channel for keys
  reliable = 2,  // the data channel for what must arrive
  relay = 3,     // the lobby's WebSocket
};

constexpr std::size_t max_held = 256;  // datagrams waiting for a reliable one

struct Datagram {
  Path path = Path::none;
  std::vector<std::uint8_t> bytes;
};

class Channels {
 public:
  explicit Channels(std::string code) : code_(std::move(code)) {}

  // How this side sends: by the data channels or by the relay (none: not
  // connected yet). The other side may send either way meanwhile.
  void use(bool relay) { relay_ = relay; }
  bool relayed() const { return relay_; }

  // The datagram that carries `packet` (sent reliably or not).
  Datagram wrap(std::span<const std::uint8_t> packet, bool reliable);

  // A datagram that came by `path`: hands on the packets it frees, in the
  // order they were sent. False for one that does not read (dropped whole).
  bool take(Path path, std::span<const std::uint8_t> bytes,
            const std::function<void(std::span<const std::uint8_t>)>& deliver);

  std::uint64_t dropped() const { return dropped_; }
  std::size_t held() const { return held_.size(); }

 private:
  void release(const std::function<void(std::span<const std::uint8_t>)>& deliver);

  std::string code_;
  bool relay_ = false;
  std::uint32_t reliable_sent_ = 0;  // reliable packets sent by the data channels
  std::uint32_t reliable_got_ = 0;   // and taken from the other side
  std::deque<std::pair<std::uint32_t, std::vector<std::uint8_t>>> held_;
  std::uint64_t dropped_ = 0;
};

}  // namespace web_online
