// Whole-machine states: a state can be taken at every tick of a run (the
// attract loop, match passes, knock-out pauses, the fades, the credits), and
// a fresh machine that loads it goes on exactly as the run it was taken
// from: the same passes, frames, tones and console text, given the same
// later keys. Also after a chain of loads and saves.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <map>
#include <random>
#include <sstream>

#include "fighters/act.h"
#include "hosts/common/keys.h"
#include "match/z20.h"
#include "platform/host.h"
#include "tests/command/fight_set.h"
#include "tests/hardening/match_runs.h"
#include "toolkit/daru20.h"

namespace {

namespace fs = std::filesystem;

// What a run shows, in order: each pass (its number, loop, tick, the frame
// and the fighters), each tone, each piece of console text, the end.
std::vector<std::string>* events = nullptr;
std::size_t tones_seen = 0;

void note_tones() {
  const auto& log = pc::speaker_log();
  for (; tones_seen < log.size(); ++tones_seen)
    events->push_back("tone " + std::to_string(log[tones_seen].time) + " " + std::to_string(log[tones_seen].hz));
}

void on_pass(z20::Loop loop) {
  if (pc::replaying()) return;
  note_tones();
  const auto f = pc::frame();
  std::ostringstream s;
  s << "pass " << z20::pass_count << (loop == z20::Loop::match ? " match" : " attract") << " tick " << pc::ticks()
    << " frame " << crc32(0, f.data(), static_cast<uInt>(f.size())) << " A " << z20::A_x << "," << z20::A_y << ","
    << int{z20::A_pwr} << "," << int{z20::A[z20::A_dir].No} << " B " << z20::B_x << "," << z20::B_y << ","
    << int{z20::B_pwr} << "," << int{z20::B[z20::B_dir].No};
  events->push_back(s.str());
}

struct Taken {
  std::uint64_t tick;
  std::size_t events;  // how many the run had shown when it was taken
  pc::State state;
};

struct Played {
  std::vector<std::string> events;
  std::vector<Taken> states;
  std::uint64_t last_tick = 0;
};

// Plays from power-on (or from `from`) with `keys` to the end, taking a
// state at every tick and keeping those that `keep` asks for.
Played play(const std::vector<hosts::KeyLine>& keys, const pc::State* from,
            const std::function<bool(std::uint64_t)>& keep) {
  Played p;
  events = &p.events;
  tones_seen = 0;
  z20::reset_game();
  pc::boot();
  pc::set_terminal([](const std::string& text, bool error) { events->push_back((error ? "err " : "out ") + text); });
  z20::pass_probe = on_pass;
  if (from) {
    std::string why;
    EXPECT_TRUE(pc::load(*from, z20::program(), &why)) << why;
  } else {
    pc::start(z20::program());
  }
  for (const auto& line : keys)
    if (line.tick > pc::ticks()) pc::schedule_keys(line.tick, line.bytes);
  pc::State state;
  while (pc::running()) {
    note_tones();
    std::string why;
    EXPECT_TRUE(pc::save(state, &why)) << "no state at tick " << pc::ticks() << ": " << why;
    if (keep(pc::ticks())) p.states.push_back({pc::ticks(), p.events.size(), state});
    pc::advance();
  }
  note_tones();
  p.events.push_back("status " + std::to_string(pc::exit_status()));
  p.last_tick = pc::ticks();
  pc::finish();
  z20::pass_probe = nullptr;
  pc::set_terminal(nullptr);
  return p;
}

std::vector<hosts::KeyLine> parse(const std::string& text) {
  const auto parsed = hosts::parse_keys(text, "keys");
  EXPECT_EQ(parsed.error, "");
  return parsed.lines;
}

// Every kept state, loaded into a fresh machine, plays on to the same end;
// some of those runs save again later and that state is loaded in turn.
void expect_states_replay(const fs::path& set, const std::string& keys_text, std::mt19937& rng) {
  const fs::path here = fs::current_path();
  fs::current_path(set);
  const auto keys = parse(keys_text);
  const Played whole = play(keys, nullptr, [](std::uint64_t) { return false; });
  ASSERT_FALSE(whole.events.empty());
  // The ticks to keep: some at random, and every tick with no pass since
  // the one before (the loading pause, knock-out pauses, fades, credits).
  std::map<std::uint64_t, bool> quiet;
  {
    std::uint64_t last_pass_tick = 0;
    for (const std::string& e : whole.events) {
      if (!e.starts_with("pass ")) continue;
      last_pass_tick = std::stoull(e.substr(e.find(" tick ") + 6));
      quiet[last_pass_tick] = false;
    }
  }
  std::uniform_int_distribution<std::uint64_t> any(0, whole.last_tick);
  std::vector<std::uint64_t> wanted;
  for (int i = 0; i < 12; ++i) wanted.push_back(any(rng));
  std::vector<std::uint64_t> quiet_ticks;
  for (std::uint64_t t = 0; t < whole.last_tick; ++t)
    if (!quiet.contains(t + 1)) quiet_ticks.push_back(t);
  for (int i = 0; i < 12 && !quiet_ticks.empty(); ++i)
    wanted.push_back(quiet_ticks[std::uniform_int_distribution<std::size_t>(0, quiet_ticks.size() - 1)(rng)]);
  const auto keep = [&](std::uint64_t t) { return std::find(wanted.begin(), wanted.end(), t) != wanted.end(); };
  const Played saved = play(keys, nullptr, keep);
  ASSERT_EQ(saved.events, whole.events) << "taking states changed the run";
  for (std::size_t i = 0; i < saved.states.size() && !::testing::Test::HasFailure(); ++i) {
    const Taken& t = saved.states[i];
    SCOPED_TRACE("state of tick " + std::to_string(t.tick));
    const std::vector<std::string> rest(whole.events.begin() + static_cast<std::ptrdiff_t>(t.events), whole.events.end());
    const bool chain = i % 3 == 0;
    const std::uint64_t later = t.tick + std::uniform_int_distribution<std::uint64_t>(1, 400)(rng);
    const Played after = play(keys, &t.state, [&](std::uint64_t k) { return chain && k == later; });
    EXPECT_EQ(after.events, rest);
    for (const Taken& again : after.states) {
      SCOPED_TRACE("and again from tick " + std::to_string(again.tick));
      // Through the file format too.
      pc::State decoded;
      std::string why;
      ASSERT_TRUE(pc::decode_state(pc::encode_state(again.state), decoded, &why)) << why;
      const Played last = play(keys, &decoded, [](std::uint64_t) { return false; });
      EXPECT_EQ(last.events,
                std::vector<std::string>(whole.events.begin() + static_cast<std::ptrdiff_t>(t.events + again.events),
                                         whole.events.end()));
    }
  }
  fs::current_path(here);
}

class States : public ::testing::Test {
 protected:
  fixture::ScratchDir dir;
  std::mt19937 rng{0x57a7e};
};

// A holds R until B lies at power 0: hit reactions, knock-downs, the
// knock-out pauses, the fades and the credits.
TEST_F(States, FightToTheKnockOut) {
  fight::write(dir);
  expect_states_replay(dir.path(), "1 39 13\n120 93\n", rng);
}

TEST_F(States, BundledSetWithRandomKeys) {
  const fs::path set = fs::path(Z20_BINARY_DIR) / "assets" / "set";
  if (!fs::exists(set / "back.pcx")) GTEST_SKIP() << "no bundled set in " << set;
  expect_states_replay(set, hardening::random_keys(rng, 1500, true), rng);
}

TEST_F(States, RandomSetsWithRandomKeys) {
  for (int i = 0; i < 3 && !HasFailure(); ++i) {
    const fs::path set = dir.path() / ("set" + std::to_string(i));
    fs::create_directory(set);
    hardening::write_random_set(set, rng);
    expect_states_replay(set, hardening::random_keys(rng, 800, i == 0), rng);
  }
}

}  // namespace
