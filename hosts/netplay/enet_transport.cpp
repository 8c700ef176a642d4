/*
 * Carries packets to one other machine over an ENet host with a single peer slot and a single
 * channel. enet_listen and enet_dial start the library, create the host and return before there is
 * a connection; that comes later, as an event inside poll. No thread runs behind this, so poll has
 * to be called again and again for data to move and for connected() and closed() to change. Once
 * closed, an object stays closed.
 */
#include "hosts/netplay/enet_transport.h"

#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace netplay {

namespace {

// The static is set once per process, so a failed start is remembered and a successful one is
// undone at exit.
bool enet_ready(std::string& why) {
  static const bool ok = [] {
    if (enet_initialize() != 0) return false;
    std::atexit(enet_deinitialize);
    return true;
  }();
  if (!ok) why = "cannot start the network library";
  return ok;
}

class Enet : public Transport {
 public:
  Enet(ENetHost* host, std::string peer) : host_(host), peer_name_(std::move(peer)) {}
  ~Enet() override {
    // The peer lives in memory that the host owns, so it is let go before the host.
    if (peer_) enet_peer_reset(peer_);
    enet_host_destroy(host_);
  }
  Enet(const Enet&) = delete;
  Enet& operator=(const Enet&) = delete;

  void send(std::span<const std::uint8_t> bytes, bool reliable) override {
    if (!connected()) return;
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    // ENet owns the packet once enet_peer_send has taken it; a refused one is still ours to
    // destroy.
    if (packet && enet_peer_send(peer_, 0, packet) != 0) enet_packet_destroy(packet);
  }
  void poll(int timeout_ms, const OnBytes& on_bytes) override;
  bool connected() const override { return peer_ != nullptr && !closed_; }
  bool closed() const override { return closed_; }
  std::uint32_t rtt_ms() const override { return peer_ ? peer_->roundTripTime : 0; }
  std::string peer() const override { return peer_name_; }
  void close(int linger_ms) override;

 private:
  ENetHost* host_;
  std::string peer_name_;
  ENetPeer* peer_ = nullptr;
  bool closed_ = false;
};

void Enet::poll(int timeout_ms, const OnBytes& on_bytes) {
  ENetEvent e;
  int wait = timeout_ms < 0 ? 0 : timeout_ms;
  // Only the first call may block. The loop then drains what is queued until a call gives 0
  // (nothing more) or a negative value (a failure).
  while (enet_host_service(host_, &e, static_cast<enet_uint32>(wait)) > 0) {
    wait = 0;  // what came meanwhile, without waiting again
    switch (e.type) {
      case ENET_EVENT_TYPE_CONNECT:
        if (!peer_ && !closed_) {
          peer_ = e.peer;
          // The session's own silence rule (3 s) ends it; ENet's may take longer.
          enet_peer_timeout(peer_, 0, 5000, 8000);
        } else {
          enet_peer_reset(e.peer);
        }
        break;
      case ENET_EVENT_TYPE_RECEIVE:
        // The bytes are a view into the packet, which the next line destroys, so on_bytes must
        // copy what it wants to keep.
        if (e.peer == peer_ && !closed_) on_bytes({e.packet->data, e.packet->dataLength});
        enet_packet_destroy(e.packet);
        break;
      case ENET_EVENT_TYPE_DISCONNECT:
        if (e.peer == peer_) closed_ = true;
        break;
      case ENET_EVENT_TYPE_NONE:
        break;
    }
    if (closed_) break;
  }
}

void Enet::close(int linger_ms) {
  if (!connected()) {
    closed_ = true;
    return;
  }
  using Clock = std::chrono::steady_clock;
  // The disconnect waits for the packets already queued, so a goodbye sent just before can still
  // go out while the loop below runs the network.
  enet_peer_disconnect_later(peer_, 0);
  const auto until = Clock::now() + std::chrono::milliseconds(linger_ms);
  ENetEvent e;
  while (!closed_ && Clock::now() < until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (enet_host_service(host_, &e, static_cast<enet_uint32>(std::max<long long>(left, 1))) <= 0) continue;
    if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
    if (e.type == ENET_EVENT_TYPE_DISCONNECT && e.peer == peer_) closed_ = true;
  }
  // The time ran out with no answer: the reset frees the peer here without telling the other side.
  if (!closed_) enet_peer_reset(peer_);
  peer_ = nullptr;
  closed_ = true;
}

}  // namespace

std::unique_ptr<Transport> enet_listen(const std::string& address, std::uint16_t port, std::string& why) {
  if (!enet_ready(why)) return nullptr;
  ENetAddress a{};
  a.host = ENET_HOST_ANY;
  a.port = port;
  if (!address.empty() && enet_address_set_host(&a, address.c_str()) != 0) {
    why = "no such address: " + address;
    return nullptr;
  }
  ENetHost* h = enet_host_create(&a, 1, 1, 0, 0);
  if (!h) {
    why = "cannot listen on port " + std::to_string(port) + " (in use, or not ours to take)";
    return nullptr;
  }
  return std::make_unique<Enet>(h, "port " + std::to_string(port));
}

std::unique_ptr<Transport> enet_dial(const std::string& host, std::uint16_t port, std::string& why) {
  if (!enet_ready(why)) return nullptr;
  ENetAddress a{};
  if (enet_address_set_host(&a, host.c_str()) != 0) {
    why = "no such host: " + host;
    return nullptr;
  }
  a.port = port;
  // With no address to bind, this host takes no incoming connections.
  ENetHost* h = enet_host_create(nullptr, 1, 1, 0, 0);
  if (!h) {
    why = "cannot open a network socket";
    return nullptr;
  }
  auto t = std::make_unique<Enet>(h, host + ":" + std::to_string(port));
  // This only starts the request. If it fails, t already owns the host and destroys it on return.
  if (!enet_host_connect(h, &a, 1, 0)) {
    why = "cannot ask " + host + " for a connection";
    return nullptr;
  }
  return t;
}

}  // namespace netplay
