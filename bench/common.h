// What the benchmarks share: the set of game files they run on, the scripted
// match they play, and bringing the machine to a chosen moment of the game.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

// The game's files: the bundled set when it has been built, otherwise a
// stand-in set of 100x100 sprites made here; `label` says which.
struct Set {
  std::filesystem::path dir;
  std::string label;
};
// Null when neither is available (the benchmark then skips).
const Set* game_set();

// A scripted match of about `seconds` of play: Space, then both fighters
// walking and playing their actions, then Esc. A key schedule as `z20 --keys`
// reads it.
std::string match_script(int seconds);

// One line of a key schedule, parsed: its tick and its bytes.
struct KeyLine {
  std::uint64_t tick;
  std::vector<std::uint8_t> bytes;
};
std::vector<KeyLine> parse_script(const std::string& text);

// Where the game is stopped.
enum class Moment { first_attract_pass, first_match_pass };

// Boots the machine, schedules `keys` (may be empty) and runs the game in
// `set` until the given pass calls its tick wait; the machine stays there,
// ready for the loops' passes to be called one by one. False when the game
// ended before it.
bool run_to(const Set& set, const std::vector<KeyLine>& keys, Moment moment);

// A machine powered on in the set's folder, the game's globals as at load,
// console output dropped and the keys scheduled; false if the folder is gone.
bool power_on(const Set& set, const std::vector<KeyLine>& keys);

// The scripted match on a machine powered on as above, its program started
// on the host API and advanced to its match's first pass and `ticks_in`
// ticks further; false when the game ended before.
bool start_match(const Set& set, const std::vector<KeyLine>& keys, std::uint64_t ticks_in = 0);

// Best-of timing of `f`, in nanoseconds per call: `rounds` rounds of `reps`
// calls each.
template <class F>
double best_ns(F&& f, int reps, int rounds = 15);

// The same for several routines timed by turns: in each of `rounds` rounds,
// `reps` calls of the first, then `reps` calls of the next, and so on. Each
// routine's figure is its best round, so that all of them are measured while
// the machine is in the same state (a spell of steal or a slower clock falls
// on a round of each instead of on one routine's rounds alone).
template <class... F>
std::array<double, sizeof...(F)> best_ns_by_turns(int reps, int rounds, F&&... f);

// The game files' bytes as the start-up reads them: back.pcx once, each
// action file twice.
std::vector<std::filesystem::path> startup_reads(const Set& set);

}  // namespace bench

#include <algorithm>
#include <array>
#include <chrono>

template <class F>
double bench::best_ns(F&& f, int reps, int rounds) {
  double best = 1e300;
  for (int r = 0; r < rounds; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; ++i) f();
    const auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double, std::nano>(t1 - t0).count() / reps);
  }
  return best;
}

template <class... F>
std::array<double, sizeof...(F)> bench::best_ns_by_turns(int reps, int rounds, F&&... f) {
  std::array<double, sizeof...(F)> best;
  best.fill(1e300);
  for (int r = 0; r < rounds; ++r) {
    std::size_t i = 0;
    ((best[i] = std::min(best[i], best_ns(f, reps, 1)), ++i), ...);
  }
  return best;
}
