// The z20 command end to end, headless, on small sets made here: the loops'
// ends, a fight to the knock-out, the credits, traces, shots, key records,
// the failure paths and the refusals before the machine starts.
#include <gtest/gtest.h>

#include <filesystem>

#include "hosts/common/record.h"
#include "platform/machine.h"
#include "tests/command/fight_set.h"

namespace {

namespace fs = std::filesystem;
using fight::field;
using fight::is_match;

std::string credits() {
  std::string s = "\n\n\n\n\n\n\n";
  s += std::string(z20::credit_lines[0]) + "\n";
  s += std::string(z20::credit_lines[1]) + "\n";
  s += std::string(z20::credit_lines[2]) + "\n\n\n";
  return s;
}

// The set's fingerprint here as a record's origin line writes it.
std::string fingerprint() {
  char s[9];
  std::snprintf(s, sizeof s, "%08x", static_cast<unsigned>(hosts::set_fingerprint()));
  return s;
}

class Command : public ::testing::Test {
 protected:
  void SetUp() override { fight::write(dir); }
  void keys(const std::string& text) const { std::ofstream(dir.path() / "keys.txt") << text; }
  // Runs with the schedule in keys.txt and a trace; returns the trace lines.
  std::vector<std::string> play(const std::string& schedule, std::vector<std::string> more = {}) {
    keys(schedule);
    std::vector<std::string> args{"--headless", "--keys", "keys.txt", "--trace", "trace.jsonl", "--max-ticks", "5000"};
    args.insert(args.end(), more.begin(), more.end());
    result = fight::run(args);
    return fight::lines(fight::read(dir.path() / "trace.jsonl"));
  }
  fixture::ScratchDir dir;
  fight::Result result;
};

TEST_F(Command, SpaceHeldFromTheStartGivesOneAttractPass) {
  const auto trace = play("1 39 01\n");
  EXPECT_EQ(result.status, 0) << result.err;
  ASSERT_EQ(trace.size(), 2u);
  EXPECT_TRUE(trace[0].starts_with("{\"pass\":1,\"loop\":\"attract\",\"tick\":1,\"esc\":1,")) << trace[0];
  EXPECT_TRUE(trace[1].starts_with("{\"pass\":2,\"loop\":\"match\",\"tick\":1,\"esc\":1,")) << trace[1];
  // Esc held as the match starts: one match pass, then the ending and credits.
  EXPECT_EQ(result.out, "       OK!  XMS ! \n" + credits());
  EXPECT_EQ(result.err, "");
}

TEST_F(Command, AttractLoopRunsUntilSpace) {
  const auto trace = play("# Space and Esc at the fifth tick\n5 39 01\n");
  EXPECT_EQ(result.status, 0) << result.err;
  ASSERT_EQ(trace.size(), 6u);
  const long long ticks[] = {1, 1, 2, 3, 4, 5};
  for (std::size_t i = 0; i < trace.size(); ++i) {
    SCOPED_TRACE(trace[i]);
    EXPECT_EQ(field(trace[i], "pass"), static_cast<long long>(i + 1));
    EXPECT_EQ(field(trace[i], "tick"), ticks[i]);
    EXPECT_EQ(is_match(trace[i]), i == 5);
    // The attract loop reads no keys: the fighters stand where they started.
    EXPECT_EQ(field(trace[i], "x", "A"), 20);
    EXPECT_EQ(field(trace[i], "x", "B"), 250);
    EXPECT_EQ(field(trace[i], "pwr", "A"), 100);
  }
}

TEST_F(Command, PromptAndLoadingLineOnTheScreen) {
  keys("3 39 01\n");
  result = fight::run({"--headless", "--keys", "keys.txt", "--shot", "1:attract.png", "--shot", "4:match.png"});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string a = fight::read(dir.path() / "attract.png"), m = fight::read(dir.path() / "match.png");
  ASSERT_GT(a.size(), 8u);
  EXPECT_EQ(a.substr(1, 3), "PNG");
  EXPECT_NE(a, m);  // the prompt on one, the power bars on the other
}

// A holds R: every second pass A's action 2 strikes B from afar. B's power
// runs down by 2 per hit, its reactions alternate between the hit reaction
// and the knock-down, and after R is let go at power 0 the knock-down ends
// the match.
TEST_F(Command, FightToTheKnockOut) {
  const auto trace = play("1 39 13\n120 93\n");
  ASSERT_EQ(result.status, 0) << result.err;
  ASSERT_GT(trace.size(), 100u);
  EXPECT_EQ(result.out, "       OK!  XMS ! \n" + credits());
  // R, held through the attract loop, starts A's action on the first match pass.
  EXPECT_EQ(field(trace[0], "No", "A"), 0);
  EXPECT_EQ(field(trace[1], "No", "A"), 2);

  int hits = 0, knock_downs = 0, pauses = 0, hits_at_zero = 0;
  for (std::size_t i = 2; i < trace.size(); ++i) {
    const std::string& now = trace[i];
    const std::string& before = trace[i - 1];
    SCOPED_TRACE(now);
    ASSERT_TRUE(is_match(now));
    const long long uk = field(now, "uk", "B");
    const long long pwr = field(now, "pwr", "B"), was = field(before, "pwr", "B");
    EXPECT_EQ(field(now, "pwr", "A"), 100);
    EXPECT_EQ(field(now, "uk", "A"), 0);
    if (uk == 1) {
      ++hits;
      if (was == 0) ++hits_at_zero;
      EXPECT_EQ(pwr, was >= 2 ? was - 2 : 0);
      EXPECT_EQ(field(now, "tone"), 1000);
      if (field(now, "No", "B") == 11) {
        // Hit in the hit reaction: the knock-down starts where the reaction had raised B.
        ++knock_downs;
        EXPECT_EQ(field(before, "No", "B"), 10);
        EXPECT_EQ(field(now, "y", "B"), field(before, "y", "B") - 1);
      } else {
        EXPECT_NE(field(before, "No", "B"), 10);
        EXPECT_EQ(field(now, "No", "B"), 10);
        EXPECT_EQ(field(now, "y", "B"), 90);
      }
    } else {
      EXPECT_EQ(pwr, was);
      EXPECT_EQ(field(now, "tone"), 0);
    }
    // A fighter lying at power 0 in the knock-down holds each pass 300 ms,
    // 5.46 ticks. The ticks of a pause raise the tick flag, so the wait of
    // the pass after it returns at once.
    const long long gap = field(now, "tick") - field(before, "tick");
    const auto paused = [&](std::size_t k) { return field(trace[k], "pwr", "B") == 0 && field(trace[k], "No", "B") == 11; };
    if (paused(i - 1)) {
      ++pauses;
      EXPECT_GE(gap, 5);
      EXPECT_LE(gap, 6);
    } else if (paused(i - 2)) {
      EXPECT_EQ(gap, 0);
    } else {
      EXPECT_EQ(gap, 1);
    }
  }
  EXPECT_EQ(hits, 50 + hits_at_zero);
  EXPECT_GT(hits_at_zero, 0);
  EXPECT_GT(knock_downs, 20);
  EXPECT_GT(pauses, 2);
  const std::string& last = trace.back();
  EXPECT_EQ(field(last, "esc"), 1);
  EXPECT_EQ(field(last, "No", "B"), 11);
  EXPECT_EQ(field(last, "pwr", "B"), 0);
  for (std::size_t i = 0; i + 1 < trace.size(); ++i) EXPECT_EQ(field(trace[i], "esc"), 0) << trace[i];
}

TEST_F(Command, GreyCursorKeysActAsTheKeypad) {
  // Grey Left starts B's action 1 like keypad 4; grey End walks B left like keypad 1.
  const auto trace = play("1 39 e0 4b e0 4f\n2 e0 cb\n4 01\n");
  ASSERT_EQ(result.status, 0) << result.err;
  ASSERT_GE(trace.size(), 3u);
  EXPECT_EQ(field(trace[1], "No", "B"), 1);
  EXPECT_EQ(field(trace[1], "x", "B"), 240);
  EXPECT_EQ(field(trace[2], "x", "B"), 230);
}

TEST_F(Command, SameInputsGiveTheSameTraceAndShots) {
  const std::string schedule = "1 39 13 2f\n7 af 4f\n30 93 cf 01\n";
  std::vector<std::string> traces;
  std::vector<std::string> shots;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    play(schedule, {"--shot", "3:s.png", "--shot", "20:t.png"});
    ASSERT_EQ(result.status, 0) << result.err;
    traces.push_back(fight::read(dir.path() / "trace.jsonl"));
    shots.push_back(fight::read(dir.path() / "s.png") + fight::read(dir.path() / "t.png"));
  }
  EXPECT_FALSE(traces[0].empty());
  EXPECT_EQ(traces[0], traces[1]);
  EXPECT_EQ(shots[0], shots[1]);
}

TEST_F(Command, RecordReplaysTheRun) {
  const auto first = play("1 39\n2 13 2f\n9 93\n# release and Esc\n12 af 01\n", {"--record", "rec.txt"});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string record = fight::read(dir.path() / "rec.txt");
  EXPECT_EQ(record, "# z20 key record: TICK BYTE...\n# made by z20 " + hosts::version() + " with the game files " +
                        fingerprint() + "\n1 39\n2 13 2f\n9 93\n12 af 01\n");
  fs::copy_file(dir.path() / "rec.txt", dir.path() / "again.txt");
  result = fight::run({"--headless", "--keys", "again.txt", "--trace", "again.jsonl"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(fight::lines(fight::read(dir.path() / "again.jsonl")), first);
}

TEST_F(Command, PathsAreTakenFromTheStartDirectory) {
  fs::create_directory(dir.path() / "set");
  for (const auto& e : fs::directory_iterator(dir.path()))
    if (e.path().extension() == ".act" || e.path().extension() == ".pcx") {
      fs::rename(e.path(), dir.path() / "set" / e.path().filename());
    }
  keys("1 39 01\n");
  result = fight::run({"--headless", "--data", "set", "--keys", "keys.txt", "--trace", "t.jsonl", "--record",
                       "r.txt", "--shot", "1:s.png"});
  ASSERT_EQ(result.status, 0) << result.err;
  for (const char* name : {"t.jsonl", "r.txt", "s.png"}) {
    EXPECT_TRUE(fs::exists(dir.path() / name)) << name;
    EXPECT_FALSE(fs::exists(dir.path() / "set" / name)) << name;
  }
  EXPECT_EQ(fs::current_path(), dir.path());  // the command goes back where it started
}

// What the machine looks like after a fresh power-on, to compare with what
// a failed run leaves behind.
struct Installed {
  pc::isr key, timer;
  std::uint8_t mode;
  unsigned hz;
  bool operator==(const Installed&) const = default;
};
Installed installed() { return {pc::getvect(9), pc::getvect(0x1C), pc::video().mode, pc::speaker_hz()}; }

TEST_F(Command, FailurePaths) {
  pc::boot();
  const Installed fresh = installed();
  struct Case {
    const char* name;
    std::vector<std::string> extra;
    const char* remove;
    const char* message;
    bool message_on_err;
    int status;
  } cases[] = {
      {"no XMS driver", {"--no-xms"}, nullptr, "       Error! in EMS ! \n", false, 255},
      {"too little extended memory", {"--xms-kb", "3999"}, nullptr, "       Error! in XMS ! \n", false, 255},
      {"no back.pcx", {}, "back.pcx", "File Not Find File !!", true, 255},
      {"no a41.act", {}, "a41.act", "ACT file error !!!", true, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fight::write(dir);
    if (c.remove) fs::remove(dir.path() / c.remove);
    keys("1 39 01\n");
    std::vector<std::string> args{"--headless", "--keys", "keys.txt", "--trace", "t.jsonl"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    result = fight::run(args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_NE((c.message_on_err ? result.err : result.out).find(c.message), std::string::npos)
        << "out: " << result.out << "\nerr: " << result.err;
    EXPECT_TRUE(fs::exists(dir.path() / "t.jsonl"));
    EXPECT_EQ(fight::read(dir.path() / "t.jsonl"), "");  // created, and no pass came
    EXPECT_TRUE(installed() == fresh);
  }
}

TEST_F(Command, RefusedActionFile) {
  dir.write("b5.act", fight::frames(21));
  keys("1 39 01\n");
  result = fight::run({"--headless", "--keys", "keys.txt"});
  EXPECT_NE(result.status, 0);
  EXPECT_NE(result.err.find("ACT file error !!!"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("b5.act"), std::string::npos) << result.err;
}

TEST_F(Command, RefusedBeforeTheMachineStarts) {
  struct Case {
    const char* schedule;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"1 39\n0 01\n", {"--keys", "keys.txt"}, "z20: keys.txt:2: '0' is not a tick (a decimal number, 1 or more)\n"},
      {"3 39\n2 01\n", {"--keys", "keys.txt"}, "z20: keys.txt:2: tick 2 is earlier than tick 3 above it (ticks never decrease)\n"},
      {"1 3g\n", {"--keys", "keys.txt"}, "z20: keys.txt:1: '3g' is not a key byte (two hex digits)\n"},
      {"", {"--keys", "missing.txt"}, "z20: missing.txt: cannot read the key schedule: No such file or directory\n"},
      {"", {"--frobnicate"}, "z20: unknown option '--frobnicate' (try --help)\n"},
      {"", {"--data", "nowhere"}, "z20: --data nowhere: No such file or directory\n"},
      {"", {"--cpu", "c"}, "z20: --cpu wants a or b (the fighter the computer plays), not 'c' (try --help)\n"},
      {"", {"--cpu", ":3"}, "z20: --cpu wants a or b (the fighter the computer plays), not ':3' (try --help)\n"},
      {"", {"--cpu", "b:0"}, "z20: --cpu b:0: the level is a number from 1 to 5 (try --help)\n"},
      {"", {"--cpu", "a:6"}, "z20: --cpu a:6: the level is a number from 1 to 5 (try --help)\n"},
      {"", {"--cpu", "b:"}, "z20: --cpu b:: the level is a number from 1 to 5 (try --help)\n"},
      {"", {"--cpu", "b", "--cpu", "b:5"}, "z20: --cpu b is given twice (try --help)\n"},
      {"", {"--cpu-seed", "-1"}, "z20: --cpu-seed wants a whole number, not '-1' (try --help)\n"},
      {"", {"--trace", "no/such/dir/t.jsonl"},
       "z20: no/such/dir/t.jsonl: cannot create the trace: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    keys(c.schedule);
    std::vector<std::string> args{"--headless", "--record", "rec.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    fs::remove(dir.path() / "rec.txt");
    result = fight::run(args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, "");
  }
}

TEST_F(Command, MaxTicksStopsTheMachine) {
  const auto trace = play("", {"--max-ticks", "40"});
  EXPECT_EQ(result.status, z20cmd::stopped_status);
  EXPECT_EQ(result.err, "z20: stopped after tick 40 (--max-ticks)\n");
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(field(trace.back(), "tick"), 40);
}

TEST_F(Command, ShotOfAPassThatNeverCame) {
  keys("1 39 01\n");
  result = fight::run({"--headless", "--keys", "keys.txt", "--shot", "9:late.png"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "z20: the run ended after pass 2; no shot of pass 9 in late.png\n");
  EXPECT_FALSE(fs::exists(dir.path() / "late.png"));
}

TEST(CommandInfo, HelpAndVersion) {
  const auto help = fight::run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--keys FILE"), std::string::npos);
  // Playing alone comes first among the ways to play.
  const std::size_t ways = help.out.find("Ways to play:\n");
  ASSERT_NE(ways, std::string::npos);
  EXPECT_EQ(help.out.find("  scripts/play --cpu b ", ways), ways + 14);
  const auto version = fight::run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.substr(0, 4), "z20 ");
}

}  // namespace
