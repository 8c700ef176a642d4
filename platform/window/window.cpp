#include "platform/window/window.h"

#include <SDL.h>

#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/window/backend.h"

namespace pc::window {
namespace {

struct sigaction previous_int {}, previous_term {};

void on_signal(int sig) { pending_signal = sig; }

}  // namespace

void catch_signals() {
  pending_signal = 0;
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, &previous_int);
  sigaction(SIGTERM, &sa, &previous_term);
}

void release_signals() {
  sigaction(SIGINT, &previous_int, nullptr);
  sigaction(SIGTERM, &previous_term, nullptr);
}

std::unique_ptr<pc::SteppedWindow> open(const Options& options, std::string& error) {
  // SIGINT and SIGTERM are ours, with their own exit statuses.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = SDL_GetError();
    return nullptr;
  }
  // Without a display SDL falls back on a driver that shows nothing; that
  // one only when asked for by name (the tests do).
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
      !(asked && std::strstr(asked, driver))) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    error = "there is no display to show it on";
    return nullptr;
  }
  // On X11, the window's own surface (shared memory with the server), not a
  // GL texture: without a GPU, SDL would otherwise draw through a software
  // GL that costs many times more. Elsewhere (Wayland, other systems) SDL's
  // choice stands: there the window has no surface of its own.
  if (driver && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "dummy") == 0 ||
                 std::strcmp(driver, "offscreen") == 0)) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  SDL_Rect usable{0, 0, 1024, 768};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
  const Size size = window_size(options.scale, options.square_pixels, {usable.w, usable.h});
  Uint32 flags = SDL_WINDOW_RESIZABLE;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_Window* window =
      SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w, size.h, flags);
  if (!window) {
    error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  SDL_SetWindowMinimumSize(window, screen_width, screen_height);
  SDL_ShowCursor(SDL_DISABLE);
  SDL_StopTextInput();

  // Without sound the game still plays: say so and go on muted.
  std::unique_ptr<Speaker> speaker;
  if (!options.mute) {
    std::string why;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      why = SDL_GetError();
    } else {
      speaker = std::make_unique<Speaker>();
      if (!speaker->open(options.volume_percent, why)) speaker.reset();
    }
    if (!speaker) std::fprintf(stderr, "z20: no sound: %s\n", why.c_str());
  }
  // Pads are welcome, not needed: without the subsystem there are none.
  SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
  catch_signals();
  return std::make_unique<WindowBackend>(window, options, std::move(speaker));
}

}  // namespace pc::window
