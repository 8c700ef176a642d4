// The computer player's decision in one pass: looking at both fighters,
// foreseeing its choices and typing its keys. Two computer players at level
// 5 (the one that foresees most, seeing the opponent without delay) and at
// level 1 play whole matches on the game set; only their decisions are
// timed, pass by pass, each with its own clock readings.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "bench/common.h"
#include "bench/percentile.h"
#include "match/z20.h"
#include "players/cpu.h"
#include "toolkit/daru20.h"

namespace {

void decision(benchmark::State& state) {
  const bench::Set* set = bench::game_set();
  if (!set) return state.SkipWithError("no game files: build the bundled set (or the tests' fixtures)");
  const int level = static_cast<int>(state.range(0));
  const std::vector<bench::KeyLine> space{{1, {0x39}}};
  std::vector<z20cpu::Player> players(2);
  std::uint64_t seed = 0;
  const auto new_match = [&] {
    if (!bench::run_to(*set, space, bench::Moment::first_match_pass)) return false;
    z20cpu::start(players[0], z20cpu::Side::A, level, seed);
    z20cpu::start(players[1], z20cpu::Side::B, level, seed);
    ++seed;
    return true;
  };
  if (!new_match()) return state.SkipWithError("the game never reached the match");

  std::vector<double> ns;
  ns.reserve(1 << 20);
  std::size_t matches = 1;
  for (auto _ : state) {
    double pass_ns = 0;
    for (z20cpu::Player& p : players) {
      const auto t0 = std::chrono::steady_clock::now();
      z20cpu::on_pass(p, true);
      const auto t1 = std::chrono::steady_clock::now();
      const double d = std::chrono::duration<double, std::nano>(t1 - t0).count();
      // A player's first pass also reads the moves, once a match: not a decision.
      if (p.seen_count > 1) ns.push_back(d);
      pass_ns += d;
    }
    state.SetIterationTime(pass_ns * 1e-9 / static_cast<double>(players.size()));
    z20::match_pass();
    if (z20::_KEY[1] != 0) {  // knocked out: the next match
      new_match();
      ++matches;
    }
  }
  double sum = 0;
  for (const double d : ns) sum += d;
  state.counters["decisions"] = static_cast<double>(ns.size());
  state.counters["matches"] = static_cast<double>(matches);
  state.counters["mean_ns"] = ns.empty() ? 0 : sum / static_cast<double>(ns.size());
  state.counters["p99_ns"] = bench::percentile(ns, 0.99);
  state.counters["max_ns"] = bench::percentile(ns, 1.0);
  state.counters["over_10us"] = static_cast<double>(std::count_if(ns.begin(), ns.end(), [](double d) { return d > 10000; }));
  state.counters["over_1ms"] = static_cast<double>(std::count_if(ns.begin(), ns.end(), [](double d) { return d > 1e6; }));
  state.SetLabel(set->label);
}

}  // namespace

BENCHMARK(decision)->Arg(5)->Arg(1)->UseManualTime();
BENCHMARK_MAIN();
