// The window backend: the VGA frame and the text screen in a window, the
// keyboard, the speaker and the mouse of the host, held to the wall clock.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "machine.h"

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
  std::string title = "z20";   // the window's title ("paused" and "ended" are added to it)
  std::array<bool, 2> pad_players{true, true};  // the players pads may take: A's keys, B's keys
};

// Opens the window and the audio device; null with `error` set on failure.
std::unique_ptr<pc::Backend> open(const Options& options, std::string& error);

}  // namespace pc::window
