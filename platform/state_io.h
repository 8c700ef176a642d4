// Writing a state's fields and reading them back, over the byte codec
// (bytes.h): little-endian, each read checked against what is left. A reader first runs through a
// body only checking it (nothing is assigned), then again to apply it, so a
// body that does not fit changes nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "platform/pc.h"

namespace pc {

// One of the routines the running program lists as its own.
bool is_program_routine(isr r);
// The machine's own routines a state may name beside the program's: the
// BIOS's routine for vector n, and the XMS driver's far entry.
isr bios_routine(int n);
isr xms_driver_entry();
// The number StateWriter::routine writes for the BIOS's routine of vector n
// (one of the machine's, whatever the program).
std::uint16_t bios_routine_number(int n);

// Where each field written lies in its body (offset and size), noted while
// `field_log` is set: the state fuzz target changes a real state's fields
// one by one through it.
struct FieldSpan {
  std::size_t at, size;
};
extern std::vector<FieldSpan>* field_log;

class StateWriter {
 public:
  explicit StateWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  void u8(std::uint8_t v) { note(1), out_.u8(v); }
  void u16(std::uint16_t v) { note(2), out_.u16(v); }
  void u32(std::uint32_t v) { note(4), out_.u32(v); }
  void u64(std::uint64_t v) { note(8), out_.u64(v); }
  void i16(std::int16_t v) { u16(static_cast<std::uint16_t>(v)); }
  void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
  void bytes(std::span<const std::uint8_t> b) { note(b.size()), out_.bytes(b); }
  void words(std::span<const std::uint16_t> w) { note(2 * w.size()), out_.words(w); }
  void text(const std::string& s) {
    u32(static_cast<std::uint32_t>(s.size()));
    bytes({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
  }
  // A u32 written before at `at` set to v (a length known only after).
  void patch_u32(std::size_t at, std::uint32_t v) { out_.patch_u32(at, v); }
  // An interrupt routine, by its number among the machine's and the program's.
  void routine(isr r);
  // Each of `rs` the same way, in order.
  void routines(std::span<const isr> rs);

 private:
  // Only the state fuzz target logs the fields: every other save passes by.
  void note(std::size_t n) {
    if (field_log) [[unlikely]]
      log_field(n);
  }
  void log_field(std::size_t n);
  bytes::Writer out_;
};

class StateReader {
 public:
  StateReader(std::span<const std::uint8_t> in, bool applying) : in_(in), applying_(applying) {}

  bool ok() const { return in_.ok(); }
  bool applying() const { return applying_; }
  std::size_t left() const { return in_.left(); }
  std::size_t position() const { return in_.position(); }
  // Marks the body as unfit (a value out of its range, in the field named);
  // reads go on as zeros. The first field named is the one a refusal names.
  void fail(const char* field = nullptr) {
    if (in_.ok() && field) field_ = field;
    in_.fail();
  }
  // The field that failed the body first, or null (cut short, or unnamed).
  const char* fault() const { return field_; }

  void u8(std::uint8_t& v) { assign(v, static_cast<std::uint8_t>(take(1))); }
  void u16(std::uint16_t& v) { assign(v, static_cast<std::uint16_t>(take(2))); }
  void u32(std::uint32_t& v) { assign(v, static_cast<std::uint32_t>(take(4))); }
  void u64(std::uint64_t& v) { assign(v, take(8)); }
  void i16(std::int16_t& v) { assign(v, static_cast<std::int16_t>(take(2))); }
  void i32(std::int32_t& v) { assign(v, static_cast<std::int32_t>(take(4))); }
  // A value that lies in [0, limit) or fails the body in `field`.
  void u8_below(std::uint8_t& v, unsigned limit, const char* field);
  void bytes(std::span<std::uint8_t> b);
  void words(std::span<std::uint16_t> w);
  // Words that each lie in [0, max] or fail the body in `field`.
  void words_at_most(std::span<std::uint16_t> w, unsigned max, const char* field);
  void text(std::string& s, std::size_t max_bytes);
  // A routine that can be only one of `allowed` where it was saved from (a
  // hook's saved vector, the XMS driver's entry), or the body fails in `field`.
  void routine_among(isr& r, std::initializer_list<isr> allowed, const char* field);
  isr peek_routine();
  // The routine numbered n (as written by StateWriter::routine); false for
  // a number that names none.
  static bool routine_numbered(std::uint16_t n, isr& r);
  // A value read whatever the pass, to be checked (sizes, counts, ranges);
  // 0 after a failure. The reads above assign only while applying.
  std::uint64_t peek_u64() { return take(8); }
  std::uint32_t peek_u32() { return static_cast<std::uint32_t>(take(4)); }
  std::uint8_t peek_u8() { return static_cast<std::uint8_t>(take(1)); }
  std::span<const std::uint8_t> take_bytes(std::size_t n) { return in_.take(n); }

 private:
  template <class T, class V>
  void assign(T& to, V v) {
    if (applying_ && ok()) to = static_cast<T>(v);
  }
  std::uint64_t take(std::size_t n) { return in_.le(n); }

  bytes::Reader in_;
  bool applying_;
  const char* field_ = nullptr;
};

// The writer with the reader's calls, so that one list of fields, written
// once as a template over either, serves both directions.
struct StateOut {
  StateWriter& w;
  bool applying() const { return false; }
  void u8(const std::uint8_t& v) { w.u8(v); }
  void u8_below(const std::uint8_t& v, unsigned, const char*) { w.u8(v); }
  void u16(const std::uint16_t& v) { w.u16(v); }
  void u32(const std::uint32_t& v) { w.u32(v); }
  void u64(const std::uint64_t& v) { w.u64(v); }
  void i16(const std::int16_t& v) { w.i16(v); }
  void bytes(std::span<const std::uint8_t> b) { w.bytes(b); }
  void words(std::span<const std::uint16_t> b) { w.words(b); }
  void words_at_most(std::span<const std::uint16_t> b, unsigned, const char*) { w.words(b); }
  void routine_among(isr r, std::initializer_list<isr>, const char*) { w.routine(r); }
};

}  // namespace pc
