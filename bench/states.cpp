// The machine driven by its host, and its states: one tick advanced through
// the host API beside the same pass called directly (the headless pass); a
// state saved in memory and loaded back beside a memcpy of the bytes it
// copies (the store's contents are shared, not copied); the size of a match's
// state file.
#include <benchmark/benchmark.h>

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

z20::Loop last_loop = z20::Loop::attract;
void note_loop(z20::Loop loop) { last_loop = loop; }

// The scripted match started on the host API and advanced into its match.
bool start_match(const bench::Set& set, const std::vector<bench::KeyLine>& keys, std::uint64_t ticks_in) {
  if (!bench::power_on(set, keys)) return false;
  z20::pass_probe = note_loop;
  last_loop = z20::Loop::attract;
  pc::start(z20::program());
  while (pc::running() && last_loop != z20::Loop::match) pc::advance();
  for (std::uint64_t i = 0; i < ticks_in && pc::running(); ++i) pc::advance();
  return pc::running();
}

void host_advance(benchmark::State& state) {
  const bench::Set* set = bench::game_set();
  if (!set) return state.SkipWithError("no game files");
  const auto keys = bench::parse_script(bench::match_script(3600));
  if (!start_match(*set, keys, 0)) return state.SkipWithError("the game never reached the match");
  for (auto _ : state) {
    pc::advance();
    if (!pc::running()) {
      state.PauseTiming();
      start_match(*set, keys, 0);
      state.ResumeTiming();
    }
  }
  start_match(*set, keys, 0);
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
  if (!start_match(*set, keys, 300)) return state.SkipWithError("the game never reached the match");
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

// Five minutes of play kept for rewinding, a state a tick, as the window
// keeps them: the scripted match to its end, then from power-on again. A
// tick kept is the state taken and pushed; the tick itself is not counted.
void rewind_five_minutes(benchmark::State& state) {
  const bench::Set* set = bench::game_set();
  if (!set) return state.SkipWithError("no game files");
  const auto keys = bench::parse_script(bench::match_script(400));
  constexpr std::size_t ticks = 5 * 60 * 1193182 / 65536 + 1;
  using clock = std::chrono::steady_clock;
  double save_ns = 0, push_ns = 0, back_ns = 0, bytes = 0, states = 0;
  std::size_t body_bytes = 0;
  for (auto _ : state) {
    pc::Rewind rewind(ticks, std::size_t{1} << 40);
    pc::State s;
    clock::duration saving{}, pushing{};
    for (std::size_t i = 0; i < ticks; ++i) {
      if ((i == 0 || !pc::running()) && !start_match(*set, keys, 0))
        return state.SkipWithError("the game never reached the match");
      const auto t0 = clock::now();
      pc::save(s);
      const auto t1 = clock::now();
      rewind.push(s);
      saving += t1 - t0;
      pushing += clock::now() - t1;
      pc::advance();
    }
    body_bytes = s.body.size();
    bytes = static_cast<double>(rewind.bytes());
    states = static_cast<double>(rewind.size());
    save_ns = std::chrono::duration<double, std::nano>(saving).count() / ticks;
    push_ns = std::chrono::duration<double, std::nano>(pushing).count() / ticks;
    // Every step back, to the oldest.
    const auto t0 = clock::now();
    std::size_t steps = 0;
    while (rewind.back(s)) ++steps;
    back_ns = std::chrono::duration<double, std::nano>(clock::now() - t0).count() / static_cast<double>(steps);
    if (pc::running()) pc::stop(0);
    pc::finish();
  }
  state.counters["ticks"] = static_cast<double>(ticks);
  state.counters["states"] = states;
  state.counters["bytes"] = bytes;
  state.counters["save_ns"] = save_ns;
  state.counters["push_ns"] = push_ns;
  state.counters["tick_ns"] = save_ns + push_ns;
  state.counters["back_ns"] = back_ns;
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
