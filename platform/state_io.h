// Writing a state's fields and reading them back: byte by byte, little-endian,
// each read checked against what is left. A reader first runs through a
// body only checking it (nothing is assigned), then again to apply it, so a
// body that does not fit changes nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "pc.h"

namespace pc {

// One of the routines the running program lists as its own.
bool is_program_routine(isr r);

class StateWriter {
 public:
  explicit StateWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  void u8(std::uint8_t v) { out_.push_back(v); }
  void u16(std::uint16_t v) { put_le(v, 2); }
  void u32(std::uint32_t v) { put_le(v, 4); }
  void u64(std::uint64_t v) { put_le(v, 8); }
  void i16(std::int16_t v) { u16(static_cast<std::uint16_t>(v)); }
  void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
  void bytes(std::span<const std::uint8_t> b) { out_.insert(out_.end(), b.begin(), b.end()); }
  void words(std::span<const std::uint16_t> w);
  void text(const std::string& s) {
    u32(static_cast<std::uint32_t>(s.size()));
    out_.insert(out_.end(), s.begin(), s.end());
  }
  // An interrupt routine, by its number among the machine's and the program's.
  void routine(isr r);

 private:
  void put_le(std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  std::vector<std::uint8_t>& out_;
};

class StateReader {
 public:
  StateReader(std::span<const std::uint8_t> in, bool applying) : in_(in), applying_(applying) {}

  bool ok() const { return ok_; }
  bool applying() const { return applying_; }
  std::size_t left() const { return in_.size() - at_; }
  std::size_t position() const { return at_; }
  // Marks the body as unfit (a value out of its range); reads go on as zeros.
  void fail() { ok_ = false; }

  void u8(std::uint8_t& v) { assign(v, static_cast<std::uint8_t>(take(1))); }
  void u16(std::uint16_t& v) { assign(v, static_cast<std::uint16_t>(take(2))); }
  void u32(std::uint32_t& v) { assign(v, static_cast<std::uint32_t>(take(4))); }
  void u64(std::uint64_t& v) { assign(v, take(8)); }
  void i16(std::int16_t& v) { assign(v, static_cast<std::int16_t>(take(2))); }
  void i32(std::int32_t& v) { assign(v, static_cast<std::int32_t>(take(4))); }
  // A value that lies in [0, limit) or fails the body.
  void u8_below(std::uint8_t& v, unsigned limit);
  void bytes(std::span<std::uint8_t> b);
  void words(std::span<std::uint16_t> w);
  // Words that each lie in [0, max] or fail the body.
  void words_at_most(std::span<std::uint16_t> w, unsigned max);
  void text(std::string& s, std::size_t max_bytes);
  void routine(isr& r);
  // A routine another one calls on (a hook's saved vector): null or one of
  // the machine's own that calls no vector itself, so that no chain of
  // routines can come round to where it began.
  void chained_routine(isr& r);
  isr peek_routine();
  // A value read whatever the pass, to be checked (sizes, counts, ranges);
  // 0 after a failure. The reads above assign only while applying.
  std::uint64_t peek_u64() { return take(8); }
  std::uint32_t peek_u32() { return static_cast<std::uint32_t>(take(4)); }
  std::uint8_t peek_u8() { return static_cast<std::uint8_t>(take(1)); }
  std::span<const std::uint8_t> take_bytes(std::size_t n);

 private:
  template <class T, class V>
  void assign(T& to, V v) {
    if (applying_ && ok_) to = static_cast<T>(v);
  }
  std::uint64_t take(int n) {
    if (!ok_ || left() < static_cast<std::size_t>(n)) {
      ok_ = false;
      return 0;
    }
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= std::uint64_t{in_[at_ + static_cast<std::size_t>(i)]} << (8 * i);
    at_ += static_cast<std::size_t>(n);
    return v;
  }

  std::span<const std::uint8_t> in_;
  std::size_t at_ = 0;
  bool applying_;
  bool ok_ = true;
};

// The writer with the reader's calls, so that one list of fields, written
// once as a template over either, serves both directions.
struct StateOut {
  StateWriter& w;
  bool applying() const { return false; }
  void u8(const std::uint8_t& v) { w.u8(v); }
  void u8_below(const std::uint8_t& v, unsigned) { w.u8(v); }
  void u16(const std::uint16_t& v) { w.u16(v); }
  void u32(const std::uint32_t& v) { w.u32(v); }
  void u64(const std::uint64_t& v) { w.u64(v); }
  void i16(const std::int16_t& v) { w.i16(v); }
  void bytes(std::span<const std::uint8_t> b) { w.bytes(b); }
  void words(std::span<const std::uint16_t> b) { w.words(b); }
  void words_at_most(std::span<const std::uint16_t> b, unsigned) { w.words(b); }
  void routine(isr r) { w.routine(r); }
  void chained_routine(isr r) { w.routine(r); }
};

}  // namespace pc
