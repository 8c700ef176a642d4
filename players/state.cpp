// The player in a host's state of the whole run (a libretro frontend's
// states, rewind and run-ahead): what it remembers of the fighters, the keys
// it holds, what it is doing and its random state. Its reading of the moves
// is not kept: the state's machine holds the same files, read again.
#include <algorithm>

#include "platform/machine.h"
#include "players/cpu.h"

namespace z20cpu {

namespace {

constexpr std::uint8_t format = 2;

void write_body(const Body& b, pc::bytes::Writer& out) {
  out.i16(b.x);
  out.i16(b.y);
  for (const std::uint8_t v : {b.dir, b.pwr, b.No, b.Frm, b.Rcnt[0], b.Rcnt[1], b.Rpt[0], b.Rpt[1]}) out.u8(v);
}

Body read_body(pc::bytes::Reader& in) {
  Body b;
  b.x = in.i16();
  b.y = in.i16();
  for (std::uint8_t* v : {&b.dir, &b.pwr, &b.No, &b.Frm, &b.Rcnt[0], &b.Rcnt[1], &b.Rpt[0], &b.Rpt[1]}) *v = in.u8();
  if (b.dir > 1 || b.No >= action_count || b.Frm >= z20::max_frames) in.fail();
  return b;
}

}  // namespace

void write_player(const Player& p, pc::bytes::Writer& out) {
  out.u8(format);
  out.u8(p.side == Side::A ? 0 : 1);
  out.u8(static_cast<std::uint8_t>(p.level));
  out.u64(p.rng);
  out.u8(p.presses_space ? 1 : 0);
  out.u8(static_cast<std::uint8_t>(p.seen_count));
  for (std::size_t i = 0; i < p.seen_count; ++i) write_body(p.seen[i], out);
  for (const int h : p.held) out.u8(static_cast<std::uint8_t>(h));
  out.u8(static_cast<std::uint8_t>(p.plan.start));
  out.u8(static_cast<std::uint8_t>((p.plan.hold ? 1 : 0) | (p.plan.chain ? 2 : 0) | (p.plan.when_free ? 4 : 0)));
  out.i16(p.plan.walk_px);
  out.u16(static_cast<std::uint16_t>(std::min(p.guard_passes, 0xFFFF)));  // past 40 all the same
  out.u8(static_cast<std::uint8_t>(std::min(p.held_back, 0xFF)));
}

bool read_player(Player& p, pc::bytes::Reader& in) {
  Player r;
  const std::uint8_t f = in.u8(), side = in.u8(), level = in.u8();
  r.side = side == 0 ? Side::A : Side::B;
  r.level = level;
  r.rng = in.u64();
  const std::uint8_t space = in.u8();
  r.presses_space = space == 1;
  r.seen_count = in.u8();
  if (f != format || side > 1 || level < level_min || level > level_max || space > 1 ||
      r.seen_count > r.seen.size())
    return false;
  for (std::size_t i = 0; i < r.seen_count; ++i) r.seen[i] = read_body(in);
  for (int& h : r.held) {
    h = in.u8();
    if (h > max_hold_passes) in.fail();
  }
  r.plan.start = static_cast<std::int8_t>(in.u8());
  const std::uint8_t flags = in.u8();
  r.plan.hold = (flags & 1) != 0;
  r.plan.chain = (flags & 2) != 0;
  r.plan.when_free = (flags & 4) != 0;
  r.plan.walk_px = in.i16();
  r.guard_passes = in.u16();
  r.held_back = in.u8();
  if (!in.ok() || r.plan.start < -1 || r.plan.start >= static_cast<int>(action_count) || flags > 7) return false;
  p = r;
  return true;
}

void let_go(Player& p) {
  std::array<std::uint8_t, 128> bytes{};
  std::size_t n = 0;
  for (std::size_t code = 0; code < p.held.size(); ++code)
    if (p.held[code] > 0) {
      bytes[n++] = static_cast<std::uint8_t>(code | 0x80);
      p.held[code] = 0;
    }
  if (n > 0) pc::type_keys(std::span<const std::uint8_t>(bytes.data(), n));
}

}  // namespace z20cpu
