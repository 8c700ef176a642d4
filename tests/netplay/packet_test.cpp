// The packet reader against the bytes a peer may send: every packet that
// reads comes out as it was written, every malformed one is dropped with
// its reason, and the receiver takes each sequence number once, rising. A
// room's hello for its watchers reads as the hello packet's fields do, and
// two hellos are judged the same way for players and watchers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/netplay/frames.h"
#include "hosts/netplay/protocol.h"

namespace {

using netplay::Drop;
using Bytes = std::vector<std::uint8_t>;

// The sequence number goes lowest byte first, so seq 1 becomes 1, 0, 0, 0 and the whole header is
// seven bytes. Types are passed as plain numbers, so that a test can also build a header the
// reader must refuse.
Bytes header(std::uint8_t type, std::uint32_t seq = 1) {
  return {'Z', 'N', type, static_cast<std::uint8_t>(seq), static_cast<std::uint8_t>(seq >> 8),
          static_cast<std::uint8_t>(seq >> 16), static_cast<std::uint8_t>(seq >> 24)};
}

// Takes its left side by value and appends to that copy, so a packet can be spelled field by field
// without changing the parts it is built from.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Lowest byte first, as in the header: 0x1234 becomes 0x34, 0x12, 0, 0.
Bytes u32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 24)};
}

// An input packet's fields before the ticks: first tick, count, ack, sender tick.
Bytes input_head(std::uint32_t first, std::uint8_t count) { return header(2) + u32(first) + Bytes{count} + u32(0) + u32(5); }

// n must not exceed the size of b: the subtraction is unsigned and would wrap to a huge length.
Bytes cut(Bytes b, std::size_t n) {
  b.resize(b.size() - n);
  return b;
}

// The version follows its own length, held in one byte, so this can spell versions of up to 255
// characters. With "0.1.0" the packet is 7 + 2 + 4 + 1 + 5 = 19 bytes.
Bytes hello(const std::string& version) {
  Bytes b = header(1) + Bytes{1, 0} + u32(0x1234) + Bytes{static_cast<std::uint8_t>(version.size())};
  b.insert(b.end(), version.begin(), version.end());
  return b;
}

TEST(PacketReader, MalformedPacketsAreDroppedWithTheirReason) {
  struct Case {
    const char* what;
    Bytes bytes;
    // Decides which keys are allowed: the same byte 0x4B reads from player 1 and is a foreign key
    // from player 0.
    int player;  // the sender
    Drop expected;
  };
  // A tick without keys is a single zero count, so these are 64 empty ticks. The parentheses
  // matter: in braces it would be two bytes, 64 and 0.
  const Bytes no_keys = Bytes(64, 0);
  // Each malformed case is meant to break one rule, since the expected reason depends on which
  // check fails. The input of 65 ticks therefore carries all 65 of its counts, leaving only the
  // number of ticks wrong. After input_head(7, 2), the bytes 2, 0x2D, 0xAD, 1, 0x39 are two keys
  // for tick 7 and one for tick 8. First tick 0xFFFFFFFF is refused even with one tick, as first
  // plus count reaches 2^32. The NUL case gives its length explicitly, because a string built from
  // the bare literal would end at "a".
  const std::vector<Case> cases = {
      {"nothing", {}, 0, Drop::short_or_long},
      {"half a header", {'Z', 'N', 2, 1}, 0, Drop::short_or_long},
      {"another protocol's magic", Bytes{'Z', 'M', 2, 1, 0, 0, 0}, 0, Drop::bad_magic},
      {"an unknown type", header(9), 0, Drop::bad_type},
      {"type 0", header(0), 0, Drop::bad_type},
      {"sequence 0", header(3, 0) + u32(16) + Bytes(8, 0), 0, Drop::bad_field},
      {"a hello", hello("0.1.0"), 0, Drop::none},
      {"a hello without a version", hello(""), 0, Drop::bad_field},
      {"a hello with 33 characters", hello(std::string(33, 'v')), 0, Drop::bad_field},
      {"a hello with a space", hello("0.1 0"), 0, Drop::bad_field},
      {"a hello with a path separator's neighbour: NUL", hello(std::string("a\0b", 3)), 0, Drop::bad_field},
      {"a hello cut in its version", cut(hello("0.1.0"), 2), 0, Drop::short_or_long},
      {"a hello with a byte after it", hello("0.1.0") + Bytes{0}, 0, Drop::short_or_long},
      {"input of one empty tick", input_head(1, 1) + Bytes{0}, 0, Drop::none},
      {"input of fighter A's keys from A", input_head(7, 2) + Bytes{2, 0x2D, 0xAD, 1, 0x39}, 0, Drop::none},
      {"input of fighter B's keys from B", input_head(7, 1) + Bytes{3, 0x4B, 0xCB, 0x81}, 1, Drop::none},
      {"input of B's key from A", input_head(7, 1) + Bytes{1, 0x4B}, 0, Drop::foreign_key},
      {"input of A's key from B", input_head(7, 1) + Bytes{1, 0x13}, 1, Drop::foreign_key},
      {"input with an E0 prefix", input_head(7, 1) + Bytes{2, 0xE0, 0x4B}, 1, Drop::foreign_key},
      {"input of a key neither plays (Enter)", input_head(7, 1) + Bytes{1, 0x1C}, 0, Drop::foreign_key},
      {"input of no ticks", input_head(7, 0), 0, Drop::bad_field},
      {"input of 64 ticks", input_head(7, 64) + no_keys, 0, Drop::none},
      {"input of 65 ticks", input_head(7, 65) + no_keys + Bytes{0}, 0, Drop::bad_field},
      {"input at tick 0", input_head(0, 1) + Bytes{0}, 0, Drop::bad_field},
      {"input whose ticks pass 2^32", input_head(0xFFFFFFFF, 1) + Bytes{0}, 0, Drop::bad_field},
      {"input with 17 keys in a tick", input_head(7, 1) + Bytes{17} + Bytes(17, 0x39), 0, Drop::bad_field},
      {"input cut in its keys", input_head(7, 1) + Bytes{3, 0x39, 0xB9}, 0, Drop::short_or_long},
      {"input with fewer ticks than counted", input_head(7, 3) + Bytes{0, 0}, 0, Drop::short_or_long},
      {"input with a byte after its ticks", input_head(7, 1) + Bytes{0, 0}, 0, Drop::short_or_long},
      {"a hash", header(3) + u32(16) + Bytes(8, 0xAB), 0, Drop::none},
      {"a hash cut short", header(3) + u32(16) + Bytes(7, 0xAB), 0, Drop::short_or_long},
      {"a bye", header(4) + Bytes{1} + u32(400), 1, Drop::none},
      {"a bye for no reason known", header(4) + Bytes{4} + u32(400), 1, Drop::bad_field},
      {"a bye cut short", header(4) + Bytes{1, 0}, 1, Drop::short_or_long},
      {"a datagram over the size limit", hello("0.1.0") + Bytes(netplay::max_packet, 0), 0, Drop::short_or_long},
  };
  for (const Case& c : cases) {
    // A new packet for each case, so no field read in one case can show up in the next one's
    // written bytes.
    netplay::Packet p;
    EXPECT_EQ(netplay::read_packet(c.bytes, c.player, p), c.expected) << c.what;
    // Only a packet that read is written back; after a drop the contents of p are not looked at.
    if (c.expected == Drop::none) {
      EXPECT_EQ(netplay::write_packet(p), c.bytes) << c.what << " written back";
    }
  }
}

TEST(PacketReader, ARoomsHelloFrameIsTheHelloPacketsFieldsAfterTheRoomsCode) {
  netplay::Hello h;
  h.fingerprint = 0x12345678;
  h.version = "0.1.0";
  // Sequence 1 is arbitrary here: it sits in the header, which is cut off before the comparison.
  const Bytes frame = netplay::write_packet({netplay::Type::hello, 1, h, {}, {}, {}});
  Bytes expected = Bytes{4, 'K', '7', 'M', '2', 'Q', '9', 'X', 'A'};
  // Skipping header_size bytes drops the magic, type and sequence number, so the frame's first
  // byte and the room's code stand in their place.
  expected.insert(expected.end(), frame.begin() + netplay::header_size, frame.end());
  EXPECT_EQ(netplay::hello_frame("K7M2Q9XA", h), expected);
  // Each hello of the packets' table, its fields alone, reads as its packet does.
  for (const std::string& version : {std::string("0.1.0"), std::string(), std::string(33, 'v'), std::string("0.1 0")}) {
    const Bytes packet = hello(version);
    const Bytes fields(packet.begin() + netplay::header_size, packet.end());
    netplay::Packet p;
    netplay::Hello read;
    // The packet reader's verdict is the expected value for the frame reader, so a rule changed in
    // only one of them fails here. Of the four versions only "0.1.0" reads.
    const bool reads = netplay::read_packet(packet, 0, p) == Drop::none;
    EXPECT_EQ(netplay::read_hello_frame(fields, read), reads) << version;
    // Without a version the byte cut off is the length itself, so that case also ends too early.
    EXPECT_FALSE(netplay::read_hello_frame(cut(fields, 1), read)) << version << " cut short";
    EXPECT_FALSE(netplay::read_hello_frame(fields + Bytes{0}, read)) << version << " with a byte after it";
    if (reads) {
      EXPECT_EQ(read.version, version);
    }
  }
}

TEST(PacketReader, TwoHellosFitOnlyWithTheSameProtocolVersionAndGameFiles) {
  const netplay::Hello ours{1, 0xabc, "0.2.0"};
  struct Case {
    netplay::Hello theirs;
    const char* said;
  };
  // When both version and fingerprint differ, as in the last case, only the version is told.
  // Fingerprints are printed in hex without leading zeros, so 0x1f appears as 1f.
  const std::vector<Case> cases = {
      {{1, 0xabc, "0.2.0"}, ""},
      {{1, 0xabc, "0.1.0"}, "the room runs z20 0.1.0, this is z20 0.2.0; both need the same version"},
      {{1, 0x1f, "0.2.0"}, "the room's game files differ from these (fingerprint 1f, here abc); both need the same set"},
      {{1, 0x1f, "0.1.0"}, "the room runs z20 0.1.0, this is z20 0.2.0; both need the same version"},
  };
  for (const Case& c : cases) EXPECT_EQ(netplay::misfit(c.theirs, ours, "the room"), c.said);
}

TEST(PacketReader, EachPacketIsTakenOnceAndInOrder) {
  netplay::Receiver r(1);
  // One empty tick, with everything but the sequence number fixed, so whether a packet is taken
  // depends on its number alone.
  const auto input = [](std::uint32_t seq) { return header(2, seq) + u32(3) + Bytes{1} + u32(0) + u32(3) + Bytes{0}; };
  EXPECT_TRUE(r.take(input(1)));
  EXPECT_TRUE(r.take(input(3)));   // 2 was lost: taken all the same
  EXPECT_FALSE(r.take(input(3)));  // replayed
  EXPECT_FALSE(r.take(input(2)));  // late
  // Number 4 comes first in a malformed packet. That must not use the number up, or the good
  // packet 4 on the next line would be refused as stale.
  EXPECT_FALSE(r.take(input(4) + Bytes{0}));
  EXPECT_TRUE(r.take(input(4)));
  // The two stale ones are the second 3 and the late 2; with the overlong 4 they make the total of
  // three.
  EXPECT_EQ(r.dropped(Drop::stale), 2u);
  EXPECT_EQ(r.dropped(Drop::short_or_long), 1u);
  EXPECT_EQ(r.dropped(), 3u);
}

TEST(PacketReader, OnlyTheSendersOwnFightersKeysSpaceAndEsc) {
  int a = 0, b = 0;
  // The counter is an int because an 8-bit one would wrap from 255 to 0 and the loop would never
  // end.
  for (int byte = 0; byte < 256; ++byte) {
    a += netplay::own_key(0, static_cast<std::uint8_t>(byte));
    b += netplay::own_key(1, static_cast<std::uint8_t>(byte));
    // No byte may belong to both players except Space and Esc. The mask clears the top bit that
    // marks a key's release, so 0xB9 counts as 0x39.
    EXPECT_FALSE(netplay::own_key(0, static_cast<std::uint8_t>(byte)) && netplay::own_key(1, static_cast<std::uint8_t>(byte)) &&
                 (byte & 0x7F) != 0x39 && (byte & 0x7F) != 0x01);
  }
  EXPECT_EQ(a, 20);  // 8 keys and Space and Esc, made and broken
  EXPECT_EQ(b, 20);
  // Only players 0 and 1 have keys; for another number even the shared Space is refused.
  EXPECT_FALSE(netplay::own_key(2, 0x39));
}

}  // namespace
