// A frontend's state buffer: the machine's state and the speaker's sound
// where it stands, in a buffer of the size fixed at the load.
//
//   "Z20RETRO", u32 format, u32 bytes used (up to and with the hash)
//   u64 tick, u32 game files' fingerprint, u16 x2 the pads' buttons held
//   the computer: u8 plays A, u8 plays B, u8 level, u64 seed, u8 players,
//     each player's bytes (z20cpu::write_player)
//   u32 blocks, then per block of extended memory: u32 size, u64 hash
//   the tone track: f64 phase, f64 step, u8 on, f32 gain, u64 next sample,
//     u32 changes pending, each u64 sample and u32 Hz
//   u32 body size, the body (pc::State::body)
//   u64 XXH3 hash of every byte before it; zeros to the end of the buffer
//
// Little-endian throughout. The blocks of extended memory are the game's
// decoded files, written only while it starts: a state names each by the
// hash of its contents, and a load finds the contents among those this
// process has had, as a core's state leaves out the game it plays.
#include <xxhash.h>

#include <algorithm>
#include <cstring>

#include "hosts/libretro/session.h"
#include "match/z20.h"
#include "platform/bytes.h"
#include "platform/machine.h"
#include "platform/media/controls.h"

namespace z20retro {

namespace {

constexpr std::array<std::uint8_t, 8> magic = {'Z', '2', '0', 'R', 'E', 'T', 'R', 'O'};
constexpr std::uint32_t format = 2;
constexpr std::uint32_t max_blocks = 32;
constexpr std::uint32_t max_pending = 64;
constexpr std::size_t max_known = 8;

using pc::bytes::Reader;
using pc::bytes::Writer;

bool refuse(std::string* why, const char* text) {
  if (why) *why = text;
  return false;
}

std::uint64_t hash_of(std::span<const std::uint8_t> b) { return XXH3_64bits(b.data(), b.size()); }

}  // namespace

bool Session::save_computer(Writer& out) const {
  out.u8(playing_.plays[0] ? 1 : 0);
  out.u8(playing_.plays[1] ? 1 : 0);
  out.u8(static_cast<std::uint8_t>(playing_.level));
  out.u64(playing_.seed);
  out.u8(static_cast<std::uint8_t>(players_.size()));
  for (const z20cpu::Player& p : players_) z20cpu::write_player(p, out);
  return out.ok();
}

bool Session::read_computer(Reader& in, Computer& c, std::vector<z20cpu::Player>& players) const {
  const std::uint8_t a = in.u8(), b = in.u8(), level = in.u8();
  c.plays = {a == 1, b == 1};
  c.level = level;
  c.seed = in.u64();
  const std::uint8_t count = in.u8();
  if (!in.ok() || a > 1 || b > 1 || level < z20cpu::level_min || level > z20cpu::level_max ||
      count != (c.plays[0] ? 1 : 0) + (c.plays[1] ? 1 : 0))
    return false;
  players.resize(count);
  for (z20cpu::Player& p : players)
    if (!z20cpu::read_player(p, in)) return false;
  // Fighter A's player first, as they are made.
  return count < 1 || players[0].side == (c.plays[0] ? z20cpu::Side::A : z20cpu::Side::B);
}

void Session::learn_store(const pc::State& state) {
  for (const auto& c : state.store) {
    if (std::any_of(known_.begin(), known_.end(), [&](const Known& k) { return k.copy == c; })) continue;
    const std::uint64_t h = hash_of(c->bytes());
    // The same contents again (a new start-up): the newer copy stands for them.
    std::erase_if(known_, [&](const Known& k) { return k.hash == h; });
    if (known_.size() >= max_known) known_.erase(known_.begin());
    known_.push_back({h, c});
  }
}

bool Session::save_state(std::span<std::uint8_t> out, std::string* why) {
  if (!loaded_) return refuse(why, "no game is loaded");
  if (out.size() != state_size_) return refuse(why, "the buffer is not the size of this game's states");
  if (!pc::running()) return refuse(why, "the game has ended");
  if (!pc::save(scratch_, why)) return false;
  learn_store(scratch_);
  Writer o(out);
  o.bytes(magic);
  o.le(format, 4);
  const std::size_t used_at = o.size();
  o.le(0, 4);
  o.le(scratch_.ticks, 8);
  o.le(scratch_.fingerprint, 4);
  o.le(pads_[0], 2);
  o.le(pads_[1], 2);
  save_computer(o);
  o.le(scratch_.store.size(), 4);
  for (const auto& c : scratch_.store) {
    const auto k = std::find_if(known_.begin(), known_.end(), [&](const Known& x) { return x.copy == c; });
    if (k == known_.end()) return refuse(why, "the machine holds more blocks of extended memory than a state names");
    o.le(c->size, 4);
    o.le(k->hash, 8);
  }
  const pc::media::ToneTrack::Moment t = track_.moment();
  if (t.pending.size() > max_pending) return refuse(why, "the speaker changed too often in one tick");
  o.f64(t.wave.phase);
  o.f64(t.wave.step);
  o.le(t.wave.on ? 1 : 0, 1);
  o.f32(t.wave.gain);
  o.le(t.next, 8);
  o.le(t.pending.size(), 4);
  for (const auto& [at, hz] : t.pending) {
    o.le(at, 8);
    o.le(hz, 4);
  }
  o.le(scratch_.body.size(), 4);
  o.bytes(scratch_.body);
  const std::size_t used = o.size() + 8;
  if (!o.ok() || used > out.size()) return refuse(why, "the state has outgrown this game's state size");
  o.patch_u32(used_at, static_cast<std::uint32_t>(used));
  o.le(hash_of(out.first(used - 8)), 8);
  std::memset(out.data() + used, 0, out.size() - used);
  return true;
}

bool Session::restore_state(std::span<const std::uint8_t> in, std::string* why) {
  if (!loaded_) return refuse(why, "no game is loaded");
  Reader r(in);
  const auto head = r.take(magic.size());
  if (!r.ok() || !std::equal(head.begin(), head.end(), magic.begin())) return refuse(why, "not a z20 state");
  if (r.le(4) != format) return refuse(why, "a state of another version of the z20 core");
  const std::uint64_t used = r.le(4);
  if (!r.ok() || used < 16 + 8 || used > in.size()) return refuse(why, "truncated");
  if (hash_of(in.first(static_cast<std::size_t>(used - 8))) != Reader(in.subspan(static_cast<std::size_t>(used - 8))).u64())
    return refuse(why, "corrupted: its hash does not match");
  pc::State& s = loading_;  // its buffers reused from load to load
  s.store.clear();
  s.ticks = r.le(8);
  s.fingerprint = static_cast<std::uint32_t>(r.le(4));
  const std::array<PadBits, 2> pads = {static_cast<PadBits>(r.le(2)), static_cast<PadBits>(r.le(2))};
  if (s.ticks > pc::max_ticks) return refuse(why, "corrupted: its tick is out of range");
  for (const PadBits p : pads)
    if (p >> pc::media::pad_buttons) return refuse(why, "corrupted: its pads hold buttons that no pad has");
  Computer computer;
  std::vector<z20cpu::Player> players;
  if (!read_computer(r, computer, players)) return refuse(why, "corrupted: its computer player is out of range");
  const std::uint64_t blocks = r.le(4);
  if (!r.ok() || blocks > max_blocks) return refuse(why, "corrupted: its extended memory is out of range");
  for (std::uint64_t i = 0; i < blocks; ++i) {
    const std::uint64_t size = r.le(4), h = r.le(8);
    const auto k = std::find_if(known_.begin(), known_.end(), [&](const Known& x) { return x.hash == h; });
    if (!r.ok() || k == known_.end() || k->copy->size != size)
      return refuse(why, "a state of other game files");
    s.store.push_back(k->copy);
  }
  pc::media::ToneTrack::Moment t;
  t.wave.phase = r.f64();
  t.wave.step = r.f64();
  const std::uint64_t on = r.le(1);
  t.wave.on = on == 1;
  t.wave.gain = r.f32();
  t.next = r.le(8);
  const std::uint64_t pending = r.le(4);
  if (!r.ok() || on > 1 || pending > max_pending) return refuse(why, "corrupted: its sound is out of range");
  // The sound stands where the clock does: the next sample is the tick's
  // first, and every change pending falls inside the tick.
  const std::uint64_t first = track_.sample_at(pc::tick_time(s.ticks)), last = track_.sample_at(pc::tick_time(s.ticks + 1));
  if (t.next < first || t.next > last) return refuse(why, "corrupted: its sound's next sample is not at its tick");
  for (std::uint64_t i = 0; i < pending; ++i) {
    const std::uint64_t at = r.le(8), hz = r.le(4);
    if (r.ok() && (at > last || hz > pc::pit_hz)) return refuse(why, "corrupted: its sound's changes are not at its tick");
    t.pending.emplace_back(at, static_cast<unsigned>(hz));
  }
  const std::uint64_t body = r.le(4);
  const auto b = r.take(body);
  if (!r.ok() || r.position() != used - 8) return refuse(why, "corrupted: its parts do not add up to its length");
  s.body.assign(b.begin(), b.end());
  if (s.fingerprint != pc::files_fingerprint()) return refuse(why, "a state of other game files");
  // The sound checked before the machine changes; then the machine.
  pc::media::ToneTrack track = track_;
  if (!track.set_moment(t)) return refuse(why, "corrupted: its sound is out of range");
  if (!pc::load(s, z20::program(), why)) return false;
  track_ = track;
  pads_ = pads;
  playing_ = computer;
  players_ = std::move(players);
  typed_.clear();
  frames_ = pc::ticks();
  // A state from before the match's start: the match starts again after it.
  if (!start_state_.empty() && s.ticks < start_tick_) start_state_.clear();
  return true;
}

}  // namespace z20retro
