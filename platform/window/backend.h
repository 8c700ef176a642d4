// The window backend: a window with the machine's screen, the keyboard and
// mouse of the host fed to the machine, the speaker on the sound output, and
// the machine's waits held to the wall clock.
#pragma once

#include <SDL.h>

#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/media/bindings.h"
#include "platform/media/clips.h"
#include "platform/media/pacing.h"
#include "platform/rewind.h"
#include "platform/window/display.h"
#include "platform/window/gamepad.h"
#include "platform/window/keyboard.h"
#include "platform/window/speaker.h"
#include "platform/window/window.h"

namespace pc::window {

using media::Clock;
using media::Pacer;
using media::wall_duration;

// How far back the window can rewind: five minutes of ticks, within 64 MB.
constexpr std::size_t rewind_ticks = 5 * 60 * 1193182 / 65536;
constexpr std::size_t rewind_bytes = std::size_t{64} << 20;

class WindowBackend : public pc::SteppedWindow {
 public:
  // Takes over an open window, SDL's video and audio, and the signals
  // caught; `speaker` may be null (muted or no output).
  WindowBackend(SDL_Window* window, const Options& options, std::unique_ptr<Speaker> speaker);
  ~WindowBackend() override;
  WindowBackend(const WindowBackend&) = delete;
  WindowBackend& operator=(const WindowBackend&) = delete;

  void wait_until(std::uint64_t time) override;
  void speaker(unsigned hz) override;
  void program_ended(int status) override;

  // Handles the events that are waiting, without sleeping (also for tests);
  // while paused one at a time, and none while a step is under way.
  void poll();
  SDL_Window* sdl_window() const { return window_; }
  // For a host that steps the machine itself (netplay): the frame shown
  // and the events handled now; the keys and pads handed to `to` instead of
  // the machine, with the pause hotkeys off; the title set.
  void refresh() override;
  void divert_keys(std::function<void(std::span<const std::uint8_t>)> to) override { divert_ = std::move(to); }
  void set_title(const std::string& title) override;
  bool paused() const { return paused_; }
  bool boxes_shown() const { return boxes_; }

 private:
  // Handles one event; a status when it ends the program.
  std::optional<int> handle(const SDL_Event& event);
  void key(const SDL_KeyboardEvent& key);
  void mouse(const SDL_Event& event);
  void send(std::span<const std::uint8_t> bytes);
  void toggle_fullscreen();
  void screenshot();
  // F9: a clip starts, or the one being recorded ends.
  void toggle_clip();
  void end_clip();
  void show_state();
  void stop(int status);
  void pad(const SDL_Event& event);
  // F3: the clock stops or goes on; F4 while stopped: one tick.
  void toggle_pause();
  void step();
  bool stepping() const;
  // Waits on events while paused; false when a step lets this wait
  // through, true when the clock goes on.
  bool hold();
  void show_title();
  // The title says what just happened ("saved to slot 2").
  void tell(const std::string& what);

  // States: F5 saves to the chosen slot, F8 loads it, F6 and F7 choose;
  // Backspace held runs the match backwards. Saves and loads wait for the
  // next tick boundary.
  void state_key(SDL_Scancode key, bool down);
  void at_tick_boundary();
  bool rewind_step();
  std::string slot_file(int slot) const;
  // After the machine went back: the keys it holds let go, the keys held
  // now taken again.
  void retake_keys();

  SDL_Window* window_;
  Display display_;
  std::unique_ptr<Speaker> speaker_;
  HeldKeys keys_;
  media::KeyRouter router_;  // the keys' bytes through the players' bindings
  Pads pads_;
  Pacer pacer_;
  bool cursor_shown_ = false;
  int mouse_x_ = -1, mouse_y_ = -1;
  std::uint16_t mouse_buttons_ = 0;  // as last given to the driver
  std::uint16_t buttons_ = 0;        // as held now
  std::string shot_directory_;
  std::string title_;
  std::string host_title_;  // set by a host that steps the machine itself; it stands for the rest
  int next_shot_ = 1;
  int next_clip_ = 1;
  int clip_scale_ = 3;
  bool clip_panel_ = false;
  int volume_percent_ = 50;
  std::unique_ptr<pc::clips::Clip> clip_;
  std::string clip_name_;
  bool closed_ = false;  // the window or a signal ended the program
  bool key_pressed_ = false;  // a key (not a hotkey) went down
  bool ended_ = false;        // the program has ended: keys go nowhere
  bool boxes_ = false;        // F2: the overlay's shapes over the frame
  bool paused_ = false;       // F3: the clock stands still
  std::uint64_t step_until_ = 0;  // F4: the clock may go on to this time

  std::string message_;                 // said in the title until the next
  int slot_ = 1;                        // 1..9
  enum class Pending { none, save, load } pending_ = Pending::none;
  bool rewinding_ = false;              // Backspace held
  std::function<std::string(int, int)> host_key_;  // F1, F10: the host's
  std::optional<std::pair<int, int>> host_key_pending_;
  std::function<void(std::vector<std::uint8_t>&)> key_filter_;
  std::vector<std::uint8_t> filtered_;
  Overlay shown_overlay_;               // the host's panel alone, without the boxes
  bool rewound_ = false;                // the machine went back since the key went down
  Rewinder rewind_{rewind_ticks, rewind_bytes};
  bool keep_rewind_ = true;             // --no-rewind clears it
  std::function<void(std::span<const std::uint8_t>)> divert_;
};

// The first signal (SIGINT, SIGTERM) that arrived while a window was open.
extern volatile std::sig_atomic_t pending_signal;
// Catches SIGINT and SIGTERM into pending_signal; gives them back.
void catch_signals();
void release_signals();

// The first free screenshot file in `directory` (empty: the current one)
// from number `first` on: z20-0001.png, z20-0002.png, ... (or another
// extension); `first` is moved past it.
std::string next_screenshot_name(const std::string& directory, int& first, const char* extension = ".png");

}  // namespace pc::window
