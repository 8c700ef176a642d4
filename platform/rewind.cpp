#include "rewind.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace pc {

namespace {

constexpr std::size_t chunk_bytes = 64;

// The chunks where `older` differs from `newer`, as (offset, older XOR newer)
// records, mostly zeros, which pack small and fast;
// the whole of `older` when the lengths differ.
void differences(const std::vector<std::uint8_t>& older, const std::vector<std::uint8_t>& newer,
                 std::vector<std::uint8_t>& out) {
  out.clear();
  if (older.size() != newer.size()) {
    out = older;
    return;
  }
  out.resize(older.size() + older.size() / chunk_bytes * 4 + 8);
  std::uint8_t* p = out.data();
  for (std::size_t at = 0; at < older.size(); at += chunk_bytes) {
    const std::size_t n = std::min(chunk_bytes, older.size() - at);
    if (std::memcmp(older.data() + at, newer.data() + at, n) == 0) continue;
    for (int i = 0; i < 4; ++i) *p++ = static_cast<std::uint8_t>(at >> (8 * i));
    for (std::size_t i = 0; i < n; ++i) *p++ = older[at + i] ^ newer[at + i];
  }
  out.resize(static_cast<std::size_t>(p - out.data()));
}

// `body` (the newer) made the older again from its differences.
bool apply(const std::vector<std::uint8_t>& diff, std::size_t older_bytes, std::vector<std::uint8_t>& body) {
  if (older_bytes != body.size()) {
    if (diff.size() != older_bytes) return false;
    body = diff;
    return true;
  }
  for (std::size_t i = 0; i + 4 <= diff.size();) {
    std::size_t at = 0;
    for (int k = 0; k < 4; ++k) at |= std::size_t{diff[i + static_cast<std::size_t>(k)]} << (8 * k);
    i += 4;
    if (at >= body.size()) return false;
    const std::size_t n = std::min(chunk_bytes, body.size() - at);
    if (i + n > diff.size()) return false;
    for (std::size_t k = 0; k < n; ++k) body[at + k] ^= diff[i + k];
    i += n;
  }
  return true;
}

// Deflate with runs only: the differences are runs of zeros between a few bytes.
bool pack(const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out, uLongf& out_bytes) {
  z_stream z{};
  if (deflateInit2(&z, 1, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int r = deflate(&z, Z_FINISH);
  out_bytes = z.total_out;
  deflateEnd(&z);
  return r == Z_STREAM_END;
}

}  // namespace

void Rewind::push(State& state) {
  if (have_newest_) {
    differences(newest_.body, state.body, scratch_);
    uLongf packed_bytes = compressBound(static_cast<uLong>(scratch_.size()));
    Older o{std::vector<std::uint8_t>(packed_bytes), newest_.body.size(), scratch_.size(), newest_.ticks,
            newest_.fingerprint, newest_.store};
    if (!pack(scratch_, o.packed, packed_bytes)) {
      clear();
    } else {
      o.packed.resize(packed_bytes);
      o.packed.shrink_to_fit();
      bytes_ += o.packed.size();
      older_.push_back(std::move(o));
    }
  }
  newest_.ticks = state.ticks;
  newest_.fingerprint = state.fingerprint;
  newest_.body.swap(state.body);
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
  scratch_.assign(o.diff_bytes, 0);
  uLongf got = static_cast<uLongf>(scratch_.size());
  if ((o.diff_bytes > 0 &&
       uncompress(scratch_.data(), &got, o.packed.data(), static_cast<uLong>(o.packed.size())) != Z_OK) ||
      got != scratch_.size() || !apply(scratch_, o.body_bytes, newest_.body)) {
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
