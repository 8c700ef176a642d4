#include "link.h"

#include <enet/enet.h>

#include <charconv>
#include <cstdlib>

#include "play.h"

namespace netplay {

namespace {

bool enet_ready(std::string& why) {
  static const bool ok = [] {
    if (enet_initialize() != 0) return false;
    std::atexit(enet_deinitialize);
    return true;
  }();
  if (!ok) why = "cannot start the network library";
  return ok;
}

}  // namespace

bool parse_endpoint(const std::string& text, bool port_only_allowed, std::string& host, std::uint16_t& port,
                    std::string& why) {
  const auto colon = text.rfind(':');
  std::string port_text = text;
  host.clear();
  if (colon != std::string::npos) {
    host = text.substr(0, colon);
    port_text = text.substr(colon + 1);
    // [::1]:PORT and the like: the brackets are not part of the name.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host.empty()) {
      why = "no address before the port in '" + text + "'";
      return false;
    }
  } else if (!port_only_allowed) {
    why = "'" + text + "' is not HOST:PORT";
    return false;
  }
  unsigned n = 0;
  const char* end = port_text.data() + port_text.size();
  const auto [at, ec] = std::from_chars(port_text.data(), end, n);
  if (port_text.empty() || ec != std::errc{} || at != end || n < 1 || n > 65535) {
    why = "'" + port_text + "' is not a port (1 to 65535)";
    return false;
  }
  port = static_cast<std::uint16_t>(n);
  return true;
}

Link::Link(ENetHost* host, bool dialing) : host_(host), receiver_(dialing ? 0 : 1) {}

Link::~Link() {
  if (peer_) enet_peer_reset(peer_);
  enet_host_destroy(host_);
}

std::unique_ptr<Link> Link::listen(const std::string& address, std::uint16_t port, std::string& why) {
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
  return std::unique_ptr<Link>(new Link(h, false));
}

std::unique_ptr<Link> Link::dial(const std::string& host, std::uint16_t port, std::string& why) {
  if (!enet_ready(why)) return nullptr;
  ENetAddress a{};
  if (enet_address_set_host(&a, host.c_str()) != 0) {
    why = "no such host: " + host;
    return nullptr;
  }
  a.port = port;
  ENetHost* h = enet_host_create(nullptr, 1, 1, 0, 0);
  if (!h) {
    why = "cannot open a network socket";
    return nullptr;
  }
  std::unique_ptr<Link> link(new Link(h, true));
  if (!enet_host_connect(h, &a, 1, 0)) {
    why = "cannot ask " + host + " for a connection";
    return nullptr;
  }
  return link;
}

void Link::service(int timeout_ms, const std::function<void(const Packet&)>& on_packet) {
  ENetEvent e;
  int wait = timeout_ms < 0 ? 0 : timeout_ms;
  while (enet_host_service(host_, &e, static_cast<enet_uint32>(wait)) > 0) {
    wait = 0;  // what came meanwhile, without waiting again
    switch (e.type) {
      case ENET_EVENT_TYPE_CONNECT:
        if (!peer_ && !closed_) {
          peer_ = e.peer;
          // Our own silence rule (3 s) ends the session; ENet's may take longer.
          enet_peer_timeout(peer_, 0, 5000, 8000);
          last_heard_ = Clock::now();
        } else {
          enet_peer_reset(e.peer);
        }
        break;
      case ENET_EVENT_TYPE_RECEIVE:
        if (e.peer == peer_ && !closed_) {
          last_heard_ = Clock::now();
          if (auto p = receiver_.take({e.packet->data, e.packet->dataLength})) on_packet(*p);
        }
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

void Link::send(Packet p, bool reliable) {
  if (!connected()) return;
  p.sequence = next_sequence_++;
  const std::vector<std::uint8_t> bytes = write_packet(p);
  ENetPacket* packet =
      enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
  if (packet && enet_peer_send(peer_, 0, packet) != 0) enet_packet_destroy(packet);
}

void Link::flush_and_close(int ms) {
  if (!connected()) return;
  enet_peer_disconnect_later(peer_, 0);
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  ENetEvent e;
  while (!closed_ && Clock::now() < until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (enet_host_service(host_, &e, static_cast<enet_uint32>(std::max<long long>(left, 1))) <= 0) continue;
    if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
    if (e.type == ENET_EVENT_TYPE_DISCONNECT && e.peer == peer_) closed_ = true;
  }
  if (!closed_) enet_peer_reset(peer_);
  peer_ = nullptr;
  closed_ = true;
}

std::uint32_t Link::rtt_ms() const { return peer_ ? peer_->roundTripTime : 0; }

}  // namespace netplay
