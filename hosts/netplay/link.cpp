/*
 * Splits an endpoint text into host and port, and runs the numbered packet traffic over a
 * Transport. Incoming bytes go from the transport's poll through the Receiver to the caller;
 * outgoing packets get their number just before they are written.
 */
#include "hosts/netplay/link.h"

#include <charconv>

#include "hosts/netplay/play.h"

namespace netplay {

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
  // from_chars stops at the first character that is no digit, so "80x" fails on at != end, and
  // 65536 fits n but fails the range. port is left alone on failure, though host may have been
  // set.
  if (port_text.empty() || ec != std::errc{} || at != end || n < 1 || n > 65535) {
    why = "'" + port_text + "' is not a port (1 to 65535)";
    return false;
  }
  port = static_cast<std::uint16_t>(n);
  return true;
}

Link::Link(std::unique_ptr<Transport> transport, int peer_player)
    : transport_(std::move(transport)), receiver_(peer_player) {}

void Link::service(int timeout_ms, const std::function<void(const Packet&)>& on_packet) {
  transport_->poll(timeout_ms, [&](std::span<const std::uint8_t> bytes) {
    // Bytes count as a sign of life even when the Receiver does not make a packet of them.
    last_heard_ = Clock::now();
    if (auto p = receiver_.take(bytes)) on_packet(*p);
  });
  // A new connection restarts the silence clock once, so time spent waiting for a peer is not held
  // against it.
  if (transport_->connected() && !was_connected_) last_heard_ = Clock::now();
  was_connected_ = was_connected_ || transport_->connected();
}

void Link::send(Packet p, bool reliable) {
  if (!connected()) return;
  // A number is used up only while connected, so packets dropped before that leave no gap.
  p.sequence = next_sequence_++;
  transport_->send(write_packet(p), reliable);
}

}  // namespace netplay
