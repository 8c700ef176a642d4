// `z20 --headless` over a whole recorded match, end to end in-process: the
// options, the key schedule read, power-on, start-up, the attract loop, the
// match, the ending's fades and the credits. Its figure is passes a second.
// The same replay written as a clip (--video, .mp4 at the default 960x720)
// is measured against the match's playing time.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/common.h"
#include "hosts/command/run.h"
#include "platform/machine.h"

namespace {

namespace fs = std::filesystem;

int z20(const std::vector<std::string>& args) {
  std::vector<std::string_view> views(args.begin(), args.end());
  std::ostringstream out, err;
  return z20cmd::run(views, out, err);
}

struct Recorded {
  fs::path keys;
  std::size_t passes = 0;
  int status = -1;
};

// Plays the scripted match once with --record and --trace: the record is the
// match that the benchmark replays; the trace counts its passes.
const Recorded& recorded(const bench::Set& set) {
  static const Recorded r = [&] {
    Recorded out;
    const fs::path dir = fs::temp_directory_path() / ("z20-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path script = dir / "script.keys", trace = dir / "trace.jsonl";
    out.keys = dir / "match.keys";
    std::ofstream(script) << bench::match_script(60);
    out.status = z20({"--headless", "--data", set.dir.string(), "--keys", script.string(), "--record",
                      out.keys.string(), "--trace", trace.string()});
    std::ifstream in(trace);
    std::string line;
    while (std::getline(in, line)) ++out.passes;
    return out;
  }();
  return r;
}

void whole_match(benchmark::State& state) {
  const bench::Set* set = bench::game_set();
  if (!set) return state.SkipWithError("no game files");
  const Recorded& r = recorded(*set);
  if (r.status != 0 || r.passes == 0) return state.SkipWithError("the scripted match did not run to its end");
  const std::vector<std::string> args{"--headless", "--data", set->dir.string(), "--keys", r.keys.string()};
  for (auto _ : state) {
    if (z20(args) != 0) return state.SkipWithError("the replay failed");
  }
  state.counters["passes"] = static_cast<double>(r.passes);
  state.counters["passes_per_s"] =
      benchmark::Counter(static_cast<double>(r.passes), benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel(set->label);
}

void whole_match_clip(benchmark::State& state) {
  const bench::Set* set = bench::game_set();
  if (!set) return state.SkipWithError("no game files");
  const Recorded& r = recorded(*set);
  if (r.status != 0 || r.passes == 0) return state.SkipWithError("the scripted match did not run to its end");
  const fs::path clip = r.keys.parent_path() / "match.mp4";
  const std::vector<std::string> args{"--headless", "--data", set->dir.string(), "--keys", r.keys.string(),
                                      "--video", clip.string()};
  double encode_s = 0, play_s = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (z20(args) != 0) return state.SkipWithError("the clip was not written");
    encode_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    play_s += static_cast<double>(pc::ticks()) * 65536.0 / pc::pit_hz;
  }
  state.counters["play_s"] = benchmark::Counter(play_s, benchmark::Counter::kAvgIterations);
  state.counters["encode_s"] = benchmark::Counter(encode_s, benchmark::Counter::kAvgIterations);
  state.counters["ratio"] = play_s > 0 ? encode_s / play_s : 0;
  state.counters["bytes"] = static_cast<double>(fs::file_size(clip));
  state.SetLabel(set->label);
}

}  // namespace

BENCHMARK(whole_match)->Unit(benchmark::kMillisecond);
BENCHMARK(whole_match_clip)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
