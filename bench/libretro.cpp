// The libretro core as RetroArch drives it, loaded with dlopen: one
// retro_run in the match (a tick, the frame to XRGB8888, the tick's 48 kHz
// samples, the pads read), beside what it cannot do without: a headless
// match pass and the frame's conversion through the DAC to XRGB8888. And
// the state's serialize and unserialize, which run-ahead and netplay call
// every frame.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <array>
#include <chrono>
#include <cstring>
#include <vector>

#include "bench/common.h"
#include "match/z20.h"
#include "platform/machine.h"

namespace {

// The entry points by the API's types (libretro version 1).
struct Core {
  void (*set_environment)(bool (*)(unsigned, void*));
  void (*set_video_refresh)(void (*)(const void*, unsigned, unsigned, std::size_t));
  void (*set_audio_sample_batch)(std::size_t (*)(const std::int16_t*, std::size_t));
  void (*set_input_poll)(void (*)());
  void (*set_input_state)(std::int16_t (*)(unsigned, unsigned, unsigned, unsigned));
  void (*init)();
  void (*deinit)();
  bool (*load_game)(const void*);
  void (*run)();
  std::size_t (*serialize_size)();
  bool (*serialize)(void*, std::size_t);
  bool (*unserialize)(const void*, std::size_t);
};

unsigned frame_number = 0;
unsigned new_frames = 0;  // frames given, not duplicates

bool environment(unsigned cmd, void* data) {
  if (cmd == 10) return *static_cast<const int*>(data) == 1;  // the pixel format: XRGB8888
  if (cmd == 3) {                                            // duplicate frames
    *static_cast<bool*>(data) = true;
    return true;
  }
  return false;
}
// The pads in frame n (the first is 0): Start held in the first frames, the
// match begins; then both fighters walk, right and left by turns, so that
// every frame changes.
bool pressed(unsigned n, unsigned port, unsigned id) {
  if (n < 3) return port == 0 && id == 3;
  const bool right = (n / 16) % 2 == port;
  return id == (right ? 7u : 6u);
}
std::int16_t input(unsigned port, unsigned device, unsigned, unsigned id) {
  return device == 1 && port < 2 && pressed(frame_number, port, id);
}

// The same presses as the headless command's key schedule: frame n's keys
// arrive at tick n + 1.
std::vector<bench::KeyLine> same_keys(unsigned frames) {
  struct Key {
    unsigned port, id;
    std::uint8_t code;
  };
  const Key keys[] = {{0, 3, 0x39}, {0, 6, 0x2D}, {0, 7, 0x2F}, {1, 6, 0x4F}, {1, 7, 0x51}};
  std::vector<bench::KeyLine> lines;
  for (unsigned n = 0; n < frames; ++n) {
    bench::KeyLine line{n + 1, {}};
    for (const Key& k : keys) {
      const bool now = pressed(n, k.port, k.id), before = n > 0 && pressed(n - 1, k.port, k.id);
      if (now != before) line.bytes.push_back(now ? k.code : static_cast<std::uint8_t>(k.code | 0x80));
    }
    if (!line.bytes.empty()) lines.push_back(std::move(line));
  }
  return lines;
}

const Core* core() {
  static Core c{};
  static const bool ok = [] {
    void* h = dlopen(Z20_CORE, RTLD_NOW | RTLD_LOCAL);
    if (!h) return false;
    const auto bind = [h](auto& f, const char* name) {
      f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(dlsym(h, name));
      return f != nullptr;
    };
    if (!(bind(c.set_environment, "retro_set_environment") && bind(c.set_video_refresh, "retro_set_video_refresh") &&
          bind(c.set_audio_sample_batch, "retro_set_audio_sample_batch") &&
          bind(c.set_input_poll, "retro_set_input_poll") && bind(c.set_input_state, "retro_set_input_state") &&
          bind(c.init, "retro_init") && bind(c.deinit, "retro_deinit") && bind(c.load_game, "retro_load_game") &&
          bind(c.run, "retro_run") &&
          bind(c.serialize_size, "retro_serialize_size") && bind(c.serialize, "retro_serialize") &&
          bind(c.unserialize, "retro_unserialize")))
      return false;
    c.set_environment(environment);
    c.set_video_refresh([](const void* data, unsigned, unsigned, std::size_t) { new_frames += data != nullptr; });
    c.set_audio_sample_batch([](const std::int16_t*, std::size_t frames) { return frames; });
    c.set_input_poll([] {});
    c.set_input_state(input);
    c.init();
    return c.load_game(nullptr);  // the bundled set of the build
  }();
  return ok ? &c : nullptr;
}

double since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
}

void retro_run_in_the_match(benchmark::State& state) {
  const Core* c = core();
  if (!c) return state.SkipWithError("cannot load the core (" Z20_CORE ") or its bundled set");
  for (frame_number = 0; frame_number < 40; ++frame_number) c->run();
  std::vector<std::uint8_t> start(c->serialize_size());
  if (!c->serialize(start.data(), start.size())) return state.SkipWithError("no state in the match");
  for (auto _ : state) {
    c->run();
    ++frame_number;
  }
  std::vector<std::uint8_t> buffer(start.size());
  const double serialize_ns = bench::best_ns([&] { c->serialize(buffer.data(), buffer.size()); }, 50);
  c->serialize(buffer.data(), buffer.size());
  const double unserialize_ns = bench::best_ns([&] { c->unserialize(buffer.data(), buffer.size()); }, 50);

  // The same presses headless: the game's own pass and the frame through the DAC.
  const bench::Set* set = bench::game_set();
  if (!set || !bench::run_to(*set, same_keys(100000), bench::Moment::first_match_pass))
    return state.SkipWithError("the headless game never reached the match");
  std::vector<std::uint32_t> pixels(64000);
  const auto pass = [&] {
    z20::match_pass();
    std::array<std::uint32_t, 256> colour;
    const auto& dac = pc::video().dac;
    for (std::size_t i = 0; i < 256; ++i)
      colour[i] = std::uint32_t{pc::dac_to_8bit(dac[i][0])} << 16 | std::uint32_t{pc::dac_to_8bit(dac[i][1])} << 8 |
                  pc::dac_to_8bit(dac[i][2]);
    const auto f = pc::frame();
    for (std::size_t i = 0; i < f.size(); ++i) pixels[i] = colour[f[i]];
    benchmark::DoNotOptimize(pixels.data());
  };
  // Rounds of 200 frames of each by turns, so that both see the same load of
  // the machine; the best round of each.
  double run_ns = 1e300, pass_ns = 1e300;
  unsigned fresh = 0, frames = 0;
  for (int round = 0; round < 30; ++round) {
    new_frames = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 200; ++i, ++frame_number) c->run();
    run_ns = std::min(run_ns, since(t0) / 200);
    fresh += new_frames;
    frames += 200;
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 200; ++i) pass();
    pass_ns = std::min(pass_ns, since(t0) / 200);
  }
  const double new_share = static_cast<double>(fresh) / frames;
  state.counters["run_ns"] = run_ns;
  state.counters["pass_convert_ns"] = pass_ns;
  state.counters["ratio"] = run_ns / pass_ns;
  state.counters["serialize_ns"] = serialize_ns;
  state.counters["unserialize_ns"] = unserialize_ns;
  state.counters["new_frames_share"] = new_share;
  state.counters["state_bytes"] = static_cast<double>(start.size());
  state.SetLabel(set->label);
  c->deinit();  // as a frontend does before it unloads a core
}

}  // namespace

BENCHMARK(retro_run_in_the_match)->Iterations(400);
BENCHMARK_MAIN();
