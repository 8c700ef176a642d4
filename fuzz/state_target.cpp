// Machine states from outside: the bytes as a state file, and as the body
// of a state (the part a file's checksum would guard) beside the extended
// memory of a real one. Whatever is accepted is loaded into a fresh machine
// and played on for a while; nothing may crash or reach outside a buffer.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "fuzz/common.h"
#include "match/z20.h"
#include "platform/host.h"
#include "tests/support/fixtures.h"

namespace z20fuzz {

namespace {

namespace fs = std::filesystem;

constexpr int ticks_played = 60;
constexpr int max_edits = 8;

// A match of the simple set in its 40th tick, both fighters striking, and
// where each field of its body lies.
struct Base {
  pc::State state;
  std::vector<pc::FieldSpan> fields;
};

const Base& base_state() {
  static const Base base = [] {
    const fs::path here = fs::current_path();
    // The set in a folder of this process's own: runs side by side never
    // write each other's files, and none is left where the fuzzer was started.
    const fs::path set = fs::temp_directory_path() / ("z20-fuzz-state-set-" + std::to_string(getpid()));
    fs::create_directories(set);
    fs::current_path(set);
    const auto put = [&](const std::string& name, const fixture::Bytes& b) {
      std::ofstream(set / name, std::ios::binary)
          .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    };
    put("back.pcx", fixture::simple_pcx());
    for (const std::string& name : fixture::act_names()) put(name, fixture::simple_act());
    Terminal quiet;
    z20::reset_game();
    pc::boot();
    pc::start(z20::program());
    const std::uint8_t keys[] = {0x39, 0x13, 0x4B};
    pc::schedule_keys(1, keys);
    pc::advance_to(40);
    Base b;
    std::string why;
    pc::field_log = &b.fields;
    const bool saved = pc::save(b.state, &why);
    pc::field_log = nullptr;
    expect(saved, "no state of the base match: " + why);
    pc::stop(0);
    pc::finish();
    fs::current_path(here);
    fs::remove_all(set);
    return b;
  }();
  return base;
}

const pc::State& base() { return base_state().state; }

void play(const pc::State& state) {
  Terminal quiet;
  z20::reset_game();
  pc::boot();
  std::string why;
  if (!pc::load(state, z20::program(), &why)) {
    expect(!why.empty(), "a refused state says nothing");
    return;
  }
  for (int i = 0; i < ticks_played && pc::running(); ++i) pc::advance();
  if (pc::running()) pc::stop(0);
  pc::finish();
}

}  // namespace

std::vector<std::uint8_t> state_seed(bool as_file) {
  return as_file ? pc::encode_state(base(), 1) : base().body;
}

std::vector<std::vector<std::uint8_t>> state_edit_seeds() {
  // Each of the last fields (counted back from the header's tick) set to
  // the value it holds: states that load, one mutation from a forged one.
  const Base& b = base_state();
  std::vector<std::vector<std::uint8_t>> seeds;
  for (std::size_t k = 0; k < 0x80 && k <= b.fields.size(); ++k) {
    std::vector<std::uint8_t> seed;
    for (const std::uint8_t c : edit_mark) seed.push_back(c);
    seed.push_back(static_cast<std::uint8_t>(k));
    seed.push_back(0xC0);
    if (k == 0) {
      for (int i = 0; i < 8; ++i) seed.push_back(static_cast<std::uint8_t>(b.state.ticks >> (8 * i)));
    } else {
      const pc::FieldSpan f = b.fields[b.fields.size() - k];
      for (std::size_t i = 0; i < std::min<std::size_t>(f.size, 8); ++i) seed.push_back(b.state.body[f.at + i]);
    }
    seeds.push_back(std::move(seed));
  }
  return seeds;
}

namespace {

// The file's bytes: refused in one line, or loaded and played.
void load_file(Input data) {
  pc::State s;
  std::string why;
  if (pc::decode_state(data, s, &why)) play(s);
  else expect(why.find('\n') == std::string::npos && !why.empty(), "the refusal is not one line: " + why);
}

// An edit's value, by its code: small numbers, powers of two, all ones in
// the low bits, or (from C0h) the field's own bytes from the input.
bool edit_value(Input& edits, std::size_t size, std::uint64_t& v) {
  if (edits.empty()) return false;
  const std::uint8_t code = edits[0];
  edits = edits.subspan(1);
  if (code < 0x40) v = code;
  else if (code < 0x80) v = std::uint64_t{1} << (code - 0x40);
  else if (code < 0xC0) v = ~std::uint64_t{0} >> (code - 0x80);
  else {
    if (edits.size() < size) return false;
    v = 0;
    for (std::size_t i = 0; i < size; ++i) v |= std::uint64_t{edits[i]} << (8 * i);
    edits = edits.subspan(size);
  }
  return true;
}

// Edits of the base state's fields: each names a field, by a byte below 80h
// counting from the last field back, or else by the next two bytes counting
// from the first (the number past the last field is the header's tick), and
// gives its new value (edit_value), of as many bytes as the field has, up to
// 8 (a longer field's first bytes). The state is packed again into a file,
// with a right checksum, and loaded.
void edit_fields(Input edits) {
  const Base& b = base_state();
  const std::size_t count = b.fields.size() + 1;
  pc::State s = b.state;
  for (int n = 0; n < max_edits && !edits.empty(); ++n) {
    std::size_t field = 0;
    if (edits[0] < 0x80) {
      field = count - 1 - std::min<std::size_t>(edits[0], count - 1);
      edits = edits.subspan(1);
    } else {
      if (edits.size() < 3) break;
      field = (edits[1] | (edits[2] << 8)) % count;
      edits = edits.subspan(3);
    }
    const std::size_t size = field < b.fields.size() ? std::min<std::size_t>(b.fields[field].size, 8) : 8;
    std::uint64_t v = 0;
    if (!edit_value(edits, size, v)) break;
    if (field == b.fields.size()) {
      s.ticks = v;
      continue;
    }
    for (std::size_t i = 0; i < size; ++i) s.body[b.fields[field].at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
  const std::vector<std::uint8_t> file = pc::encode_state(s, 0);
  expect(!file.empty(), "the edited state does not pack");
  load_file(file);
}

}  // namespace

void state_input(Input data) {
  if (data.size() >= edit_mark.size() && std::equal(edit_mark.begin(), edit_mark.end(), data.begin()))
    edit_fields(data.subspan(edit_mark.size()));
  load_file(data);
  pc::State s;
  s.body.assign(data.begin(), data.end());
  s.store = base().store;
  s.ticks = base().ticks;
  play(s);
}

}  // namespace z20fuzz
