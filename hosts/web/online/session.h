// The page's online match: the netplay session (hosts/netplay) over the
// page's channels to the other player (channels.h), stepped from the page's
// frames instead of its own loop. The page's host (hosts/web/main.cpp) boots
// the machine, hands over where the confirmed outputs go, and routes the
// person's keys and the passes' trace lines here while a match is on.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "hosts/netplay/held.h"
#include "platform/machine.h"

namespace web_online {

struct Start {
  bool hosting = false;  // the room's creator: fighter A
  int input_delay = 0;
  int rollback = 8;
  std::string code;  // the room's
  std::string version;
  // The local player's keys at ticks (the page's key schedule, the --keys
  // format), for tests and tools; empty: none.
  std::string schedule;
};

struct Outputs {
  std::function<void(const std::string& line)> trace;
  std::function<void(const std::string& text, bool is_error)> terminal;
  std::function<void(std::uint64_t tick, std::uint8_t byte)> key;
  pc::Backend* speaker = nullptr;  // the page's
};

// Starts a session on the booted machine (its program not started yet);
// false with `why` when the schedule does not read.
bool start(const Start& s, Outputs outputs, std::string& why);
// Watches the lobby's room `code` on the booted machine (its program not
// started yet): the room's frames come by watch_in (main.cpp's bindings).
void start_watch(const std::string& code, pc::Backend* speaker);
// Ends the session there is (the page starts another game).
void stop();
// A session is on: the lines and the text of its ticks wait in held().
bool active();
netplay::Held* held();
// The person's keys, for the session's fighter; false when no session is on.
bool divert(std::span<const std::uint8_t> keys);

}  // namespace web_online
