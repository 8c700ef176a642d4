// Training mode in the z20 command on the bundled set: the meter's cells and
// advantages against the trace of the same run (a strike that lands, a chain,
// a strike into a guard, a trade, a strike that misses), the refill, the
// dummy's playback against the key record, and the reset against the
// states it goes back to.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>

#include "hosts/training/training.h"
#include "platform/host.h"
#include "tests/command/fight_set.h"

namespace {

namespace fs = std::filesystem;

const fs::path bundled = fs::path(Z20_BINARY_DIR) / "assets" / "set";

struct Fighter {
  long long No = 0, uk = 0, pwr = 0;
};
struct PassLine {
  Fighter f[2];
  std::string cell[2];
  std::optional<int> advantage[2];
};

std::string string_field(const std::string& line, const std::string& key, std::size_t from) {
  const std::string k = "\"" + key + "\":\"";
  const std::size_t at = line.find(k, from);
  if (at == std::string::npos) return "?";
  return line.substr(at + k.size(), line.find('"', at + k.size()) - at - k.size());
}

// The trace and the meter of one run, by pass.
std::map<long long, PassLine> read_run(const fixture::ScratchDir& dir) {
  std::map<long long, PassLine> passes;
  for (const std::string& line : fight::lines(fight::read(dir.path() / "t.jsonl"))) {
    if (!fight::is_match(line)) continue;
    PassLine& p = passes[fight::field(line, "pass")];
    for (int i = 0; i < 2; ++i) {
      const std::string side = i == 0 ? "A" : "B";
      p.f[i] = {fight::field(line, "No", side), fight::field(line, "uk", side), fight::field(line, "pwr", side)};
    }
  }
  for (const std::string& line : fight::lines(fight::read(dir.path() / "m.jsonl"))) {
    PassLine& p = passes[fight::field(line, "pass")];
    p.cell[0] = string_field(line, "cell", line.find("\"A\":{"));
    p.cell[1] = string_field(line, "cell", line.find("\"B\":{"));
    const std::size_t adv = line.find("\"advantage\":{");
    if (adv != std::string::npos) {
      p.advantage[0] = static_cast<int>(fight::field(line.substr(adv), "A"));
      p.advantage[1] = static_cast<int>(fight::field(line.substr(adv), "B"));
    }
  }
  return passes;
}

// The action a pass's tick draws: the one the pass before left, unless that
// was the idle action and a key started another.
long long drawn(const std::map<long long, PassLine>& run, long long pass, int side) {
  const long long before = run.at(pass - 1).f[side].No;
  if (before != 0 || run.at(pass).f[side].uk == 1) return before;  // a hit starts its action after the tick
  return run.at(pass).f[side].No;
}

// The cells an action's pass may show.
std::string cells_for(long long No) {
  if (No == 0) return " free walk ";
  if (No == 10) return " hit ";
  if (No == 11) return " down ";
  if (No == 4 || No == 8 || No == 9) return " guard ";
  return " startup active recovery ";
}

// A strike lands on A (F, R, S) from 40 apart, A chains the jab into the
// follow-up from 42, strikes into B's guard, both kick at once, and A jabs
// into the air from far away.
const char* const exchanges =
    "30 39\n31 b9\n35 2f\n54 af\n"  // Space; A walks to 40 apart
    "70 1f\n71 9f\n"                // A's kick lands
    "100 2f\n101 af\n110 21\n125 a1\n"  // a step in, and the jab held into the follow-up
    "160 4c\n165 21\n166 a1\n185 cc\n"  // B guards, A's jab
    "220 1f 4d\n221 9f cd\n"        // both kick
    "250 2d\n270 ad\n280 21\n281 a1\n";  // A walks away and jabs at nothing

TEST(Meter, CellsAndAdvantagesAsTheTraceGivesThem) {
  if (!fs::exists(bundled / "b01.act")) GTEST_SKIP() << "the bundled set is not made in " << bundled;
  fixture::ScratchDir dir;
  dir.write("k.keys", fixture::Bytes(exchanges, exchanges + std::strlen(exchanges)));
  const auto r = fight::run({"--headless", "--data", bundled.string(), "--keys", "k.keys", "--trace", "t.jsonl",
                             "--meter", "m.jsonl", "--max-ticks", "320"});
  ASSERT_EQ(r.status, 3) << r.err;
  const auto run = read_run(dir);
  long long first = run.begin()->first;
  int lands = 0, trades = 0, guarded = 0, misses = 0;
  std::vector<int> advantages;
  std::array<long long, 2> free_since{first, first};
  bool busy[2] = {false, false};
  for (auto it = std::next(run.begin()); it != run.end(); ++it) {
    const long long pass = it->first;
    const PassLine& p = it->second;
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE("pass " + std::to_string(pass) + " side " + std::to_string(i));
      const long long no = drawn(run, pass, i);
      const std::string& c = p.cell[i];
      EXPECT_NE(cells_for(no).find(" " + c + " "), std::string::npos) << c << " for action " << no;
      // A strike lands exactly in an active pass of the striker's.
      EXPECT_TRUE(p.f[1 - i].uk == 0 || c == "active") << c;
      if (c == "active" && p.f[1 - i].uk == 1) ++lands;
      if (c == "active" && p.f[1 - i].uk == 0 && drawn(run, pass, 1 - i) == 9) ++guarded;
      if (c == "active" && p.f[1 - i].uk == 0 && drawn(run, pass, 1 - i) == 0) ++misses;
      EXPECT_FALSE(c == "active" && run.at(pass - 1).cell[i] == "active") << "one active pass a strike";
      if (p.f[i].No != 0) {
        busy[i] = true;
        free_since[static_cast<std::size_t>(i)] = pass + 1;
      }
    }
    if (p.f[0].uk == 1 && p.f[1].uk == 1) ++trades;
    // An exchange ends when both are in the idle action; the advantage is
    // the difference between the passes from which each was.
    const bool ended = p.f[0].No == 0 && p.f[1].No == 0 && (busy[0] || busy[1]);
    if (ended && busy[0] && busy[1]) {
      SCOPED_TRACE("pass " + std::to_string(pass));
      ASSERT_TRUE(p.advantage[0]);
      EXPECT_EQ(*p.advantage[0], free_since[1] - free_since[0]);
      EXPECT_EQ(*p.advantage[1], -*p.advantage[0]);
      advantages.push_back(*p.advantage[0]);
    } else {
      EXPECT_FALSE(p.advantage[0]) << "pass " << pass;
    }
    if (ended) busy[0] = busy[1] = false;
    // The exchange over, power is full again.
    EXPECT_TRUE(!ended || p.f[0].pwr + p.f[1].pwr == 200) << "pass " << pass;
  }
  EXPECT_EQ(trades, 1);
  EXPECT_GE(lands, 4);  // the kick, the jab and its follow-up, the trade's two
  EXPECT_EQ(guarded, 1);
  EXPECT_EQ(misses, 1);
  ASSERT_EQ(advantages.size(), 4u);
  EXPECT_EQ(advantages.back(), 0);  // the trade: both kicks alike
  EXPECT_GT(advantages[2], 0);       // B lets the guard go after A's jab is over
}

TEST(Meter, WithoutRefillPowerStaysDown) {
  if (!fs::exists(bundled / "b01.act")) GTEST_SKIP() << "the bundled set is not made in " << bundled;
  fixture::ScratchDir dir;
  dir.write("k.keys", fixture::Bytes(exchanges, exchanges + std::strlen(exchanges)));
  const auto r = fight::run({"--headless", "--data", bundled.string(), "--keys", "k.keys", "--trace", "t.jsonl",
                             "--meter", "m.jsonl", "--no-refill", "--max-ticks", "320"});
  ASSERT_EQ(r.status, 3) << r.err;
  const auto run = read_run(dir);
  int hits[2] = {0, 0};
  for (const auto& [pass, p] : run)
    for (int i = 0; i < 2; ++i) hits[i] += p.f[i].uk == 1;
  EXPECT_GT(hits[1], 2);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(run.rbegin()->second.f[i].pwr, 100 - 2 * hits[i]);
}

}  // namespace

namespace {

// The key record's bytes of fighter B's keys, with their ticks.
std::vector<std::pair<long long, int>> b_keys(const std::string& record) {
  std::vector<std::pair<long long, int>> out;
  for (const std::string& line : fight::lines(record)) {
    std::istringstream in(line);
    long long tick = 0;
    in >> tick;
    for (std::string byte; in >> byte;) {
      const int b = std::stoi(byte, nullptr, 16);
      for (const std::uint8_t k : z20train::keys_B)
        if ((b & 0x7F) == k) out.emplace_back(tick, b);
    }
  }
  return out;
}

const char* const start_only = "30 39\n31 b9\n";

TEST(Dummy, PlaysTheRecordingAtItsOffsetsInALoop) {
  if (!fs::exists(bundled / "b01.act")) GTEST_SKIP() << "the bundled set is not made in " << bundled;
  // B's own keys, and A's keys, which B plays as its own of the same role.
  const struct {
    const char* recording;
    std::vector<std::pair<long long, int>> loop;  // (offset, byte) of one loop
  } cases[] = {
      {"1 4d\n2 cd\n20 47\n21 c7\n40 4b\n41 cb\n", {{1, 0x4D}, {2, 0xCD}, {20, 0x47}, {21, 0xC7}, {40, 0x4B}, {41, 0xCB}}},
      {"# A's kick, then its guard held\n3 1f\n4 9f\n9 20\n30 a0\n", {{3, 0x4D}, {4, 0xCD}, {9, 0x4C}, {30, 0xCC}}},
  };
  for (const auto& c : cases) {
    fixture::ScratchDir dir;
    dir.write("k.keys", fixture::Bytes(start_only, start_only + std::strlen(start_only)));
    dir.write("rec.keys", fixture::Bytes(c.recording, c.recording + std::strlen(c.recording)));
    const auto r = fight::run({"--headless", "--data", bundled.string(), "--keys", "k.keys", "--dummy", "play:rec.keys",
                               "--record", "out.keys", "--max-ticks", "200"});
    ASSERT_EQ(r.status, 3) << r.err;
    const auto pressed = b_keys(fight::read(dir.path() / "out.keys"));
    ASSERT_FALSE(pressed.empty());
    const long long start = pressed.front().first - c.loop.front().first;
    const long long length = c.loop.back().first;
    std::vector<std::pair<long long, int>> want;
    for (long long from = start; from + c.loop.front().first <= 200; from += length)
      for (const auto& [offset, byte] : c.loop)
        if (from + offset <= 200) want.emplace_back(from + offset, byte);
    EXPECT_EQ(pressed, want) << c.recording;
    EXPECT_GE(want.size(), 3 * c.loop.size());
  }
}

TEST(Dummy, ModesAndRefusals) {
  if (!fs::exists(bundled / "b01.act")) GTEST_SKIP() << "the bundled set is not made in " << bundled;
  const char* const jab = "30 39\n31 b9\n50 21\n51 a1\n";
  fixture::ScratchDir dir;
  dir.write("k.keys", fixture::Bytes(jab, jab + std::strlen(jab)));
  const auto keys_of = [&](const char* dummy) {
    const auto r = fight::run({"--headless", "--data", bundled.string(), "--keys", "k.keys", "--dummy", dummy,
                               "--record", "out.keys", "--max-ticks", "120"});
    EXPECT_EQ(r.status, 3) << r.err;
    return b_keys(fight::read(dir.path() / "out.keys"));
  };
  EXPECT_TRUE(keys_of("stand").empty());
  // The guard goes down at the tick after the one whose pass starts A's jab, and up once A is idle again.
  const auto guard = keys_of("guard");
  ASSERT_EQ(guard.size(), 2u);
  EXPECT_EQ(guard[0], (std::pair<long long, int>{51, 0x4C}));
  EXPECT_EQ(guard[1].second, 0xCC);
  EXPECT_FALSE(keys_of("cpu:5").empty());

  dir.write("bad.keys", fixture::Bytes{'5', ' ', '0', '1', '\n'});
  const struct {
    std::vector<std::string> args;
    std::string message;
  } refusals[] = {
      {{"--dummy", "play:bad.keys"}, "bad.keys: byte 1 (tick 5) is no key of a fighter's"},
      {{"--dummy", "play:none.keys"}, "--dummy play:none.keys: cannot read the recording"},
      {{"--dummy", "walk"}, "--dummy wants stand, guard, cpu:LEVEL or play:FILE, not 'walk'"},
      {{"--dummy", "cpu:9"}, "--dummy cpu:LEVEL wants a level from 1 to 5, not '9'"},
      {{"--dummy-side", "c"}, "--dummy-side wants a or b, not 'c'"},
      {{"--dummy-start", "now"}, "--dummy-start wants match, hit or up, not 'now'"},
      {{"--dummy", "stand", "--cpu", "b"}, "the dummy plays fighter B; --cpu b does not go with --dummy"},
      {{"--training", "--join", "127.0.0.1:7777"}, "training mode does not go with --host or --join"},
  };
  for (const auto& c : refusals) {
    std::vector<std::string> args = {"--headless", "--data", bundled.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = fight::run(args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

// The session driven as a host drives it: the probes, the tick waits, and
// the reset and the saved position between two ticks.
z20train::Session* session = nullptr;
void tick_probe() { z20train::on_tick(*session); }
void pass_probe(z20::Loop loop) { z20train::on_pass(*session, loop, z20::pass_count, pc::replaying()); }

TEST(Reset, GoesBackToTheStartAndTheSavedPositionByteForByte) {
  if (!fs::exists(bundled / "b01.act")) GTEST_SKIP() << "the bundled set is not made in " << bundled;
  const fs::path before = fs::current_path();
  fs::current_path(bundled);
  z20train::Session s;
  z20train::start(s, {});
  session = &s;
  z20::reset_game();
  pc::boot();
  z20::pass_probe = pass_probe;
  z20::hit_probe = tick_probe;
  pc::start(z20::program());
  const std::uint8_t space = z20::space_key, space_up = space | 0x80, kick = 0x1F, kick_up = 0x9F;
  pc::schedule_keys(30, std::span<const std::uint8_t>(&space, 1));
  pc::schedule_keys(31, std::span<const std::uint8_t>(&space_up, 1));
  pc::schedule_keys(40, std::span<const std::uint8_t>(&kick, 1));
  pc::schedule_keys(41, std::span<const std::uint8_t>(&kick_up, 1));
  const auto advance_to = [&](std::uint64_t tick) {
    while (pc::running() && pc::ticks() < tick) {
      pc::advance();
      z20train::at_wait(s);
    }
  };
  std::string why;
  EXPECT_FALSE(z20train::reset(s, false, &why));
  EXPECT_EQ(why, "the match has not started");
  advance_to(60);
  ASSERT_TRUE(s.start);
  EXPECT_EQ(s.start->ticks, 30u);  // the match's first pass, where Space arrived
  ASSERT_TRUE(z20train::save_position(s, &why)) << why;
  advance_to(90);
  EXPECT_GT(s.meter.pass, 0u);
  const auto same = [](const pc::State& a, const pc::State& b) {
    ASSERT_EQ(a.ticks, b.ticks);
    EXPECT_EQ(a.body, b.body);
    ASSERT_EQ(a.store.size(), b.store.size());
    for (std::size_t i = 0; i < a.store.size(); ++i)
      EXPECT_TRUE(std::ranges::equal(a.store[i]->bytes(), b.store[i]->bytes()));
  };
  for (const bool to_saved : {false, true}) {
    ASSERT_TRUE(z20train::reset(s, to_saved, &why)) << why;
    EXPECT_EQ(s.meter.pass, 0u);
    pc::State now;
    ASSERT_TRUE(pc::save(now, &why)) << why;
    same(now, to_saved ? *s.saved : *s.start);
    advance_to(pc::ticks() + 25);
  }
  pc::stop(0);
  pc::finish();
  z20::pass_probe = nullptr;
  z20::hit_probe = nullptr;
  session = nullptr;
  fs::current_path(before);
}

}  // namespace

namespace {

// Played from a hit, the recording starts once each time the dummy is free
// after its hit reaction: its first key the tick after that pass.
TEST(Dummy, PlaysFromTheEndOfAHitReaction) {
  if (!fs::exists(bundled / "b01.act")) GTEST_SKIP() << "the bundled set is not made in " << bundled;
  const char* const kick = "30 39\n31 b9\n35 2f\n54 af\n70 1f\n71 9f\n150 1f\n151 9f\n";
  const char* const answer = "1 4d\n2 cd\n";
  fixture::ScratchDir dir;
  dir.write("k.keys", fixture::Bytes(kick, kick + std::strlen(kick)));
  dir.write("rec.keys", fixture::Bytes(answer, answer + std::strlen(answer)));
  const auto r = fight::run({"--headless", "--data", bundled.string(), "--keys", "k.keys", "--dummy", "play:rec.keys",
                             "--dummy-start", "hit", "--trace", "t.jsonl", "--record", "out.keys", "--max-ticks", "260"});
  ASSERT_EQ(r.status, 3) << r.err;
  std::vector<std::pair<long long, int>> want;
  long long before = -1;
  for (const std::string& line : fight::lines(fight::read(dir.path() / "t.jsonl"))) {
    if (!fight::is_match(line)) continue;
    const long long No = fight::field(line, "No", "B"), tick = fight::field(line, "tick");
    if (No == 0 && before == 10) {
      want.emplace_back(tick + 1, 0x4D);
      want.emplace_back(tick + 2, 0xCD);
    }
    before = No;
  }
  ASSERT_GE(want.size(), 2u) << "B was never hit";
  EXPECT_EQ(b_keys(fight::read(dir.path() / "out.keys")), want);
}

}  // namespace
