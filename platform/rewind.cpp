#include "rewind.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "bytes.h"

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
  bytes::Writer w{std::span<std::uint8_t>(out)};
  for (std::size_t at = 0; at < older.size(); at += chunk_bytes) {
    const std::size_t n = std::min(chunk_bytes, older.size() - at);
    if (std::memcmp(older.data() + at, newer.data() + at, n) == 0) continue;
    w.u32(static_cast<std::uint32_t>(at));
    const std::span<std::uint8_t> x = w.room_for(n);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = older[at + i] ^ newer[at + i];
  }
  out.resize(w.size());
}

// `body` (the newer) made the older again from its differences.
bool apply(const std::vector<std::uint8_t>& diff, std::size_t older_bytes, std::vector<std::uint8_t>& body) {
  if (older_bytes != body.size()) {
    if (diff.size() != older_bytes) return false;
    body = diff;
    return true;
  }
  bytes::Reader r(diff);
  while (r.left() >= 4) {
    const std::size_t at = r.u32();
    if (at >= body.size()) return false;
    const auto x = r.take(std::min(chunk_bytes, body.size() - at));
    if (!r.ok()) return false;
    for (std::size_t k = 0; k < x.size(); ++k) body[at + k] ^= x[k];
  }
  return true;
}

}  // namespace

Rewind::Rewind(std::size_t max_states, std::size_t max_bytes) : max_states_(max_states), max_bytes_(max_bytes) {}

Rewind::~Rewind() = default;

void Rewind::EndStream::operator()(z_stream_s* z) const {
  deflateEnd(z);
  delete z;
}

// Deflate with runs only: the differences are runs of zeros between a few bytes.
bool Rewind::pack(const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out) {
  if (!deflater_) {
    auto z = std::make_unique<z_stream>();
    if (deflateInit2(z.get(), 1, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK) return false;
    deflater_.reset(z.release());
  } else if (deflateReset(deflater_.get()) != Z_OK) {
    return false;
  }
  z_stream& z = *deflater_;
  packed_.resize(deflateBound(&z, static_cast<uLong>(in.size())));
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = packed_.data();
  z.avail_out = static_cast<uInt>(packed_.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) return false;
  out.assign(packed_.begin(), packed_.begin() + static_cast<std::ptrdiff_t>(z.total_out));
  return true;
}

void Rewind::push(State& state) {
  if (have_newest_) {
    differences(newest_.body, state.body, scratch_);
    Older o{{}, newest_.body.size(), scratch_.size(), newest_.ticks, newest_.fingerprint, newest_.store};
    if (!pack(scratch_, o.packed)) {
      clear();
    } else {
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
