// The connection to the other machine as the session sees it: packets
// numbered as they go out and read through the Receiver as they come in,
// over any transport (transport.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "hosts/netplay/protocol.h"
#include "hosts/netplay/transport.h"

namespace netplay {

using Clock = std::chrono::steady_clock;

class Link {
 public:
  // Packets from `peer_player` (0: fighter A's, the host's; 1: the joiner's).
  Link(std::unique_ptr<Transport> transport, int peer_player);

  // Waits up to `timeout_ms` for the network and hands on every packet
  // that reads. Events meanwhile set connected() and closed().
  void service(int timeout_ms, const std::function<void(const Packet&)>& on_packet);
  // Hands a packet to the peer (reliable: it arrives, after all sent before).
  void send(Packet p, bool reliable);
  // Sends what is queued and waits up to `ms` for the peer to take it.
  void flush_and_close(int ms) { transport_->close(ms); }

  bool connected() const { return transport_->connected(); }
  bool closed() const { return transport_->closed(); }
  std::uint32_t rtt_ms() const { return transport_->rtt_ms(); }
  std::string peer() const { return transport_->peer(); }
  std::string why() const { return transport_->why(); }
  void confirmed(std::uint64_t tick, std::span<const std::uint8_t> keys) { transport_->confirmed(tick, keys); }
  void introduce(const Hello& hello) { transport_->introduce(hello); }
  bool state_wanted() const { return transport_->state_wanted(); }
  void send_state(std::span<const std::uint8_t> file) { transport_->send_state(file); }
  // When the peer was last heard from: a packet, or the connection made.
  Clock::time_point last_heard() const { return last_heard_; }
  const Receiver& receiver() const { return receiver_; }

 private:
  std::unique_ptr<Transport> transport_;
  bool was_connected_ = false;
  std::uint32_t next_sequence_ = 1;
  Receiver receiver_;
  Clock::time_point last_heard_ = Clock::now();
};

}  // namespace netplay
