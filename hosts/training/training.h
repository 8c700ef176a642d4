// Training mode, as every host runs it: the meter, the dummy, power that
// refills when an exchange ends, and the reset to the match's start or to a
// saved position (whole-machine states). The host calls the hooks from the
// game's probes and its tick waits, and the actions from its hotkeys or
// controls between two ticks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "hosts/training/dummy.h"
#include "hosts/training/meter.h"
#include "match/z20.h"
#include "platform/host.h"

namespace z20train {

struct Settings {
  bool refill = true;  // power back to 100 when an exchange ends, so the match never ends by itself
  DummySettings dummy;
};

struct Session {
  Settings settings;
  Meter meter;
  Dummy dummy;
  std::optional<pc::State> start;  // the match's first pass
  std::optional<pc::State> saved;  // the position saved last
  bool start_due = false;
};

void start(Session& s, const Settings& settings);

// From the game's hit probe.
void on_tick(Session& s);
// From the game's pass probe. It changes the game (the refill) and so runs
// also while a loaded state's ticks are run again; the meter and the dummy
// only when `replaying` is false.
void on_pass(Session& s, z20::Loop loop, std::uint64_t pass, bool replaying);
// At the tick wait that follows the pass probe: the start state is taken here.
void at_wait(Session& s);

// The refill alone: both fighters in the idle action, power below 100: 100.
void refill_power();

// Between two ticks: back to the match's first pass, or to the saved position
// (false with `why` when there is none); the meter starts again.
bool reset(Session& s, bool to_saved, std::string* why);
bool save_position(Session& s, std::string* why);
// The dummy's recording from the keyboard started, or ended (the dummy then
// plays it in a loop, from the pass its settings choose); its playback
// stopped or started again. What the player is told; `hint` says how to
// record one when there is none.
std::string record_dummy(Session& s, std::uint64_t tick);
std::string play_dummy(Session& s, const std::string& hint);

// After a host loaded a position of its own (the core's states): the meter
// starts again, the dummy's playback from its beginning, its keys those the
// machine holds.
void restarted(Session& s);

}  // namespace z20train
