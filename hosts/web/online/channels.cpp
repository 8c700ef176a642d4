/*
 * Frames outgoing packets for the relay or the data channels, and checks and orders incoming ones.
 * The sender's count of reliable packets goes out in each data channel datagram, and the receiver
 * compares it with its own count to deliver, hold or drop. Relay frames carry no count and leave
 * both counters and the held queue alone.
 */
#include "hosts/web/online/channels.h"

#include <algorithm>

#include "hosts/common/relay_frames.h"
#include "hosts/netplay/protocol.h"
#include "platform/bytes.h"

namespace web_online {

Datagram Channels::wrap(std::span<const std::uint8_t> packet, bool reliable) {
  Datagram d;
  pc::bytes::Writer w(d.bytes);
  if (relay_) {
    d.path = Path::relay;
    w.u8(hosts::kind_game);
    w.bytes({reinterpret_cast<const std::uint8_t*>(code_.data()), code_.size()});
  } else {
    d.path = reliable ? Path::reliable : Path::unordered;
    // Written before the increment, so a reliable packet carries its own index from 0: after two
    // of them, an unordered packet carries 2.
    w.u32(reliable_sent_);
    if (reliable) ++reliable_sent_;
  }
  w.bytes(packet);
  return d;
}

bool Channels::take(Path path, std::span<const std::uint8_t> bytes,
                    const std::function<void(std::span<const std::uint8_t>)>& deliver) {
  pc::bytes::Reader r(bytes);
  if (path == Path::relay) {
    const std::uint8_t kind = r.u8();
    const auto code = r.take(hosts::room_code_size);
    // The four-iterator form also compares lengths, so a room code of another size never matches.
    const bool ours = r.ok() && std::equal(code.begin(), code.end(), code_.begin(), code_.end());
    if (kind != hosts::kind_game || !ours || r.left() == 0 || r.left() > netplay::max_packet) {
      ++dropped_;
      return false;
    }
    deliver(r.take(r.left()));
    return true;
  }
  const std::uint32_t before = r.u32();
  if (!r.ok() || r.left() == 0 || r.left() > netplay::max_packet || (path != Path::unordered && path != Path::reliable)) {
    ++dropped_;
    return false;
  }
  const auto packet = r.take(r.left());
  if (path == Path::reliable) {
    // The reliable channel is ordered: anything else is not our peer's.
    if (before != reliable_got_) {
      ++dropped_;
      return false;
    }
    // Counted and delivered before the release, so held packets waiting on this one now pass and
    // come after it.
    ++reliable_got_;
    deliver(packet);
    release(deliver);
    return true;
  }
  if (before <= reliable_got_) {
    deliver(packet);
    return true;
  }
  if (held_.size() == max_held) {  // a reliable packet that never comes: the oldest go
    held_.pop_front();
    ++dropped_;
  }
  // Copied, as the caller's bytes need only last for this call.
  held_.emplace_back(before, std::vector<std::uint8_t>(packet.begin(), packet.end()));
  return true;
}

void Channels::release(const std::function<void(std::span<const std::uint8_t>)>& deliver) {
  std::deque<std::pair<std::uint32_t, std::vector<std::uint8_t>>> still;
  while (!held_.empty()) {
    auto next = std::move(held_.front());
    held_.pop_front();
    if (next.first <= reliable_got_) deliver(next.second);
    else still.push_back(std::move(next));
  }
  held_ = std::move(still);
}

}  // namespace web_online
