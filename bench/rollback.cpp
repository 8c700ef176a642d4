// A rollback of netplay in the match: the remote player's key for the tick
// 8 ticks back arrives late; the machine loads that tick's state and runs
// the 8 ticks again with their states kept. The window's pass is 55 ms; a
// rollback is budgeted at 2 ms, so that it is never seen as a stall.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench/common.h"
#include "hosts/netplay/rollback.h"
#include "match/z20.h"
#include "platform/host.h"

namespace {

namespace fs = std::filesystem;

void rollback_8_ticks(benchmark::State& state) {
  const bench::Set* set = bench::game_set();
  if (!set) return state.SkipWithError("no game files");
  const fs::path was = fs::current_path();
  if (!bench::power_on(*set, {})) return state.SkipWithError("no game files");
  if (!netplay::start_to_first_state(z20::program())) return state.SkipWithError("the game did not start");
  netplay::Rollback rb(0, 8, z20::program());
  // Space, then A walks right and strikes, all confirmed: into the match.
  const auto local = [&rb](std::uint64_t t) {
    const std::uint64_t k = t - rb.start_tick();
    netplay::Keys keys;
    if (k == 1) keys = {0x39};
    if (k == 3) keys = {0xB9};
    if (k % 8 == 4) keys = {0x2F};
    if (k % 8 == 6) keys = {0xAF, 0x21};
    if (k % 8 == 0) keys = {0xA1};
    rb.local(t, keys);
  };
  for (int i = 0; i < 40; ++i) {
    local(rb.tick() + 1);
    rb.remote({});
    rb.advance();
  }
  // Then 7 ticks ahead of the remote keys; each round runs an eighth and
  // learns the remote key of the first of the eight.
  for (int i = 0; i < 7; ++i) {
    local(rb.tick() + 1);
    rb.advance();
  }
  bool down = false;
  for (auto _ : state) {
    state.PauseTiming();
    local(rb.tick() + 1);
    rb.advance();
    // B's walk, pressed and let go in turn: always different from the prediction.
    rb.remote({static_cast<std::uint8_t>(down ? 0xCF : 0x4F)});
    down = !down;
    state.ResumeTiming();
    if (rb.correct() != 8) return state.SkipWithError("not a rollback of 8 ticks");
  }
  state.counters["depth"] = 8;
  pc::stop(0);  // the program ends before the machine is put away
  pc::finish();
  fs::current_path(was);
}
BENCHMARK(rollback_8_ticks)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
