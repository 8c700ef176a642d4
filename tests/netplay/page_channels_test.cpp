// The page's datagrams to the other player (hosts/web/online/channels.h):
// a packet sent after a reliable one never overtakes it on the data
// channels, the relay's frames are the lobby's, and what does not read is
// dropped whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/web/online/channels.h"

namespace {

using web_online::Channels;
using web_online::Datagram;
using web_online::Path;
using Bytes = std::vector<std::uint8_t>;

// A receiving end in the same room as the senders below, keeping the packets in the order they are
// handed on.
struct Receiving {
  Channels channels{"K7M2Q9XA"};
  std::vector<Bytes> got;
  bool take(const Datagram& d) { return take(d.path, d.bytes); }
  bool take(Path p, const Bytes& b) {
    // The packet is copied because a span owns nothing and its bytes need not outlive the
    // callback.
    return channels.take(p, b, [this](std::span<const std::uint8_t> packet) { got.emplace_back(packet.begin(), packet.end()); });
  }
};

TEST(PageChannels, PacketsAfterAReliableOneWaitForIt) {
  Channels out("K7M2Q9XA");
  const Datagram first = out.wrap(Bytes{1}, false);
  const Datagram sure = out.wrap(Bytes{2}, true);
  const Datagram after = out.wrap(Bytes{3}, false);
  const Datagram later = out.wrap(Bytes{4}, false);
  EXPECT_EQ(first.path, Path::unordered);
  EXPECT_EQ(sure.path, Path::reliable);
  Receiving in;
  // take answers true for a held packet as well; only got and held() tell whether it was handed
  // on.
  ASSERT_TRUE(in.take(later));  // overtook the reliable one: held
  ASSERT_TRUE(in.take(first));
  EXPECT_EQ(in.got, (std::vector<Bytes>{{1}}));
  EXPECT_EQ(in.channels.held(), 1u);
  ASSERT_TRUE(in.take(sure));
  ASSERT_TRUE(in.take(after));
  // The reliable packet's arrival releases the held 4 at once, before 3 has come. Unordered
  // packets wait for the reliable one, not for each other, so 4 stays ahead of 3.
  EXPECT_EQ(in.got, (std::vector<Bytes>{{1}, {2}, {4}, {3}}));
  EXPECT_EQ(in.channels.held(), 0u);
}

TEST(PageChannels, TheRelayCarriesTheLobbysFrames) {
  Channels out("K7M2Q9XA");
  // From here wrap picks the relay even for a reliable packet.
  out.use(true);
  const Datagram d = out.wrap(Bytes{0x5a, 0x4e}, true);
  EXPECT_EQ(d.path, Path::relay);
  const std::string code = "K7M2Q9XA";
  // A relay frame is the byte 1, the eight characters of the code and then the packet, without the
  // four-byte count the data channels put in front.
  Bytes want{1};
  want.insert(want.end(), code.begin(), code.end());
  want.insert(want.end(), {0x5a, 0x4e});
  EXPECT_EQ(d.bytes, want);
  Receiving in;
  ASSERT_TRUE(in.take(d));
  EXPECT_EQ(in.got, (std::vector<Bytes>{{0x5a, 0x4e}}));
}

TEST(PageChannels, WhatDoesNotReadIsDropped) {
  const Bytes relay_head{1, 'K', '7', 'M', '2', 'Q', '9', 'X', 'A'};
  Bytes other_room = relay_head;
  // Index 0 is the frame's kind, so index 8 is the last character of the code. The 7 appended next
  // is a packet, leaving the code as the only thing wrong.
  other_room[8] = 'B';
  other_room.push_back(7);
  Bytes other_kind = relay_head;
  other_kind[0] = 2;
  other_kind.push_back(7);
  Bytes too_long{0, 0, 0, 0};
  // Four bytes of count and a packet of 1201 bytes; resize fills only the added bytes with 1.
  too_long.resize(4 + 1201, 1);
  const struct {
    const char* what;
    Path path;
    Bytes bytes;
  } cases[] = {
      {"an empty datagram", Path::unordered, {}},
      {"a count and no packet", Path::unordered, {0, 0, 0, 0}},
      {"a count cut short", Path::reliable, {0, 0}},
      {"a packet over the largest", Path::unordered, too_long},
      {"a reliable one out of its order", Path::reliable, {1, 0, 0, 0, 9}},
      {"a relay frame with no packet", Path::relay, relay_head},
      {"a relay frame of another room", Path::relay, other_room},
      {"a relay frame of another kind", Path::relay, other_kind},
      {"no path", Path::none, {0, 0, 0, 0, 9}},
  };
  for (const auto& c : cases) {
    // A new receiver for each case keeps the drop count at exactly one and leaves no reliable
    // packet taken before.
    Receiving in;
    EXPECT_FALSE(in.take(c.path, c.bytes)) << c.what;
    EXPECT_TRUE(in.got.empty()) << c.what;
    EXPECT_EQ(in.channels.dropped(), 1u) << c.what;
  }
}

TEST(PageChannels, AReliablePacketThatNeverComesHoldsABoundedQueue) {
  Receiving in;
  // The count 5 names reliable packets that never arrive, so each of these has to wait. Beyond
  // max_held, take still answers true, and the ten extra ones show only as drops.
  for (std::size_t i = 0; i < web_online::max_held + 10; ++i) ASSERT_TRUE(in.take(Path::unordered, {5, 0, 0, 0, 1}));
  EXPECT_EQ(in.channels.held(), web_online::max_held);
  EXPECT_EQ(in.channels.dropped(), 10u);
}

}  // namespace
