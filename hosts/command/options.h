// The z20 command's options: what the user asked of the machine the game
// runs on. Parsing is a pure function of the arguments.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace z20cmd {

struct Shot {
  std::uint64_t pass = 0;  // global pass number, from 1
  std::string file;
};

struct Options {
  std::string data;               // --data DIR; empty: stay where started
  bool headless = false;
  std::string keys;               // --keys FILE
  // A replay: --replay LINK (in place of --keys), and taking it over at a
  // tick: --take-over TICK, the players' keys after it from --keys-after FILE.
  std::string replay;
  std::optional<std::uint64_t> take_over;
  std::string keys_after;
  std::string record;             // --record FILE
  std::string trace;              // --trace FILE
  std::vector<Shot> shots;        // --shot N:FILE, in the order given
  std::vector<Shot> save_states;  // --save-state N:FILE
  std::string load_state;         // --load-state FILE
  bool xms_present = true;        // --no-xms clears it
  std::optional<std::uint32_t> xms_kb;  // --xms-kb N
  std::optional<std::uint64_t> max_ticks;  // --max-ticks N
  std::string video;              // --video FILE: a clip of the run
  int video_scale = 3;            // --video-scale N: the clip is N times 320x240
  bool clip_overlay = false;      // --clip-overlay: clips (--video, F9) show training's panel too
  // Netplay: --host [ADDR:]PORT or --join HOST:PORT, checked when parsed.
  std::string host, join;
  // Netplay through a lobby's room: --lobby URL with --host-room or --join-room CODE.
  std::string lobby, join_room, watch_room;
  bool host_room = false;
  int input_delay = 0;            // --input-delay N
  int rollback = 8;               // --rollback N
  // The window's settings.
  int scale = 0;
  bool fullscreen = false;
  bool square_pixels = false;
  bool mute = false;
  bool rewind = true;             // --no-rewind clears it
  int volume_percent = 50;
  std::string controls;           // --controls FILE: the players' bindings
  // The computer player: its level for fighter A and fighter B (none: a person plays).
  std::array<std::optional<int>, 2> cpu{};
  std::uint64_t cpu_seed = 0;     // --cpu-seed N
  // Training mode: --training, or any of the options after it.
  bool training = false;
  std::string meter;              // --meter FILE: the meter's line for each match pass
  std::string dummy;              // --dummy stand|guard|cpu:LEVEL|play:FILE, checked when the run starts
  int dummy_side = 1;             // --dummy-side a|b
  std::string dummy_start = "match";  // --dummy-start match|hit|up: when play:FILE plays
  bool refill = true;             // --no-refill clears it
  bool help = false;
  bool version = false;
};

struct ParsedOptions {
  Options options;
  std::string error;  // empty on success: one line, without the program's name
};

constexpr int input_delay_max = 8, rollback_max = 30;
constexpr std::uint32_t xms_kb_max = 65535;  // the driver counts free memory in 16-bit KB

// Parses the arguments after the program's name. "--opt VALUE" and
// "--opt=VALUE" are both accepted; "--help" and "--version" win over errors
// that follow them.
ParsedOptions parse_options(std::span<const std::string_view> args);

std::string usage();

}  // namespace z20cmd
