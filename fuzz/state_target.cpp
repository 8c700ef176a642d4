// Machine states from outside: the bytes as a state file, and as the body
// of a state (the part a file's checksum would guard) beside the extended
// memory of a real one. Whatever is accepted is loaded into a fresh machine
// and played on for a while; nothing may crash or reach outside a buffer.
#include <filesystem>

#include "common.h"
#include "fixtures.h"
#include "host.h"
#include "z20.h"

namespace z20fuzz {

namespace {

namespace fs = std::filesystem;

constexpr int ticks_played = 60;

// A match of the simple set in its 40th tick, both fighters striking.
const pc::State& base() {
  static const pc::State state = [] {
    const fs::path here = fs::current_path();
    const fs::path set = here / "state-set";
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
    pc::State s;
    std::string why;
    expect(pc::save(s, &why), "no state of the base match: " + why);
    pc::stop(0);
    pc::finish();
    fs::current_path(here);
    return s;
  }();
  return state;
}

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

void state_input(Input data) {
  pc::State s;
  std::string why;
  if (pc::decode_state(data, s, &why)) play(s);
  else expect(why.find('\n') == std::string::npos && !why.empty(), "the refusal is not one line: " + why);
  s.body.assign(data.begin(), data.end());
  s.store = base().store;
  play(s);
}

}  // namespace z20fuzz
