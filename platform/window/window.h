// The window backend: the VGA frame and the text screen in a window, the
// keyboard, the speaker and the mouse of the host, held to the wall clock.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace pc::window {

struct Options {
  int scale = 0;               // 0: the largest integer scale that fits the desktop
  bool fullscreen = false;
  bool square_pixels = false;  // default: 4:3 aspect correction
  bool mute = false;
  bool rewind = true;          // keep the last minutes for Backspace
  int volume_percent = 50;
  std::string shot_directory;  // where F12 saves its PNGs and F9 its clips; empty: the current directory
  int clip_scale = 3;          // F9's clips are this many times 320x240
  bool clip_panel = false;     // F9's clips show the host's panel (training's meter) too
  std::string title = "z20";   // the window's title ("paused" and "ended" are added to it)
  std::array<bool, 2> pad_players{true, true};  // the players pads may take: A's keys, B's keys
  // The host's own hotkeys (training mode): F1 and F10, alone (0), with
  // Shift (1) or with Ctrl (2), handed to the host at the next tick
  // boundary, where it may load a state; what it returns is said in the
  // title. Null: F1 and F10 go to the machine.
  std::function<std::string(int f_key, int modifier)> host_key;
  // The key bytes of the keyboard and the pads on their way to the machine,
  // which the host may change (training mode's recording steers the dummy).
  std::function<void(std::vector<std::uint8_t>& bytes)> key_filter;
};

// Opens the window and the audio device: the machine's backend, which a host
// may also drive itself (netplay); null with `error` set on failure.
std::unique_ptr<pc::SteppedWindow> open(const Options& options, std::string& error);

}  // namespace pc::window
