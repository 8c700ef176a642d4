// The window's present of one frame: the 320x200 frame through the DAC into
// the window's surface, scaled by nearest neighbour, and the surface handed
// to the video driver (on X11 an XShm upload). Beside it, a memcpy of the
// bytes painted. The video driver is SDL's choice: X11 when DISPLAY names a
// server (Xvfb), otherwise the dummy driver, which uploads nothing.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/common.h"
#include "match/z20.h"
#include "platform/host.h"
#include "platform/window/display.h"

namespace {

bool video_up() {
  static const bool up = [] {
    if (!std::getenv("DISPLAY") && !std::getenv("SDL_VIDEODRIVER")) SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  }();
  return up;
}

// state.range(0) x state.range(1); range(2) 1 for square pixels.
void present(benchmark::State& state) {
  if (!video_up()) return state.SkipWithError(SDL_GetError());
  const bench::Set* set = bench::game_set();
  if (!set) return state.SkipWithError("no game files");
  // A real frame and palette: the first pass of the attract loop.
  if (!bench::run_to(*set, {}, bench::Moment::first_attract_pass)) return state.SkipWithError("no attract pass");
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  SDL_Window* window = SDL_CreateWindow("z20 bench", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h, 0);
  if (!window) return state.SkipWithError(SDL_GetError());
  {
    pc::window::Display display(window, state.range(2) != 0);
    display.present(true);
    SDL_PumpEvents();
    for (auto _ : state) display.present(true);

    const pc::Rect r = display.picture();
    const std::size_t bytes = static_cast<std::size_t>(r.w) * static_cast<std::size_t>(r.h) * 4;
    const double own_ns = bench::best_ns([&] { display.present(true); }, 50);
    std::vector<std::uint8_t> from(bytes), to(bytes);
    const double memcpy_ns = bench::best_ns(
        [&] {
          std::memcpy(to.data(), from.data(), bytes);
          benchmark::ClobberMemory();
        },
        50);
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["present_ns"] = own_ns;
    state.counters["memcpy_ns"] = memcpy_ns;
    state.counters["ratio"] = own_ns / memcpy_ns;
    state.SetLabel(std::string(SDL_GetCurrentVideoDriver()) + ", " + std::to_string(r.w) + "x" +
                   std::to_string(r.h) + " picture");
  }
  SDL_DestroyWindow(window);
}

// The presents of a match as the window makes them: the scripted match
// played headless from its first pass to its end (the picture's last tick
// before the text screen), and after each tick the frame
// presented by its changes into a 960x720 window (the default window's
// picture); the mean present a tick, the ticks that changed nothing
// included.
void present_match_ticks(benchmark::State& state) {
  if (!video_up()) return state.SkipWithError(SDL_GetError());
  const bench::Set* set = bench::game_set();
  if (!set) return state.SkipWithError("no game files");
  const auto keys = bench::parse_script(bench::match_script(60));
  SDL_Window* window = SDL_CreateWindow("z20 bench", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 960, 720, 0);
  if (!window) return state.SkipWithError(SDL_GetError());
  using clock = std::chrono::steady_clock;
  double ns = 0, ticks = 0;
  {
    pc::window::Display display(window, false);
    for (auto _ : state) {
      if (!bench::start_match(*set, keys)) return state.SkipWithError("the game never reached the match");
      display.present(true);
      SDL_PumpEvents();
      for (; pc::running() && pc::video().mode == 0x13; pc::advance()) {
        const auto t0 = clock::now();
        display.present();
        ns += std::chrono::duration<double, std::nano>(clock::now() - t0).count();
        ++ticks;
      }
      pc::finish();
    }
  }
  SDL_DestroyWindow(window);
  state.counters["ticks"] = ticks / static_cast<double>(state.iterations());
  state.counters["present_ns"] = ns / ticks;
  state.SetLabel(SDL_GetCurrentVideoDriver());
}

void memcpy_of_picture(benchmark::State& state) {
  const std::size_t bytes = static_cast<std::size_t>(state.range(0) * state.range(1) * 4);
  std::vector<std::uint8_t> from(bytes), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

}  // namespace

BENCHMARK(present)->Args({960, 720, 0})->Args({960, 600, 1})->Unit(benchmark::kMicrosecond);
BENCHMARK(present_match_ticks)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(memcpy_of_picture)->Args({960, 720})->Args({960, 600})->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  SDL_Quit();
  return 0;
}
