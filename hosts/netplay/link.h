// The connection to the other machine over ENet: one peer, one channel,
// every packet read through the Receiver before anything sees it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "protocol.h"

struct _ENetHost;
struct _ENetPeer;

namespace netplay {

using Clock = std::chrono::steady_clock;

class Link {
 public:
  ~Link();
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // Listens on `address` (empty: every address) and `port`; null with `why`.
  static std::unique_ptr<Link> listen(const std::string& address, std::uint16_t port, std::string& why);
  // Asks `host`:`port` for a connection; null with `why`.
  static std::unique_ptr<Link> dial(const std::string& host, std::uint16_t port, std::string& why);

  // Waits up to `timeout_ms` for the network and hands on every packet
  // that reads (from the connected peer only). Events meanwhile set
  // connected() and closed().
  void service(int timeout_ms, const std::function<void(const Packet&)>& on_packet);
  // Hands a packet to the peer (reliable: resent until it arrives).
  void send(Packet p, bool reliable);
  // Sends what is queued and waits up to `ms` for the peer to take it.
  void flush_and_close(int ms);

  bool connected() const { return peer_ != nullptr && !closed_; }
  bool closed() const { return closed_; }
  std::uint32_t rtt_ms() const;
  Clock::time_point last_heard() const { return last_heard_; }
  const Receiver& receiver() const { return receiver_; }

 private:
  Link(_ENetHost* host, bool dialing);

  _ENetHost* host_;
  _ENetPeer* peer_ = nullptr;
  bool closed_ = false;
  std::uint32_t next_sequence_ = 1;
  Receiver receiver_;
  Clock::time_point last_heard_ = Clock::now();
};

}  // namespace netplay
