// A state's fields, little-endian, and the interrupt routines by number: the
// machine's own first, then the program's in the order it lists them.
#include "platform/state_io.h"

#include <algorithm>
#include <cstring>

#include "platform/internal.h"

namespace pc {

std::vector<FieldSpan>* field_log = nullptr;

namespace {

constexpr std::uint16_t no_routine = 0xFFFF;

// The machine's routines, each once: the BIOS's vectors and the XMS entry.
std::span<const isr> machine_routines() {
  static const std::array<isr, 7> table = {
      detail::default_vector(0x00), detail::default_vector(0x08), detail::default_vector(0x09),
      detail::default_vector(0x10), detail::default_vector(0x2F), detail::default_vector(0x33),
      detail::xms_entry,
  };
  return table;
}

std::uint16_t routine_number(isr r) {
  if (!r) return no_routine;
  const auto own = machine_routines();
  for (std::size_t i = 0; i < own.size(); ++i)
    if (own[i] == r) return static_cast<std::uint16_t>(i);
  const auto program = detail::run_state.program.routines;
  for (std::size_t i = 0; i < program.size(); ++i)
    if (program[i] == r) return static_cast<std::uint16_t>(own.size() + i);
  return no_routine - 1;  // unknown: refused when read back
}

bool routine_of(std::uint16_t n, isr& r) {
  if (n == no_routine) {
    r = nullptr;
    return true;
  }
  const auto own = machine_routines();
  if (n < own.size()) {
    r = own[n];
    return true;
  }
  const auto program = detail::run_state.program.routines;
  if (n - own.size() < program.size()) {
    r = program[n - own.size()];
    return true;
  }
  return false;
}

}  // namespace

isr bios_routine(int n) { return detail::default_vector(n); }
isr xms_driver_entry() { return detail::xms_entry; }
std::uint16_t bios_routine_number(int n) { return routine_number(detail::default_vector(n)); }

bool is_program_routine(isr r) {
  for (const isr p : detail::run_state.program.routines)
    if (p == r) return true;
  return false;
}

void StateWriter::routine(isr r) { u16(routine_number(r)); }

// Most vectors hold the same routine as the one before them (the BIOS's
// return for every interrupt it does not serve): its number is looked up
// once, and the numbers go out as one block of words.
void StateWriter::routines(std::span<const isr> rs) {
  std::array<std::uint16_t, 256> numbers;
  if (field_log || rs.size() > numbers.size()) {
    for (const isr r : rs) routine(r);
    return;
  }
  for (std::size_t i = 0; i < rs.size(); ++i)
    numbers[i] = i > 0 && rs[i] == rs[i - 1] ? numbers[i - 1] : routine_number(rs[i]);
  words({numbers.data(), rs.size()});
}

void StateWriter::log_field(std::size_t n) {
  if (n > 0) field_log->push_back({out_.size(), n});
}

void StateReader::u8_below(std::uint8_t& v, unsigned limit, const char* field) {
  const auto b = static_cast<std::uint8_t>(take(1));
  if (b >= limit) fail(field);
  assign(v, b);
}

void StateReader::bytes(std::span<std::uint8_t> b) {
  const auto s = take_bytes(b.size());
  if (applying_ && ok() && !s.empty()) std::memcpy(b.data(), s.data(), s.size());
}

void StateReader::words(std::span<std::uint16_t> w) {
  const auto s = take_bytes(2 * w.size());
  if (applying_ && ok()) bytes::Reader::copy_words(s, w);
}

void StateReader::words_at_most(std::span<std::uint16_t> w, unsigned max, const char* field) {
  const auto s = take_bytes(2 * w.size());
  for (std::size_t i = 0; ok() && i < w.size(); ++i)
    if (static_cast<unsigned>(s[2 * i] | (s[2 * i + 1] << 8)) > max) fail(field);
  if (applying_ && ok()) bytes::Reader::copy_words(s, w);
}

void StateReader::text(std::string& s, std::size_t max_bytes) {
  const std::uint32_t n = static_cast<std::uint32_t>(take(4));
  if (n > max_bytes) fail();
  const auto b = take_bytes(ok() ? n : 0);
  if (applying_ && ok()) s.assign(b.begin(), b.end());
}

bool StateReader::routine_numbered(std::uint16_t n, isr& r) { return routine_of(n, r); }

isr StateReader::peek_routine() {
  const auto n = static_cast<std::uint16_t>(take(2));
  isr found = nullptr;
  if (ok() && !routine_of(n, found)) fail();
  return found;
}

void StateReader::routine_among(isr& r, std::initializer_list<isr> allowed, const char* field) {
  const isr found = peek_routine();
  if (ok() && std::find(allowed.begin(), allowed.end(), found) == allowed.end()) fail(field);
  assign(r, found);
}

}  // namespace pc
