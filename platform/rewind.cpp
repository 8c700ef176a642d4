#include "platform/rewind.h"

#include <lz4.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

#include "platform/bytes.h"

namespace pc {

namespace {

constexpr std::size_t chunk_bytes = 64;
// Spans compared whole before their chunks are: most of a state stays the
// same from one tick to the next.
constexpr std::size_t span_bytes = 16 * chunk_bytes;

// What the older of two states is compared with: the newer one where their
// lengths agree; otherwise the newer's bytes before `split` in place and
// those after it moved by the change in length, as when a field that grew or
// shrank moves everything after it, and zeros where the newer has none.
const std::vector<std::uint8_t>& base_for(const std::vector<std::uint8_t>& newer, std::size_t older_bytes,
                                          std::size_t split, std::vector<std::uint8_t>& base) {
  if (older_bytes == newer.size()) return newer;
  base.resize(older_bytes);
  split = std::min({split, older_bytes, newer.size()});
  std::copy_n(newer.begin(), split, base.begin());
  // base[at] = newer[at + newer.size() - older_bytes], where there is one.
  const std::size_t from = std::max(split, older_bytes > newer.size() ? older_bytes - newer.size() : 0);
  std::fill(base.begin() + static_cast<std::ptrdiff_t>(split), base.begin() + static_cast<std::ptrdiff_t>(from), 0);
  std::copy(newer.end() - static_cast<std::ptrdiff_t>(older_bytes - from), newer.end(),
            base.begin() + static_cast<std::ptrdiff_t>(from));
  return base;
}

// Where two states of different lengths part: the length of what they begin
// with alike (0 for states of one length).
std::size_t split_of(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() == b.size()) return 0;
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t at = 0;
  while (at + span_bytes <= n && std::memcmp(a.data() + at, b.data() + at, span_bytes) == 0) at += span_bytes;
  while (at < n && a[at] == b[at]) ++at;
  return at;
}

void put_xor(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    x ^= y;
    std::memcpy(out + i, &x, 8);
  }
  for (; i < n; ++i) out[i] = a[i] ^ b[i];
}

// The chunks where `older` differs from `base` (of its length), as (offset,
// older XOR base) records, mostly zeros, which pack small and fast: the
// first bytes of `out` (which only grows, so that it is never cleared), how
// many the result.
std::size_t chunk_differences(const std::vector<std::uint8_t>& older, const std::vector<std::uint8_t>& base,
                              std::vector<std::uint8_t>& out) {
  const std::size_t size = older.size();
  out.resize(std::max(out.size(), size + size / chunk_bytes * 4 + 8));
  bytes::Writer w{std::span<std::uint8_t>(out)};
  for (std::size_t at = 0; at < size; at += chunk_bytes) {
    if (at % span_bytes == 0 && at + span_bytes <= size &&
        std::memcmp(older.data() + at, base.data() + at, span_bytes) == 0) {
      at += span_bytes - chunk_bytes;
      continue;
    }
    const std::size_t n = std::min(chunk_bytes, size - at);
    if (std::memcmp(older.data() + at, base.data() + at, n) == 0) continue;
    w.u32(static_cast<std::uint32_t>(at));
    put_xor(w.room_for(n).data(), older.data() + at, base.data() + at, n);
  }
  return w.size();
}

// `body` (the newer) made the older again from its differences.
bool apply(std::span<const std::uint8_t> diff, std::size_t older_bytes, std::size_t split,
           std::vector<std::uint8_t>& body, std::vector<std::uint8_t>& scratch) {
  if (&base_for(body, older_bytes, split, scratch) != &body) body.swap(scratch);
  bytes::Reader r(diff);
  while (r.left() >= 4) {
    const std::size_t at = r.u32();
    if (at >= body.size()) return false;
    const auto x = r.take(std::min(chunk_bytes, body.size() - at));
    if (!r.ok()) return false;
    put_xor(body.data() + at, body.data() + at, x.data(), x.size());
  }
  return true;
}

}  // namespace

Rewind::Rewind(std::size_t max_states, std::size_t max_bytes) : max_states_(max_states), max_bytes_(max_bytes) {}

Rewind::~Rewind() = default;

// LZ4's fast mode at acceleration 8: of the packers measured on the
// differences between states a Rewinder's whole states apart, the fastest
// that keeps five minutes well within their bytes. Its working state is kept
// from one push to the next.
constexpr int lz4_acceleration = 8;

bool Rewind::pack(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out) {
  out.clear();
  if (in.empty()) return true;
  if (in.size() > LZ4_MAX_INPUT_SIZE) return false;
  if (lz4_state_.empty()) lz4_state_.resize((static_cast<std::size_t>(LZ4_sizeofState()) + 7) / 8);
  const auto bound = static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(in.size())));
  if (packed_.size() < bound) packed_.resize(bound);
  const int n = LZ4_compress_fast_extState(lz4_state_.data(), reinterpret_cast<const char*>(in.data()),
                                           reinterpret_cast<char*>(packed_.data()), static_cast<int>(in.size()),
                                           static_cast<int>(bound), lz4_acceleration);
  if (n <= 0) return false;
  out.assign(packed_.begin(), packed_.begin() + n);
  return true;
}

bool Rewind::unpack(const Older& o, std::vector<std::uint8_t>& out) {
  if (out.size() < o.diff_bytes) out.resize(o.diff_bytes);
  if (o.diff_bytes == 0) return o.packed.empty();
  const int n = static_cast<int>(o.diff_bytes);
  return LZ4_decompress_safe(reinterpret_cast<const char*>(o.packed.data()), reinterpret_cast<char*>(out.data()),
                             static_cast<int>(o.packed.size()), n) == n;
}

std::size_t Rewind::differences(const std::vector<std::uint8_t>& older, const std::vector<std::uint8_t>& newer,
                                std::vector<std::uint8_t>& base, std::vector<std::uint8_t>& out) {
  return chunk_differences(older, base_for(newer, older.size(), split_of(older, newer), base), out);
}

void Rewind::push(State& state) {
  bool made_newer = false;
  if (have_newest_) {
    const std::vector<std::uint8_t>& older = newest_.body;
    const std::size_t n = differences(older, state.body, base_, scratch_);
    Older o{{}, older.size(), n, split_of(older, state.body), newest_.ticks, newest_.fingerprint, newest_.store};
    if (!pack({scratch_.data(), n}, o.packed)) {
      clear();
    } else {
      bytes_ += o.packed.size();
      older_.push_back(std::move(o));
      // The newest body made the new one by its few changed chunks, rather
      // than taken whole: the caller's buffer, which its next save writes
      // again, stays where the processor's caches hold it.
      made_newer = newest_.body.size() == state.body.size() &&
                   apply({scratch_.data(), n}, state.body.size(), 0, newest_.body, base_);
    }
  }
  newest_.ticks = state.ticks;
  newest_.fingerprint = state.fingerprint;
  if (!made_newer) newest_.body.swap(state.body);
  newest_.store = state.store;
  have_newest_ = true;
  while (!older_.empty() && (older_.size() + 1 > max_states_ || bytes() > max_bytes_)) {
    bytes_ -= older_.front().packed.size();
    older_.pop_front();
  }
}

bool Rewind::back(State& out) {
  if (!back()) return false;
  out = newest_;
  return true;
}

bool Rewind::drop_oldest() {
  if (older_.empty()) return false;
  bytes_ -= older_.front().packed.size();
  older_.pop_front();
  return true;
}

bool Rewind::back() {
  if (older_.empty()) return false;
  Older& o = older_.back();
  if (!unpack(o, scratch_) || !apply({scratch_.data(), o.diff_bytes}, o.body_bytes, o.split, newest_.body, base_)) {
    clear();
    return false;
  }
  newest_.ticks = o.ticks;
  newest_.fingerprint = o.fingerprint;
  newest_.store = std::move(o.store);
  bytes_ -= o.packed.size();
  older_.pop_back();
  return true;
}

void Rewind::clear() {
  older_.clear();
  bytes_ = 0;
  have_newest_ = false;
  newest_ = State{};
}

// ---- the rewinder ----

Rewinder::Rewinder(std::size_t least_ticks, std::size_t most_bytes, unsigned whole_every)
    : max_ticks_(least_ticks),
      max_bytes_(most_bytes),
      whole_every_(std::max(whole_every, 1u)),
      states_(SIZE_MAX, SIZE_MAX) {}

Rewinder::~Rewinder() {
  if (keeping_) pc::keep_inputs(false);
}

std::size_t Rewinder::bytes_of(const Tick& t) {
  return sizeof(Tick) + t.keys.capacity() * sizeof(t.keys[0]) + t.typed.capacity();
}

void Rewinder::add(Tick t) {
  tick_bytes_ += bytes_of(t);
  ticks_.push_back(std::move(t));
}

void Rewinder::drop_newest() {
  tick_bytes_ -= bytes_of(ticks_.back());
  ticks_.pop_back();
}

void Rewinder::keep() {
  if (!keeping_) {
    pc::keep_inputs(true);
    keeping_ = true;
  }
  if (!pc::at_tick()) return;
  const std::uint64_t now = pc::ticks();
  if (!ticks_.empty() && ticks_.back().tick == now && loads_ == pc::loads()) return;
  // The keys of ticks passed over go with the next tick kept.
  pc::take_inputs(inputs_);
  if (!pc::can_save()) return;
  const bool whole = ticks_.empty() || force_whole_ || inputs_.other || loads_ != pc::loads() ||
                     now <= ticks_.back().tick || now - whole_tick_ >= whole_every_;
  if (whole) {
    if (!pc::save(scratch_)) return;
    const std::size_t held = states_.size();
    states_.push(scratch_);
    if (states_.size() != held + 1) {  // the states could not be packed: they begin again here
      clear();
      states_.push(scratch_);
    }
    add({now, true, {}, {}});
    whole_tick_ = now;
  } else {
    add({now, false, std::move(inputs_.keys), inputs_.typed});
  }
  inputs_.keys.clear();
  inputs_.other = false;
  force_whole_ = false;
  loads_ = pc::loads();
  trim();
}

void Rewinder::trim() {
  for (;;) {
    std::size_t group = 1;  // the oldest whole state and the ticks that run again from it
    while (group < ticks_.size() && !ticks_[group].whole) ++group;
    if (group == ticks_.size()) return;  // the newest whole state's ticks stay
    if (ticks_.size() - group < max_ticks_ && bytes() <= max_bytes_) return;
    for (std::size_t i = 0; i < group; ++i) {
      tick_bytes_ -= bytes_of(ticks_.front());
      ticks_.pop_front();
    }
    states_.drop_oldest();
  }
}

void Rewinder::host_changed() {
  std::erase_if(ticks_, [this](const Tick& t) {
    if (t.whole) return false;
    tick_bytes_ -= bytes_of(t);
    return true;
  });
  force_whole_ = true;
}

bool Rewinder::back(const Program& program) {
  if (ticks_.size() < 2) return false;
  const bool was_whole = ticks_.back().whole;
  drop_newest();
  if (was_whole && !states_.back()) {
    clear();
    return false;
  }
  // The keys since the newest whole state, in order, up to the tick kept.
  std::size_t first = ticks_.size() - 1;
  while (!ticks_[first].whole) --first;
  keys_.clear();
  for (std::size_t i = first + 1; i < ticks_.size(); ++i) keys_.insert(keys_.end(), ticks_[i].keys.begin(), ticks_[i].keys.end());
  const Tick& to = ticks_.back();
  const bool ok = to.whole ? pc::load(states_.newest(), program)
                           : pc::load_and_run(states_.newest(), keys_, to.tick, to.typed, program);
  if (!ok) {
    clear();
    return false;
  }
  whole_tick_ = ticks_[first].tick;
  loads_ = pc::loads();
  inputs_ = {};
  return true;
}

void Rewinder::clear() {
  states_.clear();
  ticks_.clear();
  tick_bytes_ = 0;
  force_whole_ = false;
  inputs_ = {};
}

}  // namespace pc
