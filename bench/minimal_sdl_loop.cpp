// The reference for the window's cost: a minimal native SDL2 program doing
// the work of one pass a tick. It restores a 320x200 background, draws two
// 100x100 sprites with transparency and the two power bars, converts the
// frame through a palette into a streaming texture, and presents it at
// 960x600 through SDL's software renderer (SDL_FRAMEBUFFER_ACCELERATION=0),
// then sleeps until the next tick's absolute deadline.
//
//   z20_minimal_sdl_loop [--seconds N] [--starts FILE]
//
// Prints key=value lines as z20_window_pacing does.
#include <SDL.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/percentile.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int W = 320, H = 200;
// 65536 counts of the PC timer's 1193182 Hz clock, 54,925,401 ns. The product, about 6.6e13, needs
// the 64-bit literals.
constexpr auto tick = std::chrono::nanoseconds(65536LL * 1000000000LL / 1193182LL);

// User and system time of the whole process so far; a difference of two readings gives the cost
// between them.
double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Colour 0 leaves the frame's pixel as it was. Nothing is clipped, so the caller must keep the
// 100x100 square inside the frame.
void sprite(std::uint8_t* frame, const std::uint8_t* img, int x, int y) {
  for (int i = 0; i < 100; ++i)
    for (int j = 0; j < 100; ++j) {
      const std::uint8_t p = img[i * 100 + j];
      std::uint8_t& d = frame[(y + i) * W + x + j];
      d = p ? p : d;
    }
}

// x1 and y1 are exclusive: 6, 6, 107, 17 covers 101 by 11 pixels.
void fill(std::uint8_t* frame, int x0, int y0, int x1, int y1, std::uint8_t c) {
  for (int y = y0; y < y1; ++y) std::memset(frame + y * W + x0, c, static_cast<std::size_t>(x1 - x0));
}

}  // namespace

int main(int argc, char** argv) {
  int secs = 60;
  std::string starts_file;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--seconds" && i + 1 < argc) secs = std::atoi(argv[++i]);
    else if (a == "--starts" && i + 1 < argc) starts_file = argv[++i];
    else {
      std::fprintf(stderr, "usage: z20_minimal_sdl_loop [--seconds N] [--starts FILE]\n");
      return 2;
    }
  }
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("minimal", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 960, 600, 0);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
  SDL_Texture* texture =
      renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING, W, H) : nullptr;
  // Each creation above is tried only if the one before it succeeded, so this one test catches a
  // failure of the window, the renderer or the texture.
  if (!texture) {
    std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
    return 1;
  }

  std::vector<std::uint8_t> background(W * H), frame(W * H), img_a(100 * 100), img_b(100 * 100);
  // The column number cut to a byte: column 300 gets colour 44.
  for (int i = 0; i < W * H; ++i) background[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i % W);
  for (int i = 0; i < 100; ++i)
    for (int j = 0; j < 100; ++j) {
      // A disc in the middle of the square, the rest transparent. Inside it i and j run from 3 to
      // 97, so the colours are 19 to 113 and 123 to 217, and no pixel of the disc is 0.
      const bool in = (i - 50) * (i - 50) + (j - 50) * (j - 50) < 48 * 48;
      img_a[static_cast<std::size_t>(i * 100 + j)] = in ? static_cast<std::uint8_t>(16 + i) : 0;
      img_b[static_cast<std::size_t>(i * 100 + j)] = in ? static_cast<std::uint8_t>(120 + j) : 0;
    }
  std::array<std::uint32_t, 256> palette{};
  // Red rises with the index, green falls, and blue is seven times it modulo 256: index 40 gives
  // 40, 215 and 24.
  for (int i = 0; i < 256; ++i)
    palette[static_cast<std::size_t>(i)] = 0xFF000000u | static_cast<std::uint32_t>(i << 16 | (255 - i) << 8 | (i * 7 & 255));

  struct Start {
    double at, delay, cpu;
  };
  std::vector<Start> starts;
  // Whole ticks in the time asked for: 60 seconds give 1092.39, so 1092 passes.
  const long passes = static_cast<long>(secs * 1193182.0 / 65536.0);
  // Room for every pass up front, so that no push_back reallocates inside the timed loop.
  starts.reserve(static_cast<std::size_t>(passes) + 1);
  const Clock::time_point origin = Clock::now();
  bool quit = false;
  for (long k = 0; k < passes && !quit; ++k) {
    // Reckoned from the origin, not from the last pass, so one late pass does not push back the
    // deadlines after it.
    const Clock::time_point due = origin + k * tick;
    std::this_thread::sleep_until(due);
    const Clock::time_point now = Clock::now();
    // Taken before the pass's work, so delay is the lateness of the wake-up, plus whatever the
    // previous pass overran.
    starts.push_back({std::chrono::duration<double>(now - origin).count(),
                      std::chrono::duration<double, std::milli>(now - due).count(), cpu_seconds()});
    SDL_Event e;
    // Empties the queue each pass. A quit still lets this pass finish drawing.
    while (SDL_PollEvent(&e))
      if (e.type == SDL_QUIT) quit = true;

    std::memcpy(frame.data(), background.data(), frame.size());
    // Runs from 0 to 59 and starts again. The first sprite's left edge goes from 20 to 79 and the
    // second's from 200 to 141, so both stay inside the frame; past step 40 their squares overlap
    // and the second is drawn on top.
    const int step = static_cast<int>(k % 60);
    sprite(frame.data(), img_a.data(), 20 + step, 90);
    sprite(frame.data(), img_b.data(), 200 - step, 90);
    // Each bar is filled in 210, then again in 177 from one pixel further right and down, which
    // leaves a one-pixel edge along the top and left.
    fill(frame.data(), 6, 6, 107, 17, 210);
    fill(frame.data(), 7, 7, 107, 17, 177);
    fill(frame.data(), 213, 6, 315, 17, 210);
    fill(frame.data(), 214, 7, 315, 17, 177);

    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) == 0) {
      for (int y = 0; y < H; ++y) {
        // The pitch is in bytes and may exceed W * 4, so each row's address is worked out from it.
        // Locked memory need not hold the old picture, so every pixel is written.
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + y * pitch);
        for (int x = 0; x < W; ++x) row[x] = palette[frame[static_cast<std::size_t>(y * W + x)]];
      }
      SDL_UnlockTexture(texture);
    }
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
  }
  // The reverse of the order of creation, as the texture belongs to the renderer and the renderer
  // to the window.
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();

  std::vector<double> delays;
  std::size_t in_30s = 0;
  for (const Start& s : starts) {
    delays.push_back(s.delay);
    if (s.at < 30.0) ++in_30s;
  }
  if (!starts_file.empty()) {
    std::ofstream out(starts_file);
    for (const Start& s : starts) out << s.at << ' ' << s.delay << '\n';
  }
  // From the first start to the last. It encloses one interval fewer than there are passes, hence
  // size() - 1 in the rate: 1092 passes span 1091 ticks.
  const double span = starts.back().at - starts.front().at;
  rusage u{};
  // ru_maxrss is a peak, so reading it after SDL has shut down does not lower it.
  getrusage(RUSAGE_SELF, &u);
  std::printf("passes=%zu\n", starts.size());
  std::printf("seconds=%.3f\n", span);
  std::printf("passes_first_30s=%zu\n", in_30s);
  std::printf("rate_hz=%.4f\n", static_cast<double>(starts.size() - 1) / span);
  std::printf("delay_p50_ms=%.3f\n", bench::percentile(delays, 0.50));
  std::printf("delay_p99_ms=%.3f\n", bench::percentile(delays, 0.99));
  std::printf("delay_max_ms=%.3f\n", bench::percentile(delays, 1.0));
  // Measured between the first and last pass starts, so the set-up and the last pass's own work
  // are left out.
  std::printf("cpu_share=%.4f\n", (starts.back().cpu - starts.front().cpu) / span);
  std::printf("maxrss_kb=%ld\n", u.ru_maxrss);
  return 0;
}
