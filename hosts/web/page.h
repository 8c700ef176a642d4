// The page's host of the machine, shared by its files: what the page has
// of the running game (its outputs, buffers, keys, the computer's and the
// training's parts), and the few routines more than one of them calls.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hosts/common/computer.h"
#include "hosts/common/keys.h"
#include "hosts/training/training.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/media/bindings.h"
#include "platform/media/controls.h"
#include "platform/media/picture.h"
#include "platform/media/scancodes.h"
#include "platform/media/screen_changes.h"
#include "platform/media/tone_track.h"
#include "players/cpu.h"

namespace web_page {

// The speaker's changes, kept as samples at machine time once the page has
// sound (it may start only after the first key or click).
struct PageBackend : pc::Backend {
  std::optional<pc::media::ToneTrack> track;
  void speaker(unsigned hz) override {
    if (track) track->set_hz(pc::now(), hz);
  }
};

struct Page {
  PageBackend backend;
  std::vector<hosts::KeyEvent> keys;
  std::vector<std::string> trace;  // line n - 1 traces pass n
  std::string terminal;  // the text printed since the page last read it
  std::string errors;    // and the fatal messages among it
  std::string text_out;  // a string handed to the page
  pc::media::Picture picture;
  std::vector<std::uint8_t> rgba;
  pc::media::ShownScreen shown;  // the screen last painted
  std::array<std::int32_t, 4> dirty{};
  std::vector<std::uint8_t> rgb = std::vector<std::uint8_t>(64000 * 3);
  std::vector<float> samples;
  std::vector<std::uint8_t> state_bytes;
  std::vector<std::uint8_t> payload_bytes;  // a state file's payload, packed or unpacked by the browser
  std::string why;
  std::int32_t overlay[22] = {};
  pc::media::HeldKeys held;      // the keyboard's keys held down
  pc::media::KeyRouter router;  // the keyboard's keys through the players' bindings
  std::array<int, 2> power{};  // each fighter's power as the last pass left it (A first)
  hosts::Computer cpu;                  // the computer's part from the next start
  std::vector<z20cpu::Player> players;  // the computer's players in this run
  bool training = false;                // training mode: the meter, the dummy, the refill
  z20train::Session trainer;
  std::vector<std::int32_t> panel;      // the meter's panel for the page: n, then x y w h rgb each
  std::string meter;                    // the meter's line of the last match pass
};

Page& page();
// `s` kept for the page to read, until the next string handed.
const char* hand(const std::string& s);
// `buffer` made `n` bytes (at most a state's largest file) for the page to
// write into; null when `n` is out of range.
std::uint8_t* sized(std::vector<std::uint8_t>& buffer, int n);
// The computer's players of the page's choice, from their beginning.
void start_players();
// Loads a decoded state; page().why is empty when it went well.
void load_decoded(const pc::State& s);

}  // namespace web_page
