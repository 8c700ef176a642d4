// The window's rewinder on the real machine: a match kept tick by tick
// (whole states now and then, the ticks between as their keys) and then
// stepped back to its start puts the machine at every tick kept exactly as it
// stood there, byte for byte, without a tone, a line of text or a recorded
// key of the ticks run again; also where keys wait at the tick boundary, the
// mouse moves, the match is played on from a tick gone back to, the host's
// hooks change and the limits drop the oldest ticks.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <map>
#include <random>

#include "hosts/common/keys.h"
#include "fighters/act.h"
#include "match/z20.h"
#include "platform/host.h"
#include "platform/rewind.h"
#include "tests/command/fight_set.h"
#include "tests/hardening/match_runs.h"

namespace {

namespace fs = std::filesystem;

// What a state holds, in brief: its tick and its bytes' checksum.
struct Seen {
  std::uint64_t tick = 0;
  std::size_t bytes = 0;
  std::uint32_t crc = 0;
  bool operator==(const Seen&) const = default;
};

Seen seen_now() {
  pc::State s;
  std::string why;
  EXPECT_TRUE(pc::save(s, &why)) << why;
  return {s.ticks, s.body.size(), static_cast<std::uint32_t>(crc32(0, s.body.data(), static_cast<uInt>(s.body.size())))};
}

// The outputs a tick run again must not give a second time: the texts and
// the recorded keys since power-on (the tones are the speaker's log).
struct Outputs {
  std::size_t tones = 0, texts = 0, keys = 0;
  bool operator==(const Outputs&) const = default;
};
Outputs outputs;

Outputs outputs_now() {
  Outputs o = outputs;
  o.tones = pc::speaker_log().size();
  return o;
}

// What a host does between two ticks: keys typed (before the tick is kept,
// so that they wait at its boundary, or after it), the mouse moved.
struct Between {
  std::vector<std::uint8_t> typed_before, typed_after;
  bool mouse = false;
};

struct Kept {
  std::map<std::uint64_t, Seen> seen;  // by tick, as the run last stood there
  std::vector<std::uint64_t> order;    // the ticks kept, oldest first
};

// Advances to `until` (or the end), keeping every tick in `rewinder` and
// noting what the machine held at each.
void play_on(pc::Rewinder& rewinder, Kept& kept, std::uint64_t until,
             const std::function<Between(std::uint64_t)>& between) {
  while (pc::running() && pc::ticks() < until) {
    if (!pc::can_save()) {
      pc::advance();
      continue;
    }
    const Between b = between(pc::ticks());
    // The tick gone back to is kept as it was gone back to.
    const bool kept_already = !kept.order.empty() && kept.order.back() == pc::ticks();
    if (!kept_already) {
      if (!b.typed_before.empty()) pc::type_keys(b.typed_before);
      if (b.mouse) pc::mouse_input(static_cast<int>(pc::ticks() * 7 % 640), static_cast<int>(pc::ticks() % 200), 0);
      rewinder.keep();
      const Seen s = seen_now();
      while (!kept.order.empty() && kept.order.back() >= s.tick) kept.order.pop_back();
      kept.order.push_back(s.tick);
      kept.seen[s.tick] = s;
    }
    if (!b.typed_after.empty()) pc::type_keys(b.typed_after);
    pc::advance();
  }
}

// Steps back `steps` ticks (or to the oldest kept): each one the tick kept
// before, exactly as it was, with no output given again.
void step_back(pc::Rewinder& rewinder, Kept& kept, std::size_t steps) {
  for (std::size_t i = 0; i < steps && kept.order.size() > 1; ++i) {
    kept.order.pop_back();
    const Outputs before = outputs_now();
    ASSERT_TRUE(rewinder.back(z20::program())) << "no way back to tick " << kept.order.back();
    ASSERT_EQ(pc::ticks(), kept.order.back());
    ASSERT_EQ(seen_now(), kept.seen[kept.order.back()]) << "the machine at tick " << pc::ticks() << " differs" << " step " << i << " wholes " << rewinder.wholes();
    ASSERT_EQ(outputs_now(), before) << "a tick run again gave its outputs again";
    ASSERT_EQ(rewinder.ticks(), kept.order.size());
  }
}

// The machine powered on with `keys` scheduled, its outputs counted.
void power_on(const std::vector<hosts::KeyLine>& keys) {
  outputs = {};
  z20::reset_game();
  pc::boot();
  pc::set_terminal([](const std::string&, bool) { ++outputs.texts; });
  pc::set_key_recorder([](std::uint64_t, std::uint8_t) { ++outputs.keys; });
  pc::start(z20::program());
  for (const auto& line : keys) pc::schedule_keys(line.tick, line.bytes);
}

void power_off() {
  if (pc::running()) pc::stop(0);
  pc::finish();
  pc::set_terminal(nullptr);
  pc::set_key_recorder(nullptr);
}

std::vector<hosts::KeyLine> parse(const std::string& text) {
  const auto parsed = hosts::parse_keys(text, "keys");
  EXPECT_EQ(parsed.error, "");
  return parsed.lines;
}

class Rewinder : public ::testing::Test {
 protected:
  fixture::ScratchDir dir;
  std::mt19937 rng{0x4e3a};
  fs::path here = fs::current_path();
  ~Rewinder() override { fs::current_path(here); }
};

// To the knock-out, the fades and the credits and back to power-on; keys
// typed by the host now and then, some left waiting at a tick's boundary.
TEST_F(Rewinder, FightStepsBackToEveryTickExactly) {
  fight::write(dir);
  fs::current_path(dir.path());
  power_on(parse("1 39\n3 b9\n6 13\n120 93\n"));
  pc::Rewinder rewinder(100000, std::size_t{1} << 30);
  Kept kept;
  play_on(rewinder, kept, ~0ull, [](std::uint64_t t) {
    Between b;
    if (t % 13 == 5) b.typed_before = {0x4B};
    if (t % 13 == 9) b.typed_after = {0xCB};
    return b;
  });
  ASSERT_FALSE(pc::running());
  EXPECT_GT(kept.order.size(), 300u);
  EXPECT_LT(rewinder.wholes() * 4, rewinder.ticks()) << "most ticks are kept as their keys";
  // Back from the end, through the credits, the fades and the match, to the
  // first tick, on a machine powered on afresh.
  power_off();
  power_on({});
  step_back(rewinder, kept, ~std::size_t{0});
  EXPECT_EQ(kept.order.size(), 1u);
  EXPECT_FALSE(rewinder.back(z20::program()));
  power_off();
}

// Random keys at every tick on the bundled set; back, on with other keys
// and the mouse moved, back again, over and over.
TEST_F(Rewinder, BrawlPlayedOnFromTicksGoneBackTo) {
  const fs::path set = fs::path(Z20_BINARY_DIR) / "assets" / "set";
  if (!fs::exists(set / "back.pcx")) GTEST_SKIP() << "no bundled set in " << set;
  fs::current_path(set);
  power_on(parse(hardening::random_keys(rng, 1200, true)));
  pc::Rewinder rewinder(100000, std::size_t{1} << 30, 8);
  Kept kept;
  std::uniform_int_distribution<int> pick(0, 99);
  const auto between = [&](std::uint64_t) {
    Between b;
    const int n = pick(rng);
    if (n < 20) b.typed_before = {static_cast<std::uint8_t>(0x10 + n), static_cast<std::uint8_t>(0x90 + n)};
    if (n >= 20 && n < 30) b.typed_after = {0x1F};
    if (n >= 30 && n < 33) b.typed_after = {0x9F};
    b.mouse = n == 99;
    return b;
  };
  std::uint64_t until = 150;
  for (int round = 0; round < 8 && !HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    play_on(rewinder, kept, until, between);
    step_back(rewinder, kept, std::uniform_int_distribution<std::size_t>(1, 40)(rng));
    until = pc::ticks() + 120;
  }
  step_back(rewinder, kept, ~std::size_t{0});
  power_off();
}

// A host's setting that its hooks read while ticks run again (here: B's
// power set at every pass, as training's refill does): the ticks that would
// run again go, the whole states before stay and are each exact.
bool host_sets_power = false;

TEST_F(Rewinder, HostChangeLeavesTheWholeStates) {
  fight::write(dir);
  fs::current_path(dir.path());
  power_on(parse("1 39\n3 b9\n6 13\n120 93\n"));
  host_sets_power = false;
  z20::pass_probe = [](z20::Loop) {
    if (host_sets_power) z20::B_pwr = 7;
  };
  pc::Rewinder rewinder(100000, std::size_t{1} << 30, 8);
  Kept kept;
  play_on(rewinder, kept, 80, [](std::uint64_t) { return Between{}; });
  const std::size_t wholes = rewinder.wholes();
  host_sets_power = true;
  rewinder.host_changed();
  EXPECT_EQ(rewinder.ticks(), wholes);
  const std::uint64_t first = kept.order.front();
  std::erase_if(kept.order, [first](std::uint64_t t) { return (t - first) % 8 != 0; });
  ASSERT_EQ(kept.order.size(), wholes);
  play_on(rewinder, kept, 100, [](std::uint64_t) { return Between{}; });
  step_back(rewinder, kept, ~std::size_t{0});
  EXPECT_EQ(kept.order.size(), 1u);
  z20::pass_probe = nullptr;
  power_off();
}

// Beyond its ticks or its bytes the oldest whole state goes with its ticks;
// at least the ticks asked for stay, each exact.
TEST_F(Rewinder, DropsTheOldestBeyondItsLimits) {
  fight::write(dir);
  fs::current_path(dir.path());
  struct Case {
    std::size_t ticks, bytes;
  };
  for (const Case c : {Case{50, std::size_t{1} << 30}, Case{100000, 400000}}) {
    SCOPED_TRACE(testing::Message() << c.ticks << " ticks, " << c.bytes << " bytes");
    power_on(parse("1 39\n3 b9\n6 13\n"));
    pc::Rewinder rewinder(c.ticks, c.bytes, 8);
    Kept kept;
    play_on(rewinder, kept, 300, [](std::uint64_t) { return Between{}; });
    EXPECT_LE(rewinder.bytes(), c.bytes);
    if (c.ticks == 50) {
      EXPECT_GE(rewinder.ticks(), 50u);
      EXPECT_LT(rewinder.ticks(), 58u);
    }
    EXPECT_GT(rewinder.ticks(), 1u);
    EXPECT_LT(rewinder.ticks(), 200u);
    kept.order.erase(kept.order.begin(), kept.order.end() - static_cast<std::ptrdiff_t>(rewinder.ticks()));
    step_back(rewinder, kept, ~std::size_t{0});
    EXPECT_EQ(rewinder.ticks(), 1u);
    power_off();
  }
}

}  // namespace
