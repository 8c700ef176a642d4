#include "platform/rewind.h"

#include <lz4.h>

#include <algorithm>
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

// LZ4 at its fastest setting that still packs a state to a fifth or less of
// its differences; its working state is kept from one push to the next.
bool Rewind::pack(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out) {
  out.clear();
  if (in.empty()) return true;
  if (in.size() > LZ4_MAX_INPUT_SIZE) return false;
  if (lz4_state_.empty()) lz4_state_.resize((static_cast<std::size_t>(LZ4_sizeofState()) + 7) / 8);
  const auto bound = static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(in.size())));
  if (packed_.size() < bound) packed_.resize(bound);
  const int n = LZ4_compress_fast_extState(lz4_state_.data(), reinterpret_cast<const char*>(in.data()),
                                           reinterpret_cast<char*>(packed_.data()), static_cast<int>(in.size()),
                                           static_cast<int>(bound), 1);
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
  out = newest_;
  return true;
}

void Rewind::clear() {
  older_.clear();
  bytes_ = 0;
  have_newest_ = false;
  newest_ = State{};
}

}  // namespace pc
