// The levels against beginners who play closed-loop, as a person new to the
// game would: each pass they look at where the fighters stand (what the
// trace has, what the screen shows), walk in until the other is within
// their reach, and there strike with one key at a steady rhythm, never
// guarding. Level 1 loses to most of them, level 2 to about half, level 5
// to none.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "fighters/act.h"
#include "match/z20.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "players/cpu.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t tick_limit = 12000;

fs::path bundled_set() { return fs::path(Z20_BINARY_DIR) / "assets" / "set"; }

// A beginner on fighter A.
struct Beginner {
  std::uint8_t key;  // the strike's make code
  int every;         // passes from one press to the next
  int reach;         // pixels between the fighters' x at which it stops walking and strikes
};

struct Ending {
  bool knocked_out = false;
  int beginner = 0, computer = 0;  // powers left
};

struct Match {
  Beginner who;
  z20cpu::Player computer;
  int since_press = 0;
  bool space = false, walking = false, striking = false;
};
Match* match = nullptr;

void type(std::uint8_t byte) { pc::type_keys(std::span<const std::uint8_t>(&byte, 1)); }

void beginner_pass(Match& m) {
  const int apart = z20::B_x - z20::A_x;
  const std::uint8_t toward = apart > 0 ? 0x2F : 0x2D;  // V, X
  const bool far = std::abs(apart) > m.who.reach;
  if (far != m.walking) type(far ? toward : static_cast<std::uint8_t>(toward | 0x80));
  m.walking = far;
  if (m.striking) {
    type(static_cast<std::uint8_t>(m.who.key | 0x80));
    m.striking = false;
  }
  if (++m.since_press >= m.who.every && !far) {
    type(m.who.key);
    m.striking = true;
    m.since_press = 0;
  }
}

void on_pass(z20::Loop loop) {
  Match& m = *match;
  z20cpu::on_pass(m.computer, loop == z20::Loop::match);
  if (loop == z20::Loop::attract) {
    type(m.space ? 0xB9 : 0x39);  // Space, pressed and let go
    m.space = !m.space;
    return;
  }
  beginner_pass(m);
}

// One match of the beginner (fighter A) against the computer (B).
Ending play(const Beginner& who, int level, std::uint64_t seed) {
  Match m{who, {}, 0, false, false, false};
  z20cpu::start(m.computer, z20cpu::Side::B, level, seed);
  const fs::path start = fs::current_path();
  fs::current_path(bundled_set());
  match = &m;
  z20::reset_game();
  z20::pass_probe = on_pass;
  pc::set_terminal([](const std::string&, bool) {});
  pc::boot();
  pc::start(z20::program());
  while (pc::running() && pc::ticks() < tick_limit && z20::A_pwr > 0 && z20::B_pwr > 0) pc::advance();
  // The knock-out's fall: power 0 ends the match once the fighter is down.
  const Ending e{z20::A_pwr == 0 || z20::B_pwr == 0, z20::A_pwr, z20::B_pwr};
  if (pc::running()) pc::stop(0);
  pc::finish();
  z20::pass_probe = nullptr;
  pc::set_terminal(nullptr);
  match = nullptr;
  fs::current_path(start);
  return e;
}

constexpr std::uint8_t F = 0x21, R = 0x13, S = 0x1F, C = 0x2E, E = 0x12;

// Five keys, five rhythms (a press every 3 to 12 passes: from about six a
// second to one and a half), two reaches; two seeds each.
TEST(Beginners, MostBeatLevelOneAboutHalfLevelTwoLevelFiveAlmostNone) {
  if (!fs::exists(bundled_set() / "back.pcx")) GTEST_SKIP() << "no bundled set";
  std::array<int, 6> won{};
  int matches = 0;
  for (const int level : {1, 2, 3, 4, 5}) {
    matches = 0;
    for (const std::uint8_t key : {F, R, S, C, E})
      for (const int every : {3, 4, 6, 9, 12})
        for (const int reach : {40, 60})
          for (std::uint64_t seed = 0; seed < 2; ++seed, ++matches) {
            SCOPED_TRACE("key " + std::to_string(key) + " every " + std::to_string(every) + " reach " +
                         std::to_string(reach) + " level " + std::to_string(level) + " seed " + std::to_string(seed));
            const Ending e = play({key, every, reach}, level, seed);
            EXPECT_TRUE(e.knocked_out) << "no knock-out within " << tick_limit << " ticks";
            won[level] += e.beginner > e.computer;
          }
    std::cout << "level " << level << ": the beginners won " << won[level] << " of " << matches << "\n";
  }
  EXPECT_GE(won[1] * 3, matches * 2);
  EXPECT_GE(won[2] * 100, matches * 35);
  EXPECT_LE(won[2] * 100, matches * 65);
  for (int level = 2; level <= 5; ++level) EXPECT_LE(won[level], won[level - 1]) << "level " << level;
  // One of them (the first strike every 12 passes from near) still takes a
  // match from level 5 now and then.
  EXPECT_LE(won[5] * 100, matches * 2);
}

}  // namespace
