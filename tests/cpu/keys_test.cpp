// What the computer presses: its record replays without it to the same
// trace; on random sets it presses only its fighter's keys (and Space when it
// plays both), lets every key go in time, and never brings the machine down;
// and it strikes from where the loaded files say a strike lands.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "fighters/act.h"
#include "hosts/common/keys.h"
#include "players/cpu.h"
#include "tests/command/fight_set.h"
#include "tests/hardening/match_runs.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint8_t space = 0x39;

fs::path bundled_set() { return fs::path(Z20_BINARY_DIR) / "assets" / "set"; }

std::vector<hosts::KeyLine> parse_record(const std::string& text) {
  hosts::ParsedKeys parsed = hosts::parse_keys(text, "record");
  EXPECT_EQ(parsed.error, "");
  return parsed.lines;
}

// A person on one fighter: Space, then its first strike tapped every nine
// ticks and a few steps toward the other, with Esc long after any knock-out.
std::string person(z20cpu::Side side) {
  const bool is_A = side == z20cpu::Side::A;
  const int strike = is_A ? 0x21 : 0x4B, walk = is_A ? 0x2F : 0x4F;
  std::string s = "1 39\n";
  char line[64];
  for (int t = 5; t < 3000; t += 9) {
    const bool step = t % 45 == 5;
    std::snprintf(line, sizeof line, "%d %02x\n%d %02x\n", t, strike, t + 2, strike | 0x80);
    s += line;
    if (step) {
      std::snprintf(line, sizeof line, "%d %02x\n%d %02x\n", t + 3, walk, t + 4, walk | 0x80);
      s += line;
    }
  }
  return s + "9000 01\n";
}

TEST(Record, AMatchAgainstTheComputerReplaysWithoutIt) {
  if (!fs::exists(bundled_set() / "back.pcx")) GTEST_SKIP() << "no bundled set";
  struct Case {
    const char* name;
    std::vector<std::string> cpu;
    std::string keys;
  } cases[] = {
      {"a person on A against level 1", {"--cpu", "b:1"}, person(z20cpu::Side::A)},
      {"a person on B against level 5", {"--cpu", "a:5", "--cpu-seed", "3"}, person(z20cpu::Side::B)},
      {"the computer against itself", {"--cpu", "a:2", "--cpu", "b:4", "--cpu-seed", "9"}, ""},
  };
  fixture::ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(dir.path() / "person.keys") << c.keys;
    std::vector<std::string> args{"--headless", "--data", bundled_set().string(), "--record",
                                  (dir.path() / "rec.keys").string(), "--trace", (dir.path() / "t1.jsonl").string()};
    if (!c.keys.empty()) args.insert(args.end(), {"--keys", (dir.path() / "person.keys").string()});
    args.insert(args.end(), c.cpu.begin(), c.cpu.end());
    const hardening::Outcome with = hardening::run_z20(args);
    ASSERT_EQ(with.status, 0) << with.err;
    const hardening::Outcome without =
        hardening::run_z20({"--headless", "--data", bundled_set().string(), "--keys", (dir.path() / "rec.keys").string(),
                            "--trace", (dir.path() / "t2.jsonl").string()});
    ASSERT_EQ(without.status, 0) << without.err;
    const std::string t1 = hardening::read_text(dir.path() / "t1.jsonl"), t2 = hardening::read_text(dir.path() / "t2.jsonl");
    EXPECT_NE(t1.find("\"loop\":\"match\""), std::string::npos);
    EXPECT_TRUE(t1 == t2) << "the replay's trace differs";
    EXPECT_EQ(with.out, without.out);
  }
}

// On random sets inside the formats' limits, a computer on one fighter (or
// on both) plays against a person who only pressed Space.
TEST(RandomSets, OnlyItsKeysNoneHeldForeverNoCrash) {
  fixture::ScratchDir dir;
  const fs::path set = dir.path() / "set";
  fs::create_directory(set);
  std::ofstream(dir.path() / "space.keys") << "1 39\n";
  std::mt19937 rng(0xc0de);
  for (int run = 0; run < 30 && !HasFailure(); ++run) {
    hardening::write_random_set(set, rng);
    const int level = 1 + run % 5;
    const int who = run % 3;  // 0: A, 1: B, 2: both
    SCOPED_TRACE("run " + std::to_string(run));
    std::vector<std::string> args{"--headless", "--data", set.string(), "--max-ticks", "2500", "--cpu-seed",
                                  std::to_string(run), "--record", (dir.path() / "rec.keys").string(), "--trace",
                                  (dir.path() / "t.jsonl").string()};
    if (who != 1) args.insert(args.end(), {"--cpu", "a:" + std::to_string(level)});
    if (who != 0) args.insert(args.end(), {"--cpu", "b:" + std::to_string(6 - level)});
    if (who != 2) args.insert(args.end(), {"--keys", (dir.path() / "space.keys").string()});
    const hardening::Outcome o = hardening::run_z20(args);
    ASSERT_TRUE(o.status == 0 || o.status == z20cmd::stopped_status) << o.status << " " << o.err;

    std::set<std::uint8_t> allowed;
    for (const z20cpu::Side side : {z20cpu::Side::A, z20cpu::Side::B}) {
      if ((who == 0 && side == z20cpu::Side::B) || (who == 1 && side == z20cpu::Side::A)) continue;
      for (const std::uint8_t k : z20cpu::keys_of(side))
        if (k != space || who == 2) allowed.insert(k);
    }
    // The ticks at which passes were taken, to count how many passes a key was down.
    std::vector<long long> pass_ticks;
    for (const std::string& line : fight::lines(hardening::read_text(dir.path() / "t.jsonl")))
      pass_ticks.push_back(fight::field(line, "tick"));
    const auto passes_between = [&](long long from, long long to) {
      return std::count_if(pass_ticks.begin(), pass_ticks.end(), [&](long long t) { return t >= from && t < to; });
    };
    std::array<long long, 128> down_since;
    down_since.fill(-1);
    for (const hosts::KeyLine& line : parse_record(hardening::read_text(dir.path() / "rec.keys"))) {
      for (const std::uint8_t byte : line.bytes) {
        if (who != 2 && line.tick == 1 && byte == space) continue;  // the person's
        const std::uint8_t code = byte & 0x7F;
        ASSERT_TRUE(allowed.count(code)) << "pressed " << int{byte} << " at tick " << line.tick;
        if (byte & 0x80) {
          ASSERT_GE(down_since[code], 0) << "let go of " << int{code} << " that was not down";
          EXPECT_LE(passes_between(down_since[code], static_cast<long long>(line.tick)), z20cpu::max_hold_passes + 1);
          down_since[code] = -1;
        } else {
          ASSERT_EQ(down_since[code], -1) << "pressed " << int{code} << " twice";
          down_since[code] = static_cast<long long>(line.tick);
        }
      }
    }
    for (std::size_t code = 0; code < down_since.size(); ++code) {
      if (down_since[code] >= 0) {
        EXPECT_LE(passes_between(down_since[code], 1LL << 60), z20cpu::max_hold_passes + 1) << "key " << code;
      }
    }
  }
}

// In a set of its own whose one strike (fighter A's action 2) lands only
// from where the fighters start, the computer strikes at once with it.
TEST(Strike, ChosenFromTheLoadedFiles) {
  fixture::ScratchDir dir;
  fight::write(dir);
  std::ofstream(dir.path() / "keys.txt") << "1 39\n200 01\n";
  const hardening::Outcome o = hardening::run_z20({"--headless", "--keys", "keys.txt", "--cpu", "a:5", "--record",
                                                   "rec.keys"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_LT(z20::B_pwr, 100) << "no strike landed";
  const auto lines = parse_record(hardening::read_text(dir.path() / "rec.keys"));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1].tick, 2u) << "it pressed nothing in the first pass of the match";
  EXPECT_EQ(lines[1].bytes, std::vector<std::uint8_t>{0x13}) << "its first key is not R, action 2's";
}

}  // namespace

namespace {

TEST(Title, SaysWhichFighterTheComputerPlaysAndAtWhatLevel) {
  std::vector<z20cpu::Player> one(1), both(2);
  z20cpu::start(one[0], z20cpu::Side::B, 3, 0);
  z20cpu::start(both[0], z20cpu::Side::A, 2, 0);
  z20cpu::start(both[1], z20cpu::Side::B, 9, 0);  // beyond the levels: the highest
  EXPECT_EQ(z20cpu::describe(one), "computer plays B at level 3");
  EXPECT_EQ(z20cpu::describe(both), "computer plays A at level 2 and B at level 5");
  EXPECT_EQ(z20cpu::describe({}), "");
}

}  // namespace

namespace {

// The computer against itself starts the match by itself; Esc still ends it.
TEST(Demonstration, StartsByItselfAndEscEndsIt) {
  if (!fs::exists(bundled_set() / "back.pcx")) GTEST_SKIP() << "no bundled set";
  fixture::ScratchDir dir;
  std::ofstream(dir.path() / "esc.keys") << "60 01\n";
  const hardening::Outcome o =
      hardening::run_z20({"--headless", "--data", bundled_set().string(), "--cpu", "a:5", "--cpu", "b:5", "--keys",
                          (dir.path() / "esc.keys").string(), "--trace", (dir.path() / "t.jsonl").string()});
  ASSERT_EQ(o.status, 0) << o.err;
  const std::vector<std::string> trace = fight::lines(hardening::read_text(dir.path() / "t.jsonl"));
  const auto attract = std::count_if(trace.begin(), trace.end(), [](const std::string& l) { return !fight::is_match(l); });
  EXPECT_LE(attract, 2) << "Space takes a pass to reach the machine, and the loop sees it at the end of a pass";
  ASSERT_GT(trace.size(), static_cast<std::size_t>(attract));
  // The last pass is the one that waited for tick 60, whose Esc ended the match.
  EXPECT_EQ(fight::field(trace.back(), "tick"), 59);
  EXPECT_GT(fight::field(trace.back(), "pwr", "A") + fight::field(trace.back(), "pwr", "B"), 100);
}

}  // namespace
