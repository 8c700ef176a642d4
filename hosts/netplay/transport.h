// The seam between a netplay session and the wire: what the session asks of
// the connection to the other machine, whatever carries it (ENet over UDP
// here, a lobby's relay or a browser's data channel elsewhere).
//
// A transport carries datagrams: the bytes of one packet (protocol.h) as
// the peer's Link wrote them, at most max_packet of them. It neither reads
// nor numbers them; the Link above it does both, the same for every
// transport, so two z20s play each other whatever carries their packets.
//
// What a transport promises:
//   - send(bytes, reliable): a reliable packet arrives once, whole, and after
//     every packet sent before it (nothing sent later overtakes it: the
//     receiving Link drops a packet older than one it has taken). An
//     unreliable one arrives once or not at all, and may be overtaken.
//     Sending before connected() or after closed() does nothing.
//   - poll(timeout_ms, on_bytes): waits up to timeout_ms (0: not at all) for
//     traffic and hands on every packet that came, in order of arrival, then
//     returns without waiting again once something came. It is the only call
//     that waits; a session calls it many times a tick, so it must not wait
//     longer than asked. on_bytes may not call back into the transport.
//   - connected(): the other side is there (the dialer reached the host, the
//     host was reached). closed(): the other side left, the connection broke,
//     or close() was called; it stays closed. Both change only within poll().
//   - rtt_ms(): the round trip as last measured, 0 before one is.
//   - peer(): where the other side is, for messages and the window's title:
//     "HOST:PORT" dialled, "port N" listened on, a room's name, ...
//   - close(linger_ms): sends what is queued, tells the other side, and waits
//     up to linger_ms for it to take all; then closed() is true.
//   - why(): once closed(), what closed it when the transport knows more than
//     the session does ("the lobby's connection was lost"); empty otherwise.
//   - confirmed(tick, keys): the session's confirmed ticks, each once and in
//     order from the first after its start, with both players' keys; a
//     transport that has watchers to feed (a lobby room's creator) hands them
//     on, any other ignores them.
//   - introduce(hello): the session's hello, as it sends its peer, once
//     the transport is open; a transport with watchers to feed hands it to
//     them before any of their keys (they check the version and game files
//     by it), any other ignores it.
//   - state_wanted(): such a transport was asked for a state of a confirmed
//     tick, for watchers who came after the start; send_state(file) hands on
//     one (the state file's bytes, all the ticks' keys up to it handed on
//     before) and ends the asking.
// A transport belongs to one thread, the session's. Errors of the wire
// (a peer gone, a datagram refused) end in closed(), never in an exception.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "hosts/netplay/protocol.h"

namespace netplay {

class Transport {
 public:
  using OnBytes = std::function<void(std::span<const std::uint8_t>)>;

  virtual ~Transport() = default;
  virtual void send(std::span<const std::uint8_t> bytes, bool reliable) = 0;
  virtual void poll(int timeout_ms, const OnBytes& on_bytes) = 0;
  virtual bool connected() const = 0;
  virtual bool closed() const = 0;
  virtual std::uint32_t rtt_ms() const = 0;
  virtual std::string peer() const = 0;
  virtual void close(int linger_ms) = 0;
  virtual std::string why() const { return {}; }
  virtual void confirmed(std::uint64_t tick, std::span<const std::uint8_t> keys) {
    (void)tick;
    (void)keys;
  }
  virtual void introduce(const Hello& hello) { (void)hello; }
  virtual bool state_wanted() const { return false; }
  virtual void send_state(std::span<const std::uint8_t> file) { (void)file; }
};

}  // namespace netplay
