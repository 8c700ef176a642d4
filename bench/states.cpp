// The machine driven by its host, and its states: one tick advanced through
// the host API beside the same pass called directly (the headless pass); a
// state saved in memory and loaded back beside a memcpy of the bytes it
// copies (the store's contents are shared, not copied); the size of a match's
// state file.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <vector>

#include "bench/common.h"
#include "match/z20.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/rewind.h"

namespace {

void host_advance(benchmark::State& state) {
  const bench::Set* set = bench::game_set();
  if (!set) return state.SkipWithError("no game files");
  const auto keys = bench::parse_script(bench::match_script(3600));
  if (!bench::start_match(*set, keys, 0)) return state.SkipWithError("the game never reached the match");
  for (auto _ : state) {
    pc::advance();
    if (!pc::running()) {
      state.PauseTiming();
      bench::start_match(*set, keys, 0);
      state.ResumeTiming();
    }
  }
  bench::start_match(*set, keys, 0);
  const double advance_ns = bench::best_ns([] { pc::advance(); }, 200);
  if (pc::running()) pc::stop(0);
  pc::finish();
  // The same passes called directly, as the headless pass is measured.
  bench::run_to(*set, keys, bench::Moment::first_match_pass);
  const double pass_ns = bench::best_ns([] { z20::match_pass(); }, 200);
  state.counters["advance_ns"] = advance_ns;
  state.counters["pass_ns"] = pass_ns;
  state.counters["ratio"] = advance_ns / pass_ns;
  state.SetLabel(set->label);
}

void save_and_load(benchmark::State& state) {
  const bench::Set* set = bench::game_set();
  if (!set) return state.SkipWithError("no game files");
  const auto keys = bench::parse_script(bench::match_script(3600));
  if (!bench::start_match(*set, keys, 300)) return state.SkipWithError("the game never reached the match");
  pc::State s;
  pc::save(s);
  for (auto _ : state) pc::load(s, z20::program());
  const double save_ns = bench::best_ns([&] { pc::save(s); }, 100);
  const double load_ns = bench::best_ns([&] { pc::load(s, z20::program()); }, 100);
  std::vector<std::uint8_t> copy(s.body.size());
  const double memcpy_ns = bench::best_ns(
      [&] {
        std::memcpy(copy.data(), s.body.data(), s.body.size());
        benchmark::ClobberMemory();
      },
      100);
  std::size_t store_bytes = 0;
  for (const auto& c : s.store) store_bytes += c->size;
  state.counters["save_ns"] = save_ns;
  state.counters["load_ns"] = load_ns;
  state.counters["memcpy_ns"] = memcpy_ns;
  state.counters["body_bytes"] = static_cast<double>(s.body.size());
  state.counters["store_bytes"] = static_cast<double>(store_bytes);
  state.counters["file_bytes"] = static_cast<double>(pc::encode_state(s).size());
  state.counters["save_ratio"] = save_ns / memcpy_ns;
  state.counters["load_ratio"] = load_ns / memcpy_ns;
  pc::stop(0);
  pc::finish();
  z20::pass_probe = nullptr;
  state.SetLabel(set->label);
}

// Five minutes of play kept for rewinding as the window keeps them: the
// scripted match to its end, then from power-on again, every tick kept at its
// boundary (a whole state every few ticks, the ticks between as their keys).
// A tick kept is what keeping it costs, the tick itself not counted: the
// average over every tick, and apart the ticks kept whole. The same five
// minutes with every tick kept whole, beside it. Then every step back to the
// oldest, as Backspace takes them: a load and the ticks run again.
struct Kept {
  double tick_ns = 0, whole_ns = 0, light_ns = 0, back_ns = 0, back_max_ns = 0;
  std::size_t ticks = 0, wholes = 0, bytes = 0;
};

bool keep_five_minutes(const bench::Set& set, const std::vector<bench::KeyLine>& keys, unsigned whole_every,
                       bool steps_back, Kept& k) {
  constexpr std::size_t ticks = 5 * 60 * 1193182 / 65536 + 1;
  using clock = std::chrono::steady_clock;
  pc::Rewinder rewinder(ticks, std::size_t{1} << 40, whole_every);
  clock::duration whole{}, light{};
  std::size_t wholes = 0;
  for (std::size_t i = 0; i < ticks; ++i) {
    if ((i == 0 || !pc::running()) && !bench::start_match(set, keys, 0)) return false;
    const std::size_t held = rewinder.wholes();
    const auto t0 = clock::now();
    rewinder.keep();
    const auto spent = clock::now() - t0;
    if (rewinder.wholes() != held) {
      whole += spent;
      ++wholes;
    } else {
      light += spent;
    }
    pc::advance();
  }
  const auto ns = [](clock::duration d, std::size_t n) {
    return std::chrono::duration<double, std::nano>(d).count() / static_cast<double>(std::max<std::size_t>(n, 1));
  };
  k.tick_ns = ns(whole + light, ticks);
  k.whole_ns = ns(whole, wholes);
  k.light_ns = ns(light, ticks - wholes);
  k.ticks = rewinder.ticks();
  k.wholes = rewinder.wholes();
  k.bytes = rewinder.bytes();
  if (steps_back) {
    clock::duration back{};
    double longest = 0;
    std::size_t steps = 0;
    for (;;) {
      const auto t0 = clock::now();
      if (!rewinder.back(z20::program())) break;
      const auto spent = clock::now() - t0;
      back += spent;
      longest = std::max(longest, ns(spent, 1));
      ++steps;
    }
    k.back_ns = ns(back, steps);
    k.back_max_ns = longest;
  }
  if (pc::running()) pc::stop(0);
  pc::finish();
  return true;
}

void rewind_five_minutes(benchmark::State& state) {
  const bench::Set* set = bench::game_set();
  if (!set) return state.SkipWithError("no game files");
  const auto keys = bench::parse_script(bench::match_script(400));
  Kept kept, every;
  for (auto _ : state) {
    if (!keep_five_minutes(*set, keys, pc::Rewinder::default_whole_every, true, kept) ||
        !keep_five_minutes(*set, keys, 1, false, every))
      return state.SkipWithError("the game never reached the match");
  }
  pc::State s;
  bench::start_match(*set, keys, 300);
  pc::save(s);
  const std::size_t body_bytes = s.body.size();
  pc::stop(0);
  pc::finish();
  state.counters["ticks"] = static_cast<double>(kept.ticks);
  state.counters["states"] = static_cast<double>(kept.ticks);
  state.counters["wholes"] = static_cast<double>(kept.wholes);
  state.counters["whole_every"] = pc::Rewinder::default_whole_every;
  state.counters["bytes"] = static_cast<double>(kept.bytes);
  state.counters["tick_ns"] = kept.tick_ns;
  state.counters["whole_ns"] = kept.whole_ns;
  state.counters["light_ns"] = kept.light_ns;
  state.counters["back_ns"] = kept.back_ns;
  state.counters["back_max_ns"] = kept.back_max_ns;
  state.counters["every_tick_ns"] = every.tick_ns;
  state.counters["every_tick_bytes"] = static_cast<double>(every.bytes);
  state.counters["body_bytes"] = static_cast<double>(body_bytes);
  // The machine's pace at this moment, beside the figures: a memcpy of a
  // state's bytes.
  std::vector<std::uint8_t> from(body_bytes), to(body_bytes);
  state.counters["memcpy_ns"] = bench::best_ns(
      [&] {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::ClobberMemory();
      },
      100);
}

}  // namespace

BENCHMARK(host_advance);
BENCHMARK(save_and_load);
BENCHMARK(rewind_five_minutes)->Iterations(1);
BENCHMARK_MAIN();
