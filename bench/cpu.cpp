// The computer player's decision in one pass: looking at both fighters,
// foreseeing its choices and typing its keys. Two computer players at level
// 5 (the one that foresees most, seeing the opponent without delay) and at
// level 1 play whole matches on the game set; only their decisions are
// timed, pass by pass, each with its own clock readings (less the cost of
// the readings themselves).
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

  // The clock's own cost, the median of two readings with nothing between
  // them: taken off each decision's time.
  std::vector<double> empty(1001);
  for (double& d : empty) {
    const auto t0 = std::chrono::steady_clock::now();
    const auto t1 = std::chrono::steady_clock::now();
    d = std::chrono::duration<double, std::nano>(t1 - t0).count();
  }
  const double clock_ns = bench::percentile(empty, 0.5);
  // Every decision's time, and apart those of passes in which its fighter
  // was free to start an action (it then foresees each of its strikes and,
  // wary, the opponent's counters) and those in the middle of one.
  std::vector<double> ns, free_ns, busy_ns;
  for (std::vector<double>* v : {&ns, &free_ns, &busy_ns}) v->reserve(1 << 22);
  std::size_t matches = 1;
  for (auto _ : state) {
    double pass_ns = 0;
    for (z20cpu::Player& p : players) {
      const bool free = z20cpu::body_of(p.side).No == z20cpu::idle;
      const auto t0 = std::chrono::steady_clock::now();
      z20cpu::on_pass(p, true);
      const auto t1 = std::chrono::steady_clock::now();
      const double d = std::max(0.0, std::chrono::duration<double, std::nano>(t1 - t0).count() - clock_ns);
      // A player's first pass also reads the moves, once a match: not a decision.
      if (p.seen_count > 1) {
        ns.push_back(d);
        (free ? free_ns : busy_ns).push_back(d);
      }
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
  state.counters["free_share"] = ns.empty() ? 0 : static_cast<double>(free_ns.size()) / static_cast<double>(ns.size());
  state.counters["free_p99_ns"] = bench::percentile(free_ns, 0.99);
  state.counters["busy_p99_ns"] = bench::percentile(busy_ns, 0.99);
  state.counters["clock_ns"] = clock_ns;
  state.counters["over_1ms"] = static_cast<double>(std::count_if(ns.begin(), ns.end(), [](double d) { return d > 1e6; }));
  state.SetLabel(set->label);
}

}  // namespace

BENCHMARK(decision)->Arg(5)->Arg(1)->UseManualTime();
BENCHMARK_MAIN();
