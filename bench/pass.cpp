// One pass of the match loop, headless: both fighters' keys, the animation
// tick with its two sprites and the hit tests, the power bars, the frame
// copy, the hit consequences, the tick wait and the background's restore.
// Beside it, a plain memcpy of the bytes the pass moves: the two whole
// frames, the two sprite records taken from the action buffers, the sprites
// drawn and the bars' pixels.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "act.h"
#include "common.h"
#include "daru20.h"
#include "machine.h"
#include "z20.h"

namespace {

// Pixels the power bars cover: two outlines and the fills at full power.
constexpr std::size_t sprite_head = 10;
constexpr std::size_t bar_pixels = 2 * (2 * 101 + 2 * 11) + 100 * 10 + 101 * 10;

std::size_t sprite_pixels() {
  const auto& a = z20::A[z20::A_dir].act;
  const auto& b = z20::B[z20::B_dir].act;
  return std::size_t{a[0]} * a[1] + std::size_t{b[0]} * b[1];
}

void match_pass(benchmark::State& state) {
  const bench::Set* set = bench::game_set();
  if (!set) return state.SkipWithError("no game files: build the bundled set (or the tests' fixtures)");
  const auto keys = bench::parse_script(bench::match_script(3600));
  if (!bench::run_to(*set, keys, bench::Moment::first_match_pass))
    return state.SkipWithError("the game never reached the match");

  std::size_t passes = 0, sprites = 0, restarts = 0;
  for (auto _ : state) {
    z20::match_pass();
    sprites += sprite_pixels();
    ++passes;
    if (z20::_KEY[1] != 0) {  // the match ended: start another
      state.PauseTiming();
      bench::run_to(*set, keys, bench::Moment::first_match_pass);
      ++restarts;
      state.ResumeTiming();
    }
  }
  // The same pass timed by us, best of rounds, so that the ratio compares
  // like with like.
  bench::run_to(*set, keys, bench::Moment::first_match_pass);
  const double own_pass_ns = bench::best_ns([] { z20::match_pass(); }, 200);

  // The bytes a pass moves, each copied once by memcpy.
  const std::size_t sprite_bytes = passes ? sprites / passes : 0;
  static std::vector<std::uint8_t> store(64000 * 2 + 64000), screen(64000), buffer(64000), pixels(4 * 20010 + bar_pixels);
  const std::size_t extra = 2 * sprite_bytes + 2 * sprite_head + bar_pixels;
  const double memcpy_ns = bench::best_ns(
      [&] {
        std::memcpy(screen.data(), buffer.data(), 64000);
        std::memcpy(buffer.data(), store.data(), 64000);
        std::memcpy(pixels.data(), store.data() + 64000, extra);
        benchmark::ClobberMemory();
      },
      200);
  state.counters["bytes"] = static_cast<double>(2 * 64000 + extra);
  state.counters["pass_ns"] = own_pass_ns;
  state.counters["memcpy_ns"] = memcpy_ns;
  state.counters["ratio"] = own_pass_ns / memcpy_ns;
  state.counters["restarts"] = static_cast<double>(restarts);
  state.SetLabel(set->label);
}

void memcpy_of_pass_bytes(benchmark::State& state) {
  static std::vector<std::uint8_t> store(64000 * 2), screen(64000), buffer(64000), pixels(4 * 20010 + bar_pixels);
  const std::size_t extra = 2 * (2 * 100 * 100 + sprite_head) + bar_pixels;
  for (auto _ : state) {
    std::memcpy(screen.data(), buffer.data(), 64000);
    std::memcpy(buffer.data(), store.data(), 64000);
    std::memcpy(pixels.data(), store.data() + 64000, extra);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(2 * 64000 + extra));
}

}  // namespace

BENCHMARK(match_pass);
BENCHMARK(memcpy_of_pass_bytes);
BENCHMARK_MAIN();
