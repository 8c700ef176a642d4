// The one reader and writer of the bytes that files and the network carry:
// numbers little-endian whatever the host, every length checked before use.
//
// A Reader walks a span from the front. A read that does not fit fails the
// reader, and the failure sticks: that read and every later one give zeros
// (an empty span for take), consume nothing, and ok() stays false. So a
// record of untrusted bytes (a file, a frontend's buffer, a peer's packet) is
// read field after field and judged once, at the end, by ok() and left().
//
// A Writer appends to a vector, or fills a span of fixed size; one that runs
// out of its span fails the same way (writes past the end change nothing).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace pc::bytes {

// The same bits as another type of the same size (std::bit_cast, which the
// page's toolchain, Emscripten 3.1.6, lacks).
template <typename To, typename From>
To same_bits(From from) {
  static_assert(sizeof(To) == sizeof(From));
  To to;
  std::memcpy(&to, &from, sizeof to);
  return to;
}

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> in) : in_(in) {}

  bool ok() const { return ok_; }
  // What is left to read: none once the reader has failed.
  std::size_t left() const { return ok_ ? in_.size() - at_ : 0; }
  // How far it has read.
  std::size_t position() const { return at_; }
  // Every byte read, and nothing failed.
  bool done() const { return ok_ && at_ == in_.size(); }
  // Fails the reader on the reader's own judgment (a value out of its range).
  void fail() { ok_ = false; }

  std::uint8_t u8() { return static_cast<std::uint8_t>(le(1)); }
  std::uint16_t u16() { return static_cast<std::uint16_t>(le(2)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(le(4)); }
  std::uint64_t u64() { return le(8); }
  std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
  std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
  float f32() { return same_bits<float>(u32()); }
  double f64() { return same_bits<double>(u64()); }

  // The next n bytes, as they lie.
  std::span<const std::uint8_t> take(std::size_t n) {
    if (!fits(n)) return {};
    const auto s = in_.subspan(at_, n);
    at_ += n;
    return s;
  }
  // Words, low byte first, into `to`; `to` is left alone when they do not fit.
  void words(std::span<std::uint16_t> to) {
    const auto s = take(2 * to.size());
    if (ok_) copy_words(s, to);
  }
  // The n-byte little-endian number at the front (n up to 8).
  std::uint64_t le(std::size_t n) {
    if (!fits(n)) return 0;
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v |= std::uint64_t{in_[at_ + i]} << (8 * i);
    at_ += n;
    return v;
  }

  static void copy_words(std::span<const std::uint8_t> from, std::span<std::uint16_t> to) {
    if constexpr (std::endian::native == std::endian::little) {
      if (!to.empty()) std::memcpy(to.data(), from.data(), 2 * to.size());
    } else {
      for (std::size_t i = 0; i < to.size(); ++i)
        to[i] = static_cast<std::uint16_t>(from[2 * i] | (from[2 * i + 1] << 8));
    }
  }

 private:
  bool fits(std::size_t n) {
    if (ok_ && n <= in_.size() - at_) return true;
    ok_ = false;
    return false;
  }

  std::span<const std::uint8_t> in_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

class Writer {
 public:
  // Appends to `out` (after what it holds).
  explicit Writer(std::vector<std::uint8_t>& out) : grow_(&out) {}
  // Fills `out` from its start, never past its end.
  explicit Writer(std::span<std::uint8_t> out) : fixed_(out) {}

  bool ok() const { return ok_; }
  // The bytes written: of the vector, all it holds.
  std::size_t size() const { return grow_ ? grow_->size() : at_; }

  void u8(std::uint8_t v) { le(v, 1); }
  void u16(std::uint16_t v) { le(v, 2); }
  void u32(std::uint32_t v) { le(v, 4); }
  void u64(std::uint64_t v) { le(v, 8); }
  void i16(std::int16_t v) { u16(static_cast<std::uint16_t>(v)); }
  void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
  void f32(float v) { u32(same_bits<std::uint32_t>(v)); }
  void f64(double v) { u64(same_bits<std::uint64_t>(v)); }

  void bytes(std::span<const std::uint8_t> b) {
    // Appended as they are: grown by resize, the vector would first clear
    // the bytes they are then copied over.
    if (grow_) {
      if (ok_) grow_->insert(grow_->end(), b.begin(), b.end());
      return;
    }
    std::uint8_t* p = room(b.size());
    if (p && !b.empty()) std::memcpy(p, b.data(), b.size());
  }
  // Words, low byte first.
  void words(std::span<const std::uint16_t> w) {
    std::uint8_t* p = room(2 * w.size());
    if (!p) return;
    if constexpr (std::endian::native == std::endian::little) {
      if (!w.empty()) std::memcpy(p, w.data(), 2 * w.size());
    } else {
      for (const std::uint16_t v : w) {
        *p++ = static_cast<std::uint8_t>(v);
        *p++ = static_cast<std::uint8_t>(v >> 8);
      }
    }
  }
  // n bytes more, to be filled in place: none when they do not fit.
  std::span<std::uint8_t> room_for(std::size_t n) {
    std::uint8_t* p = room(n);
    return p ? std::span<std::uint8_t>(p, n) : std::span<std::uint8_t>();
  }
  // v as n little-endian bytes (n up to 8).
  void le(std::uint64_t v, std::size_t n) {
    if (grow_) {
      if (ok_)
        for (std::size_t i = 0; i < n; ++i) grow_->push_back(static_cast<std::uint8_t>(v >> (8 * i)));
      return;
    }
    if (std::uint8_t* p = room(n)) put(p, v, n);
  }
  // A u32 written earlier at `at` (a length known only later) set to v.
  void patch_u32(std::size_t at, std::uint32_t v) {
    if (!ok_ || at > size() || size() - at < 4) {
      ok_ = false;
      return;
    }
    put((grow_ ? grow_->data() : fixed_.data()) + at, v, 4);
  }

 private:
  static void put(std::uint8_t* p, std::uint64_t v, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
  // n bytes more at the end, or null (and the writer failed) when they do
  // not fit.
  std::uint8_t* room(std::size_t n) {
    if (!ok_) return nullptr;
    if (grow_) {
      const std::size_t at = grow_->size();
      grow_->resize(at + n);
      return grow_->data() + at;
    }
    if (n > fixed_.size() - at_) {
      ok_ = false;
      return nullptr;
    }
    std::uint8_t* p = fixed_.data() + at_;
    at_ += n;
    return p;
  }

  std::vector<std::uint8_t>* grow_ = nullptr;
  std::span<std::uint8_t> fixed_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace pc::bytes
