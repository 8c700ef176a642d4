/*
 * Turns packets into bytes and back, and decides which received bytes count. Outgoing packets go
 * through write_packet, which cuts over-long lists and text to the limits the reading side
 * enforces. Incoming bytes go through Receiver::take: read_packet checks form, ranges and key
 * ownership, then the sequence number is compared with the last one taken. Whatever fails is
 * counted by reason and goes no further. The two directions must list the same fields in the same
 * order.
 */
#include "hosts/netplay/protocol.h"

#include <algorithm>
#include <sstream>

#include "platform/bytes.h"
#include "platform/media/controls.h"

namespace netplay {

namespace {

using pc::bytes::Reader;
using pc::bytes::Writer;

// `player` is the sender, not this machine. On a failure `p` may be left half filled, so the
// caller must discard it.
Drop read_input(Reader& in, int player, Input& p) {
  p.first_tick = in.u32();
  const std::uint8_t count = in.u8();
  p.ack = in.u32();
  p.sender_tick = in.u32();
  if (!in.ok()) return Drop::short_or_long;
  // The upper bound keeps first_tick + count within 32 bits: with 64 ticks, first_tick may be at
  // most 4294967231.
  if (count == 0 || count > max_ticks_per_input || p.first_tick == 0 ||
      p.first_tick > UINT32_MAX - count)
    return Drop::bad_field;
  p.ticks.assign(count, {});
  for (auto& keys : p.ticks) {
    const std::uint8_t n = in.u8();
    if (!in.ok()) return Drop::short_or_long;
    // Refused, not cut: dropping keys here would make the two machines run the tick with different
    // input.
    if (n > max_keys_per_tick) return Drop::bad_field;
    for (std::uint8_t i = 0; i < n; ++i) {
      const std::uint8_t byte = in.u8();
      if (!in.ok()) return Drop::short_or_long;
      if (!own_key(player, byte)) return Drop::foreign_key;
      keys.push_back(byte);
    }
  }
  return Drop::none;
}

}  // namespace

Drop read_hello(Reader& in, Hello& h) {
  h.protocol = in.u16();
  h.fingerprint = in.u32();
  const std::uint8_t n = in.u8();
  if (!in.ok()) return Drop::short_or_long;
  if (n == 0 || n > max_version) return Drop::bad_field;
  h.version.clear();
  for (std::uint8_t i = 0; i < n; ++i) {
    const std::uint8_t c = in.u8();
    if (!in.ok()) return Drop::short_or_long;
    // Printable ASCII without the space, so the text can go into misfit's message as it stands.
    if (c < 0x21 || c > 0x7E) return Drop::bad_field;
    h.version.push_back(static_cast<char>(c));
  }
  return Drop::none;
}

// The files are compared only once protocol and version agree. Handshake::judge takes any text
// returned as a refusal.
std::string misfit(const Hello& theirs, const Hello& ours, const std::string& who) {
  if (theirs.protocol != ours.protocol || theirs.version != ours.version)
    return who + " runs z20 " + theirs.version + ", this is z20 " + ours.version + "; both need the same version";
  if (theirs.fingerprint != ours.fingerprint) {
    std::ostringstream m;
    m << who << "'s game files differ from these (fingerprint " << std::hex << theirs.fingerprint << ", here "
      << ours.fingerprint << "); both need the same set";
    return m.str();
  }
  return {};
}

const char* drop_name(Drop d) {
  switch (d) {
    case Drop::none: return "none";
    case Drop::short_or_long: return "wrong length";
    case Drop::bad_magic: return "not ours";
    case Drop::bad_type: return "unknown type";
    case Drop::bad_field: return "field out of range";
    case Drop::foreign_key: return "key of the other fighter";
    case Drop::stale: return "old or repeated";
  }
  return "?";
}

bool own_key(int player, std::uint8_t byte) {
  // Must come before the cast below, which would turn -1 into a huge index.
  if (player < 0 || player > 1) return false;
  // The top bit marks a key's release: 0x1E and 0x9E both give 0x1E, so press and release are
  // judged alike.
  const std::uint8_t code = byte & 0x7F;
  if (code == pc::media::space_code || code == pc::media::esc_code) return true;
  const auto& keys = pc::media::fighter_codes[static_cast<std::size_t>(player)];
  return std::find(keys.begin(), keys.end(), code) != keys.end();
}

Drop read_packet(std::span<const std::uint8_t> bytes, int player, Packet& out) {
  if (bytes.size() > max_packet) return Drop::short_or_long;
  Reader in(bytes);
  const std::uint8_t z = in.u8(), n = in.u8(), type = in.u8();
  out.sequence = in.u32();
  if (!in.ok()) return Drop::short_or_long;
  if (z != 'Z' || n != 'N') return Drop::bad_magic;
  Drop d = Drop::none;
  switch (type) {
    case static_cast<std::uint8_t>(Type::hello): d = read_hello(in, out.hello); break;
    case static_cast<std::uint8_t>(Type::input): d = read_input(in, player, out.input); break;
    case static_cast<std::uint8_t>(Type::hash):
      out.hash.tick = in.u32();
      out.hash.hash = in.u64();
      break;
    case static_cast<std::uint8_t>(Type::bye): {
      const std::uint8_t reason = in.u8();
      out.bye.tick = in.u32();
      // The range is judged only if the bytes were there; a short packet is left to the length
      // test after the switch.
      if (in.ok() && reason >= bye_reasons) return Drop::bad_field;
      out.bye.reason = static_cast<Bye>(reason);
      break;
    }
    default: return Drop::bad_type;
  }
  if (d != Drop::none) return d;
  if (!in.done()) return Drop::short_or_long;
  // Senders number from 1, and Receiver's last_ starts at 0 to mean nothing taken yet.
  if (out.sequence == 0) return Drop::bad_field;
  out.type = static_cast<Type>(type);
  return Drop::none;
}

namespace {

// A text or a list of keys written as its length (u8) and its bytes, cut
// at `max`.
template <class Bytes>
void counted(Writer& o, const Bytes& b, std::size_t max) {
  // The cut also keeps the length within its one byte; both limits in use, 32 and 16, fit.
  const std::size_t n = std::min(b.size(), max);
  o.u8(static_cast<std::uint8_t>(n));
  o.bytes({reinterpret_cast<const std::uint8_t*>(b.data()), n});
}

}  // namespace

void write_hello(Writer& out, const Hello& h) {
  out.u16(h.protocol);
  out.u32(h.fingerprint);
  counted(out, h.version, max_version);
}

std::vector<std::uint8_t> write_packet(const Packet& p) {
  std::vector<std::uint8_t> b;
  Writer o(b);
  o.u8('Z');
  o.u8('N');
  o.u8(static_cast<std::uint8_t>(p.type));
  o.u32(p.sequence);
  switch (p.type) {
    case Type::hello: write_hello(o, p.hello); break;
    case Type::input: {
      // Ticks past the limit stay out of the packet: 70 ticks from tick 100 go out as 100 to 163.
      // The fullest input packet is 7 + 13 + 64 * 17 = 1108 bytes, under max_packet.
      const std::size_t count = std::min(p.input.ticks.size(), max_ticks_per_input);
      o.u32(p.input.first_tick);
      o.u8(static_cast<std::uint8_t>(count));
      o.u32(p.input.ack);
      o.u32(p.input.sender_tick);
      for (std::size_t i = 0; i < count; ++i) counted(o, p.input.ticks[i], max_keys_per_tick);
      break;
    }
    case Type::hash:
      o.u32(p.hash.tick);
      o.u64(p.hash.hash);
      break;
    case Type::bye:
      o.u8(static_cast<std::uint8_t>(p.bye.reason));
      o.u32(p.bye.tick);
      break;
  }
  return b;
}

std::optional<Packet> Receiver::take(std::span<const std::uint8_t> bytes) {
  Packet p;
  Drop d = read_packet(bytes, player_, p);
  // Gaps are allowed: after 5, packet 7 is taken, and a late 6 is then stale.
  if (d == Drop::none && p.sequence <= last_) d = Drop::stale;
  if (d != Drop::none) {
    ++drops_[static_cast<std::size_t>(d)];
    return std::nullopt;
  }
  // Moved only by a packet that is taken, so a malformed one with a high number does not shut out
  // those after it.
  last_ = p.sequence;
  return p;
}

std::uint64_t Receiver::dropped() const {
  std::uint64_t n = 0;
  for (const std::uint64_t d : drops_) n += d;
  return n;
}

}  // namespace netplay
