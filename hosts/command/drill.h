// The command's training mode: its options made into the session's
// settings, the dummy's recording read from its file, and the meter's
// lines written to --meter FILE.
#pragma once

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "hosts/command/options.h"
#include "hosts/training/training.h"

namespace z20cmd {

struct Drill {
  bool on = false;      // training mode is on (F1 in the window turns it on and off)
  bool window = false;  // a window shows the panel and takes the hotkeys
  bool clip_panel = false;  // a clip shows the panel (--clip-overlay)
  z20train::Session session;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> meter{nullptr, std::fclose};
  std::string meter_name;
  bool meter_failed = false;
};

// Sets up `d` from the options (paths already resolved); false with a
// message on `err` (the status is then the usage status).
bool drill_start(Drill& d, const Options& o, const std::string& meter_path, const std::string& recording_path,
                 std::ostream& err);
// The pass probe's part: the session's hooks and the meter's line.
void drill_pass(Drill& d, z20::Loop loop, std::ostream& err);
// The window's hotkeys (F1, F10, with Shift or Ctrl), at a tick boundary:
// training on or off, the dummy's recording started or ended, its playback
// on or off, the reset to the start or to the saved position, the position
// saved. Returns what the title says.
std::string drill_key(Drill& d, int f_key, int modifier);
// While the dummy is recorded, the person's keys steer it.
void drill_filter(Drill& d, std::vector<std::uint8_t>& bytes);
// Every key byte that reaches the machine.
void drill_key_seen(Drill& d, std::uint64_t tick, std::uint8_t byte);
// The meter file closed; false when a line could not be written.
bool drill_finish(Drill& d, std::ostream& err);

}  // namespace z20cmd
