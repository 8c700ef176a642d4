// The messages two z20 machines exchange over the network, and their bytes.
// Every packet is read byte by byte with each length and range checked: the
// peer is not trusted, and a packet that does not read well is dropped
// whole, never partly applied.
//
//   header   'Z' 'N' type(u8) sequence(u32)          (7 bytes)
//   hello    protocol(u16) fingerprint(u32) version-length(u8) version(ASCII)
//   input    first-tick(u32) count(u8) ack(u32) sender-tick(u32)
//            then per tick: n(u8) n key bytes
//   hash     tick(u32) hash(u64)
//   bye      reason(u8) tick(u32)
//
// All numbers little-endian. A sender numbers its packets from 1; a receiver
// takes each number once, rising (an older or repeated packet is dropped).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/bytes.h"

namespace netplay {

constexpr std::uint16_t protocol_version = 1;
constexpr std::size_t header_size = 7;
constexpr std::size_t max_packet = 1200;       // one datagram on any path
constexpr std::size_t max_version = 32;        // characters of the version text
constexpr std::size_t max_ticks_per_input = 64;  // ticks of keys one input packet carries
constexpr std::size_t max_keys_per_tick = 16;  // key bytes one player sends in one tick
static_assert(header_size + 13 + max_ticks_per_input * (1 + max_keys_per_tick) <= max_packet);

enum class Type : std::uint8_t { hello = 1, input = 2, hash = 3, bye = 4 };

// Why a side ends the session on purpose.
enum class Bye : std::uint8_t {
  quit = 0,      // the player closed the window or stopped the program
  ended = 1,     // the program ended at `tick` with every key confirmed
  refused = 2,   // another version or other game files
  desync = 3,    // the machines differ at `tick`
};
constexpr std::uint8_t bye_reasons = 4;

struct Hello {
  std::uint16_t protocol = protocol_version;
  std::uint32_t fingerprint = 0;
  std::string version;
};

// The keys of one player for the ticks first_tick, first_tick + 1, ...
struct Input {
  std::uint32_t first_tick = 0;
  std::uint32_t ack = 0;          // the receiver's ticks the sender holds, all of them up to here
  std::uint32_t sender_tick = 0;  // the tick the sender's machine stands at
  std::vector<std::vector<std::uint8_t>> ticks;
};

struct Hash {
  std::uint32_t tick = 0;
  std::uint64_t hash = 0;
};

struct Goodbye {
  Bye reason = Bye::quit;
  std::uint32_t tick = 0;
};

struct Packet {
  Type type = Type::hello;
  std::uint32_t sequence = 0;
  Hello hello;
  Input input;
  Hash hash;
  Goodbye bye;
};

// Why a packet was dropped.
enum class Drop : std::uint8_t {
  none,
  short_or_long,  // shorter than its fields, longer than them, or over max_packet
  bad_magic,
  bad_type,
  bad_field,      // a count, a length or a reason out of its range, text not printable
  foreign_key,    // a key byte that is not one of the sender's own fighter's, Space or Esc
  stale,          // a sequence number already taken or older
};
constexpr int drop_kinds = 7;
const char* drop_name(Drop d);

// The key bytes player 0 (fighter A) or 1 (fighter B) may send: the make
// and break codes of its fighter's keys, of Space and of Esc.
bool own_key(int player, std::uint8_t byte);

// Reads one packet sent by `player`; the drop reason when it does not read.
// The sequence is not judged here (see Receiver).
Drop read_packet(std::span<const std::uint8_t> bytes, int player, Packet& out);

// The bytes of a packet; the fields must lie in their ranges.
std::vector<std::uint8_t> write_packet(const Packet& p);

// A hello's fields alone, as a hello packet has them after its header (a
// room's creator hands them its watchers too, frames.h).
Drop read_hello(pc::bytes::Reader& in, Hello& h);
void write_hello(pc::bytes::Writer& out, const Hello& h);

// Why another side's hello does not go with this side's (`ours`): another
// protocol or version, other game files, said of `who` ("the other
// player"); empty when both are the same.
std::string misfit(const Hello& theirs, const Hello& ours, const std::string& who);

// Reads packets in order of their numbers and counts what it drops.
class Receiver {
 public:
  explicit Receiver(int player) : player_(player) {}
  // The packet when it reads and comes after every packet taken before.
  std::optional<Packet> take(std::span<const std::uint8_t> bytes);
  std::uint64_t dropped(Drop d) const { return drops_[static_cast<std::size_t>(d)]; }
  std::uint64_t dropped() const;

 private:
  int player_;
  std::uint32_t last_ = 0;
  std::array<std::uint64_t, drop_kinds> drops_{};
};

}  // namespace netplay
