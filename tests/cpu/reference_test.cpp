// The computer's decisions over whole matches, key by key and tick by tick,
// against the records kept in tests/data/cpu: every level against itself and
// against the others, against a person, and on random sets, whose odd moves
// (wild steps, long and zero repeats) take its foresight to its edges. A
// change that makes it decide otherwise shows here as the first tick whose
// keys differ. Records made again on purpose (a new way of playing, other
// game files): Z20_CPU_RECORD=DIR writes this run's records into DIR.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/command/run.h"
#include "tests/hardening/match_runs.h"

namespace {

namespace fs = std::filesystem;

fs::path bundled_set() { return fs::path(Z20_BINARY_DIR) / "assets" / "set"; }
fs::path records() { return fs::path(Z20_SOURCE_DIR) / "tests" / "data" / "cpu"; }

// A person on fighter A: Space, then by turns a strike tapped, a few steps
// toward B and the guard held, in a rhythm that meets the computer's at
// every phase; Esc long after any knock-out.
std::string person() {
  std::ostringstream s;
  s << "1 39\n";
  const char* strikes[] = {"21", "13", "1f", "2e", "12"};
  int k = 0;
  for (int t = 5; t < 4000; t += 11, ++k) {
    switch (k % 4) {
      case 0: s << t << ' ' << strikes[k % 5] << '\n' << t + 2 << " 8" << strikes[k % 5][1] << '\n'; break;
      case 1: s << t << " 2f\n" << t + 5 << " af\n"; break;
      case 2: s << t << " 20\n" << t + 7 << " a0\n"; break;
      default: s << t << " 2d\n" << t + 3 << " ad\n"; break;
    }
  }
  return s.str() + "9000 01\n";
}

struct Case {
  std::string name;  // also the record's file name
  std::vector<std::string> args;
  int random_set = -1;  // the seed of a random set to play on; -1: the bundled set
  bool person = false;  // a person plays A
};

std::vector<Case> cases() {
  std::vector<Case> all;
  const int pairs[][2] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {1, 5}, {5, 2}, {2, 4}, {4, 3}, {3, 1}};
  int seed = 0;
  for (const auto& [a, b] : pairs) {
    const std::string A = std::to_string(a), B = std::to_string(b), S = std::to_string(seed++);
    all.push_back({"level-" + A + "-against-" + B, {"--cpu", "a:" + A, "--cpu", "b:" + B, "--cpu-seed", S}});
  }
  for (int level = 1; level <= 5; ++level)
    all.push_back({"person-against-level-" + std::to_string(level),
                   {"--cpu", "b:" + std::to_string(level), "--cpu-seed", "3"}, -1, true});
  for (int set = 0; set < 6; ++set) {
    const std::string a = std::to_string(1 + set % 5), b = std::to_string(5 - set % 5);
    std::vector<std::string> args{"--cpu", "b:" + b, "--cpu-seed", std::to_string(set), "--max-ticks", "2500"};
    if (set % 2 == 0) args.insert(args.end(), {"--cpu", "a:" + a});
    all.push_back({"random-set-" + std::to_string(set), args, set, set % 2 == 1});
  }
  return all;
}

// The record's lines from its first key on (its header names the program's
// version, which may change without the decisions changing), and the game
// files it was made with.
struct Keys {
  std::string game_files;
  std::vector<std::string> lines;
};
Keys keys_of(const std::string& record) {
  Keys k;
  std::istringstream in(record);
  for (std::string line; std::getline(in, line);) {
    const std::size_t at = line.find("game files ");
    if (line.starts_with("#")) {
      if (at != std::string::npos) k.game_files = line.substr(at + 11);
    } else {
      k.lines.push_back(line);
    }
  }
  return k;
}

TEST(Reference, EveryKeyAtEveryTickAsRecorded) {
  if (!fs::exists(bundled_set() / "back.pcx")) GTEST_SKIP() << "no bundled set";
  const char* rerecord = std::getenv("Z20_CPU_RECORD");
  fixture::ScratchDir dir;
  std::ofstream(dir.path() / "person.keys") << person();
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    fs::path set = bundled_set();
    if (c.random_set >= 0) {
      set = dir.path() / ("set-" + std::to_string(c.random_set));
      fs::create_directories(set);
      std::mt19937 rng(0x5e7u + static_cast<unsigned>(c.random_set));
      hardening::write_random_set(set, rng);
    }
    const fs::path made = dir.path() / (c.name + ".keys");
    std::vector<std::string> args{"--headless", "--data", set.string(), "--record", made.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    if (c.person) args.insert(args.end(), {"--keys", (dir.path() / "person.keys").string()});
    const hardening::Outcome o = hardening::run_z20(args);
    ASSERT_TRUE(o.status == 0 || o.status == z20cmd::stopped_status) << o.status << " " << o.err;
    const std::string record = hardening::read_text(made);
    if (rerecord) {
      std::ofstream(fs::path(rerecord) / (c.name + ".keys"), std::ios::binary) << record;
      continue;
    }
    const Keys want = keys_of(hardening::read_text(records() / (c.name + ".keys")));
    const Keys got = keys_of(record);
    ASSERT_FALSE(want.lines.empty()) << "no record " << (records() / (c.name + ".keys"));
    ASSERT_EQ(got.game_files, want.game_files) << "recorded on other game files: record again (Z20_CPU_RECORD)";
    for (std::size_t i = 0; i < std::max(want.lines.size(), got.lines.size()); ++i) {
      const std::string w = i < want.lines.size() ? want.lines[i] : "(the end)";
      const std::string g = i < got.lines.size() ? got.lines[i] : "(the end)";
      ASSERT_EQ(g, w) << "the keys differ from the record's line " << i + 1 << " of its keys on";
    }
  }
}

}  // namespace
