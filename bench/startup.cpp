// The start-up, from power-on to the first pass of the attract loop: the
// store claimed, the graphics mode, the hooks, back.pcx decoded and stored,
// the palette, the 48 action loads, the first tick and frame. Beside it,
// reading the same files' bytes (back.pcx once, each action file twice).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "bench/common.h"

namespace {

std::size_t read_all(const std::vector<std::filesystem::path>& files, std::vector<std::uint8_t>& buffer) {
  std::size_t total = 0;
  for (const auto& f : files) {
    std::FILE* in = std::fopen(f.c_str(), "rb");
    if (!in) continue;
    std::fseek(in, 0, SEEK_END);
    const long n = std::ftell(in);
    std::fseek(in, 0, SEEK_SET);
    if (buffer.size() < static_cast<std::size_t>(n)) buffer.resize(static_cast<std::size_t>(n));
    total += std::fread(buffer.data(), 1, static_cast<std::size_t>(n), in);
    std::fclose(in);
  }
  benchmark::DoNotOptimize(buffer.data());
  return total;
}

void startup(benchmark::State& state) {
  const bench::Set* set = bench::game_set();
  if (!set) return state.SkipWithError("no game files: build the bundled set (or the tests' fixtures)");
  for (auto _ : state) {
    if (!bench::run_to(*set, {}, bench::Moment::first_attract_pass))
      return state.SkipWithError("the game never reached the attract loop");
  }
  const double own_ns = bench::best_ns([&] { bench::run_to(*set, {}, bench::Moment::first_attract_pass); }, 5);
  const auto files = bench::startup_reads(*set);
  std::vector<std::uint8_t> buffer;
  std::size_t bytes = 0;
  const double read_ns = bench::best_ns([&] { bytes = read_all(files, buffer); }, 5);
  state.counters["files"] = static_cast<double>(files.size());
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["startup_ns"] = own_ns;
  state.counters["read_ns"] = read_ns;
  state.counters["ratio"] = own_ns / read_ns;
  state.SetLabel(set->label);
}

void read_startup_files(benchmark::State& state) {
  const bench::Set* set = bench::game_set();
  if (!set) return state.SkipWithError("no game files");
  const auto files = bench::startup_reads(*set);
  std::vector<std::uint8_t> buffer;
  std::size_t bytes = 0;
  for (auto _ : state) bytes = read_all(files, buffer);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

}  // namespace

BENCHMARK(startup)->Unit(benchmark::kMicrosecond);
BENCHMARK(read_startup_files)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
