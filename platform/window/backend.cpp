#include "platform/window/backend.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace pc::window {

volatile std::sig_atomic_t pending_signal = 0;

namespace {

// How long the last screen stays up after the program ends, unless a key,
// a click or closing the window ends the wait sooner.
constexpr Uint32 final_screen_ms = 3000;
// The longest single sleep, so that a signal is seen soon even in a long
// pause; longer than a tick, so that a tick's wait is one sleep.
constexpr int longest_sleep_ms = 100;

bool is_hotkey(const SDL_KeyboardEvent& e, bool host_keys) {
  const SDL_Scancode sc = e.keysym.scancode;
  if (host_keys && (sc == SDL_SCANCODE_F1 || sc == SDL_SCANCODE_F10)) return true;
  return sc == SDL_SCANCODE_F2 || sc == SDL_SCANCODE_F3 || sc == SDL_SCANCODE_F4 || sc == SDL_SCANCODE_F5 ||
         sc == SDL_SCANCODE_F6 || sc == SDL_SCANCODE_F7 || sc == SDL_SCANCODE_F8 || sc == SDL_SCANCODE_F9 ||
         sc == SDL_SCANCODE_BACKSPACE ||
         sc == SDL_SCANCODE_F11 || sc == SDL_SCANCODE_F12 ||
         (sc == SDL_SCANCODE_RETURN && (e.keysym.mod & KMOD_ALT) != 0);
}

}  // namespace

std::string next_screenshot_name(const std::string& directory, int& first, const char* extension) {
  for (;; ++first) {
    char name[32];
    std::snprintf(name, sizeof name, "z20-%04d%s", first, extension);
    const std::filesystem::path path = directory.empty() ? std::filesystem::path(name) : std::filesystem::path(directory) / name;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec) && !ec) {
      ++first;
      return path.string();
    }
  }
}

WindowBackend::WindowBackend(SDL_Window* window, const Options& options, std::unique_ptr<Speaker> speaker)
    : window_(window),
      display_(window, options.square_pixels),
      speaker_(std::move(speaker)),
      shot_directory_(options.shot_directory),
      title_(options.title),
      clip_scale_(options.clip_scale),
      clip_panel_(options.clip_panel),
      volume_percent_(options.mute ? 0 : options.volume_percent) {
  pads_.allow(options.pad_players);
  host_key_ = options.host_key;
  key_filter_ = options.key_filter;
  keep_rewind_ = options.rewind;
  show_title();
}

WindowBackend::~WindowBackend() {
  end_clip();
  speaker_.reset();
  pads_.close_all();
  if (SDL_WasInit(SDL_INIT_GAMECONTROLLER)) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();  // and SDL's own helpers (D-Bus)
  release_signals();
}

// The speaker keeps quiet while paused and takes up the machine's tone when
// the clock goes on.
void WindowBackend::speaker(unsigned hz) {
  if (clip_) clip_->speaker(pc::now(), hz);
  if (speaker_ && !paused_) speaker_->set_hz(hz);
}

void WindowBackend::show_state() {
  const Overlay& overlay = pc::overlay();
  if (boxes_ || overlay.panel.empty()) {
    display_.present(false, boxes_ ? &overlay : nullptr);
  } else {
    shown_overlay_.panel = overlay.panel;  // the panel without the boxes
    display_.present(false, &shown_overlay_);
  }
  const bool shown = pc::mouse_cursor_shown();
  if (shown != cursor_shown_) {
    SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
    cursor_shown_ = shown;
  }
}

void WindowBackend::stop(int status) {
  closed_ = true;
  throw pc::ProgramExit{status};
}

void WindowBackend::send(std::span<const std::uint8_t> bytes) {
  if (bytes.empty() || ended_) return;
  if (key_filter_) {
    filtered_.assign(bytes.begin(), bytes.end());
    key_filter_(filtered_);
    bytes = filtered_;
    if (bytes.empty()) return;
  }
  if (divert_) divert_(bytes);
  else pc::type_keys(bytes);
}

void WindowBackend::refresh() {
  if (const int sig = pending_signal) stop(128 + sig);
  if (clip_) clip_->screen(pc::now());  // F9 records what such a host shows
  show_state();
  poll();
}

void WindowBackend::set_title(const std::string& title) {
  host_title_ = title;
  show_title();
}

// One pump of the window system's events, then SDL's queue emptied
// without pumping again for each event.
void WindowBackend::poll() {
  SDL_Event event;
  SDL_PumpEvents();
  while (!stepping() && SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    if (const auto status = handle(event)) stop(*status);
    if (paused_) break;  // the rest waits its turn in hold()
  }
}

bool WindowBackend::stepping() const { return paused_ && pc::now() < step_until_; }

void WindowBackend::show_title() {
  std::string title = !host_title_.empty() ? host_title_
                      : paused_              ? title_ + " - paused"
                      : message_.empty()     ? title_
                                             : title_ + " - " + message_;
  if (clip_) title += " - recording";
  SDL_SetWindowTitle(window_, title.c_str());
}

void WindowBackend::toggle_pause() {
  if (ended_ || divert_) return;
  paused_ = !paused_;
  if (speaker_) speaker_->set_hz(paused_ ? 0 : pc::speaker_hz());
  // The clock goes on from here, not from where it stood before the pause.
  if (!paused_) pacer_.restart();
  show_title();
}

void WindowBackend::step() {
  if (divert_) return;
  if (paused_ && !stepping()) step_until_ = pc::tick_time(pc::ticks() + 1);
}

bool WindowBackend::hold() {
  while (paused_) {
    if (stepping()) return false;
    if (const int sig = pending_signal) stop(128 + sig);
    show_state();
    if (speaker_) speaker_->rest();
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, longest_sleep_ms)) {
      if (const auto status = handle(event)) stop(*status);
    }
  }
  return true;
}

// While paused the machine's clock stands in here; a step lets the waits
// up to the next tick through at once, without the wall clock.
void WindowBackend::wait_until(std::uint64_t time) {
  if (pc::at_tick()) at_tick_boundary();
  if (clip_) clip_->screen(pc::now());
  show_state();
  if (stepping()) return;
  bool fresh = true;
  Clock::time_point due{};
  for (;;) {
    if (const int sig = pending_signal) stop(128 + sig);
    if (paused_) {
      if (!hold()) return;
      fresh = true;
    }
    if (fresh) {
      due = pacer_.deadline(time, pc::now(), Clock::now());
      fresh = false;
    }
    // One sleep to the deadline, then one pump of the events that came
    // meanwhile (in the pass and in the sleep): the machine takes them at
    // this wait either way, and waking for each of them (or in whole
    // milliseconds, then for the fraction), or pumping before the sleep as
    // well, would cost wake-ups and calls to the window system for nothing.
    if (const Clock::time_point now = Clock::now(); now < due) {
      if (speaker_) speaker_->rest();
      std::this_thread::sleep_until(std::min(due, now + std::chrono::milliseconds(longest_sleep_ms)));
    }
    poll();
    if (paused_) continue;
    const Clock::time_point now = Clock::now();
    if (rewinding_ && now >= due) {
      // A tick back at each tick's moment; at the oldest state kept, it stays.
      if (rewind_step()) {
        pacer_.restart();
        return;
      }
      due = now + wall_duration(pc::units_per_tick);
    }
    if (now >= due) return;
  }
}

std::optional<int> WindowBackend::handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      return 0;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          return 0;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          send(router_.route(keys_.release_all()));
          send(pads_.release_all());
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
          display_.invalidate();
          display_.present();
          break;
        default:
          break;
      }
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      key(event.key);
      break;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      mouse(event);
      break;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERAXISMOTION:
      pad(event);
      break;
    default:
      break;
  }
  return std::nullopt;
}

// Hotkeys act on the window (their repeats do nothing); every other key
// goes to the machine.
void WindowBackend::key(const SDL_KeyboardEvent& e) {
  const SDL_Scancode sc = e.keysym.scancode;
  if (e.type == SDL_KEYUP) {
    if (sc == SDL_SCANCODE_BACKSPACE) state_key(sc, false);
    send(router_.route(keys_.release(sc).bytes()));
  } else if (!is_hotkey(e, host_key_ != nullptr)) {
    key_pressed_ = key_pressed_ || !e.repeat;
    send(router_.route(keys_.press(sc).bytes()));
  } else if (!e.repeat) {
    switch (sc) {
      case SDL_SCANCODE_F2:
        boxes_ = !boxes_;
        show_state();
        break;
      case SDL_SCANCODE_F3:
        toggle_pause();
        break;
      case SDL_SCANCODE_F4:
        step();
        break;
      case SDL_SCANCODE_F9:
        toggle_clip();
        break;
      case SDL_SCANCODE_F12:
        screenshot();
        break;
      case SDL_SCANCODE_F5:
      case SDL_SCANCODE_F6:
      case SDL_SCANCODE_F7:
      case SDL_SCANCODE_F8:
      case SDL_SCANCODE_BACKSPACE:
        state_key(sc, true);
        break;
      case SDL_SCANCODE_F1:
      case SDL_SCANCODE_F10:
        host_key_pending_ = {sc == SDL_SCANCODE_F1 ? 1 : 10,
                             (e.keysym.mod & KMOD_SHIFT) ? 1 : (e.keysym.mod & KMOD_CTRL) ? 2 : 0};
        if (pc::at_tick()) at_tick_boundary();
        break;
      default:
        toggle_fullscreen();
        break;
    }
  }
}

// Pads play as keyboards: their buttons send the bytes of their player's keys.
void WindowBackend::pad(const SDL_Event& event) {
  switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
      pads_.added(event.cdevice.which);
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      send(pads_.removed(event.cdevice.which));
      pads_.adopt();  // a pad that found both players taken plays now
      break;
    case SDL_CONTROLLERAXISMOTION:
      send(pads_.axis(event.caxis.which, event.caxis.axis, event.caxis.value).bytes());
      break;
    default: {
      const bool down = event.type == SDL_CONTROLLERBUTTONDOWN;
      if (down && pads_.player(event.cbutton.which) >= 0) key_pressed_ = true;
      send(pads_.button(event.cbutton.which, event.cbutton.button, down).bytes());
      break;
    }
  }
}

// The pointer in the driver's units: 640x200 over the picture.
void WindowBackend::mouse(const SDL_Event& event) {
  if (divert_) return;  // a host stepping the machine itself keeps the mouse out of it
  int wx = 0, wy = 0;
  if (event.type == SDL_MOUSEMOTION) {
    wx = event.motion.x;
    wy = event.motion.y;
  } else {
    wx = event.button.x;
    wy = event.button.y;
    const std::uint16_t bit = event.button.button == SDL_BUTTON_LEFT     ? 1
                              : event.button.button == SDL_BUTTON_RIGHT  ? 2
                              : event.button.button == SDL_BUTTON_MIDDLE ? 4
                                                                         : 0;
    if (event.type == SDL_MOUSEBUTTONDOWN) buttons_ |= bit;
    else buttons_ &= static_cast<std::uint16_t>(~bit);
  }
  const Rect r = display_.picture();
  const Size s = display_.source();
  if (r.w <= 0 || r.h <= 0) return;
  const int px = std::clamp(static_cast<int>(static_cast<long>(wx - r.x) * s.w / r.w), 0, s.w - 1);
  const int py = std::clamp(static_cast<int>(static_cast<long>(wy - r.y) * s.h / r.h), 0, s.h - 1);
  const int x = px * 640 / s.w;
  const int y = py * 200 / s.h;
  if (x == mouse_x_ && y == mouse_y_ && buttons_ == mouse_buttons_) return;
  mouse_x_ = x;
  mouse_y_ = y;
  mouse_buttons_ = buttons_;
  pc::mouse_input(x, y, buttons_);
}

void WindowBackend::toggle_fullscreen() {
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  display_.invalidate();
  display_.present();
}

void WindowBackend::screenshot() {
  const std::string name = next_screenshot_name(shot_directory_, next_shot_);
  std::string error;
  if (pc::save_png(name, &error)) std::fprintf(stderr, "z20: saved %s\n", name.c_str());
  else std::fprintf(stderr, "z20: cannot save %s: %s\n", name.c_str(), error.c_str());
}

// The clip holds the machine's time: a pause of the window is not in it.
void WindowBackend::toggle_clip() {
  if (clip_) {
    end_clip();
    show_title();
    return;
  }
  const std::string name = next_screenshot_name(shot_directory_, next_clip_, ".mp4");
  pc::clips::Settings settings;
  settings.scale = clip_scale_;
  settings.panel = clip_panel_;
  settings.amplitude = media::tone_amplitude(volume_percent_);  // as loud as the speaker
  settings.start = pc::now();
  std::string error;
  std::unique_ptr<pc::clips::Clip> clip = pc::clips::Clip::create(name, settings, error);
  if (!clip) {
    std::fprintf(stderr, "z20: cannot record %s: %s\n", name.c_str(), error.c_str());
    return;
  }
  clip_ = std::move(clip);
  clip_name_ = name;
  clip_->speaker(pc::now(), pc::speaker_hz());
  clip_->screen(pc::now());
  std::fprintf(stderr, "z20: recording %s\n", name.c_str());
  show_title();
}

void WindowBackend::end_clip() {
  if (!clip_) return;
  std::string error;
  if (clip_->finish(pc::now(), error)) std::fprintf(stderr, "z20: saved %s\n", clip_name_.c_str());
  else std::fprintf(stderr, "z20: %s: %s\n", clip_name_.c_str(), error.c_str());
  clip_.reset();
}

// The last screen stays up for a moment: long enough to read a fatal message
// or the credits.
void WindowBackend::program_ended(int status) {
  (void)status;
  if (clip_) clip_->screen(pc::now());
  end_clip();
  if (speaker_) speaker_->set_hz(0);  // no tone through the last screen
  if (closed_) return;
  show_state();
  keys_.release_all();  // the machine has stopped listening
  router_ = {};
  ended_ = true;
  SDL_SetWindowTitle(window_, (title_ + " - ended, any key closes").c_str());
  key_pressed_ = false;
  const Uint32 start = SDL_GetTicks();
  for (;;) {
    const Uint32 waited = SDL_GetTicks() - start;
    if (waited >= final_screen_ms || pending_signal) return;
    if (speaker_) speaker_->rest();
    SDL_Event event;
    if (!SDL_WaitEventTimeout(&event, static_cast<int>(std::min<Uint32>(final_screen_ms - waited, longest_sleep_ms)))) {
      continue;
    }
    if (handle(event) || key_pressed_ || event.type == SDL_MOUSEBUTTONDOWN) return;
  }
}

}  // namespace pc::window
