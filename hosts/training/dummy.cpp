// The training dummy's modes, its playback and its recording.
#include "hosts/training/dummy.h"

#include <algorithm>

#include "fighters/act.h"
#include "hosts/training/meter.h"
#include "platform/host.h"
#include "platform/machine.h"

namespace z20train {

namespace {

// A key's release is its make code with the top bit set, so masking with 0x7F finds the key from
// either byte.
constexpr std::uint8_t grey_prefix = 0xE0, break_bit = 0x80;
// An index into keys_A and keys_B alike: the same role has the same place in both tables.
constexpr std::size_t guard_role = 3;
constexpr std::uint8_t idle = 0, hit_reaction = 10, knock_down = 11;

// The role of a make code among either fighter's keys.
std::optional<std::size_t> role_of(std::uint8_t code) {
  for (std::size_t k = 0; k < key_count; ++k)
    if (keys_A[k] == code || keys_B[k] == code) return k;
  return std::nullopt;
}

const std::array<std::uint8_t, key_count>& keys_of(int side) { return side == 0 ? keys_A : keys_B; }

// Types the changes from what the keyboard holds of the dummy's keys to
// what it wants: read from the machine, so that a state loaded or a rewind
// leaves nothing stuck.
void hold(Dummy& d, const std::array<bool, 128>& want) {
  // Indexed by make code, like `want`. A key already as wanted sends nothing, so calling this
  // every pass does not repeat presses.
  std::array<bool, 128> down{};
  for (const std::uint8_t code : pc::held_keys()) down[code & 0x7F] = true;
  std::array<std::uint8_t, 2 * key_count> bytes{};
  std::size_t n = 0;
  // Only the dummy's own side is walked: keys held by the other player are left alone, whatever
  // `want` says of them.
  for (const std::uint8_t code : keys_of(d.settings.side)) {
    if (want[code] == down[code]) continue;
    bytes[n++] = want[code] ? code : static_cast<std::uint8_t>(code | break_bit);
    d.held[code] = want[code];
  }
  if (n > 0) pc::type_keys(std::span<const std::uint8_t>(bytes.data(), n));
}

// Whether a played-once recording starts again at this pass: the dummy is
// free after its hit reaction or its knock-down (or the knock-down alone).
bool cue(Dummy& d) {
  // Works by the change since the last call, so it is true for one pass only: last_No 11 and No
  // now 0 gives true, and the next pass sees 0 before and gives false.
  const z20::player_type& own = d.settings.side == 0 ? z20::A[z20::A_dir & 1] : z20::B[z20::B_dir & 1];
  const std::uint8_t before = d.last_No;
  d.last_No = own.No;
  if (own.No != idle) return false;
  return before == knock_down || (before == hit_reaction && d.settings.from == PlayFrom::hit);
}

// The recording's keys due by the next tick, in order; a new loop once the
// last has been typed (or, played from a hit or getting up, the next cue).
void play_back(Dummy& d) {
  const std::vector<DummyKey>& keys = d.settings.recording;
  if (keys.empty()) return;
  const std::uint64_t next_tick = pc::ticks() + 1;
  if (d.settings.from != PlayFrom::match) {
    // Asked on every pass, even in the middle of a playback, to keep last_No current; a cue that
    // comes while the recording is still running is ignored.
    const bool cued = cue(d);
    if (!d.loop_start || d.waiting) {
      if (!cued) return;
      d.waiting = false;
      d.loop_start = pc::ticks();
      d.next = 0;
    }
  }
  if (!d.loop_start) d.loop_start = pc::ticks();
  std::array<std::uint8_t, 64> bytes{};
  std::size_t n = 0;
  // With loop_start 100, a key of offset 5 is typed in the pass at tick 104, as 105 is the next
  // tick. Keys beyond the 64 that fit stay at d.next and go out on the following pass.
  while (d.next < keys.size() && *d.loop_start + keys[d.next].offset <= next_tick && n < bytes.size()) {
    const std::uint8_t b = as_side(keys[d.next++].byte, d.settings.side);
    if (b == grey_prefix) continue;
    d.held[b & 0x7F] = (b & break_bit) == 0;
    bytes[n++] = b;
  }
  if (n > 0) pc::type_keys(std::span<const std::uint8_t>(bytes.data(), n));
  // The next loop counts from the last key's offset, not from the present tick, so loops do not
  // drift: start 100 and last offset 50 give 150, and a key of offset 1 then acts at 151. For hit
  // and up the next cue sets the start anew.
  if (d.next == keys.size()) {
    *d.loop_start += std::max<std::uint64_t>(keys.back().offset, 1);
    d.next = 0;
    d.waiting = d.settings.from != PlayFrom::match;
  }
}

}  // namespace

// Returns an empty string on success, else the message to show; `into` may already have its mode
// changed by then. For play: only the name is handed back in `file`, nothing is read here.
std::string parse_dummy(std::string_view text, DummySettings& into, std::string& file) {
  if (text == "stand") {
    into.mode = DummyMode::stand;
  } else if (text == "guard") {
    into.mode = DummyMode::guard;
  } else if (text.starts_with("cpu:") || text == "cpu") {
    into.mode = DummyMode::cpu;
    into.level = z20cpu::level_default;
    // Both "cpu" and "cpu:" keep the default level; after the colon exactly one digit is taken, so
    // "cpu:10" is refused.
    if (text.size() > 4) {
      const std::string_view n = text.substr(4);
      if (n.size() != 1 || n[0] < '0' + z20cpu::level_min || n[0] > '0' + z20cpu::level_max)
        return "--dummy cpu:LEVEL wants a level from 1 to 5, not '" + std::string(n) + "'";
      into.level = n[0] - '0';
    }
  } else if (text.starts_with("play:")) {
    into.mode = DummyMode::play;
    file = std::string(text.substr(5));
    if (file.empty()) return "--dummy play:FILE names no file";
  } else {
    return "--dummy wants stand, guard, cpu:LEVEL or play:FILE, not '" + std::string(text) + "'";
  }
  return {};
}

std::string parse_play_from(std::string_view text, PlayFrom& into) {
  if (text == "match") into = PlayFrom::match;
  else if (text == "hit") into = PlayFrom::hit;
  else if (text == "up") into = PlayFrom::up;
  else return "--dummy-start wants match, hit or up, not '" + std::string(text) + "'";
  return {};
}

// Empty when the recording can be played, else what is wrong with the first bad byte, counted from
// 1. The order matters because play_back stops at the first key not yet due.
std::string check_recording(const std::vector<DummyKey>& keys) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::uint8_t b = keys[i].byte;
    if (b != grey_prefix && !role_of(static_cast<std::uint8_t>(b & 0x7F)))
      return "byte " + std::to_string(i + 1) + " (tick " + std::to_string(keys[i].offset) +
             ") is no key of a fighter's";
    if (i > 0 && keys[i].offset < keys[i - 1].offset) return "the ticks go back at byte " + std::to_string(i + 1);
    if (keys[i].offset == 0) return "tick 0 at byte " + std::to_string(i + 1) + "; the first tick is 1";
  }
  return {};
}

// Goes by role, so a key of either fighter becomes the same role's key on `side`, press or release
// kept; a byte already of that side comes back unchanged, as does one that is no fighter's key.
std::uint8_t as_side(std::uint8_t byte, int side) {
  if (byte == grey_prefix) return byte;
  const auto role = role_of(static_cast<std::uint8_t>(byte & 0x7F));
  if (!role) return byte;
  return static_cast<std::uint8_t>(keys_of(side)[*role] | (byte & break_bit));
}

// Everything from an earlier run is dropped first, so `s` must not refer to d.settings itself: it
// would be cleared before the copy.
void dummy_start(Dummy& d, const DummySettings& s) {
  d = Dummy{};
  d.settings = s;
  if (s.mode == DummyMode::cpu)
    z20cpu::start(d.cpu, s.side == 0 ? z20cpu::Side::A : z20cpu::Side::B, s.level, s.seed);
}

void dummy_pass(Dummy& d, bool in_match) {
  if (d.recording) return;  // the person steers the dummy meanwhile
  switch (d.settings.mode) {
    case DummyMode::person:
    case DummyMode::stand:
      return;
    case DummyMode::cpu:
      // Called outside a match too, with in_match passed on, unlike the playback below.
      z20cpu::on_pass(d.cpu, in_match);
      return;
    case DummyMode::guard: {
      // Guards every strike: the hold key down while the opponent is busy.
      const z20::player_type& other = d.settings.side == 0 ? z20::B[z20::B_dir & 1] : z20::A[z20::A_dir & 1];
      std::array<bool, 128> want{};
      // Any action of the opponent but 0 counts, not strikes alone. Outside a match the want is
      // false, which lets go of a guard still held.
      want[keys_of(d.settings.side)[guard_role]] = in_match && other.No != idle;
      hold(d, want);
      return;
    }
    case DummyMode::play:
      if (in_match) play_back(d);
      return;
  }
}

void dummy_record_start(Dummy& d, std::uint64_t tick) {
  d.recording = true;
  d.recording_from = tick;
  d.recorded.clear();
  // Nothing wanted means every key of the dummy's still down is released, so the recording starts
  // from a dummy at rest.
  hold(d, {});
}

void dummy_key_seen(Dummy& d, std::uint64_t tick, std::uint8_t byte) {
  // Keys at the starting tick itself are left out, which makes the smallest offset 1, as
  // check_recording asks: started at 200, a key at 203 is kept as 3.
  if (!d.recording || tick <= d.recording_from) return;
  if (byte == grey_prefix) return;
  const auto role = role_of(static_cast<std::uint8_t>(byte & 0x7F));
  // The other fighter's keys have a role too, so the code must also match the dummy's own table to
  // be recorded.
  if (!role || keys_of(d.settings.side)[*role] != (byte & 0x7F)) return;
  d.recorded.push_back({tick - d.recording_from, byte});
}

// Rewrites the bytes in place while recording, so that the other fighter's keys steer the dummy;
// the dummy's own keys pass as they are.
void dummy_steer(const Dummy& d, std::span<std::uint8_t> bytes) {
  if (!d.recording) return;
  const auto& other = keys_of(d.settings.side == 0 ? 1 : 0);
  for (std::uint8_t& b : bytes)
    if (std::find(other.begin(), other.end(), static_cast<std::uint8_t>(b & 0x7F)) != other.end())
      b = as_side(b, d.settings.side);
}

void dummy_record_stop(Dummy& d, std::uint64_t tick) {
  if (!d.recording) return;
  d.recording = false;
  // Whatever is still held is let go at the end.
  std::array<bool, 128> down{};
  // Later bytes overwrite earlier ones, which leaves each key as its last press or release put it.
  for (const DummyKey& k : d.recorded) down[k.byte & 0x7F] = (k.byte & break_bit) == 0;
  // Started at 200 and stopped at 260, the releases get offset 60. A stop at or before the start
  // gives 1, where the unsigned difference would be 0 or wrap round.
  const std::uint64_t end = std::max<std::uint64_t>(tick > d.recording_from ? tick - d.recording_from : 1, 1);
  for (const std::uint8_t code : keys_of(d.settings.side))
    if (down[code]) d.recorded.push_back({end, static_cast<std::uint8_t>(code | break_bit)});
  // The new recording plays from its first key at once, or from the next cue when settings.from is
  // hit or up.
  d.settings.mode = DummyMode::play;
  d.settings.recording = d.recorded;
  d.loop_start.reset();
  d.next = 0;
}

}  // namespace z20train
