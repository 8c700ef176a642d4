// Training mode's hooks and actions.
#include "hosts/training/training.h"

#include "fighters/act.h"

namespace z20train {

namespace {

constexpr std::uint8_t full_power = 100;

}  // namespace

void start(Session& s, const Settings& settings) {
  s = Session{};
  s.settings = settings;
  dummy_start(s.dummy, settings.dummy);
}

void on_tick(Session& s) { meter_tick(s.meter); }

void refill_power() {
  if (z20::A[z20::A_dir & 1].No != 0 || z20::B[z20::B_dir & 1].No != 0) return;
  z20::A_pwr = full_power;
  z20::B_pwr = full_power;
}

void on_pass(Session& s, z20::Loop loop, std::uint64_t pass, bool replaying) {
  const bool match = loop == z20::Loop::match;
  // The refill comes before meter_pass, so the pass that finds both fighters idle again is already
  // metered with full power.
  if (match && s.settings.refill) refill_power();
  if (replaying) return;
  if (match) {
    meter_pass(s.meter, pass);
    // Asked for on each match pass until a start state exists, so a save that fails in at_wait is
    // tried again after the next pass.
    if (!s.start) s.start_due = true;
  }
  dummy_pass(s.dummy, match);
}

void at_wait(Session& s) {
  if (!s.start_due) return;
  s.start_due = false;
  pc::State state;
  if (pc::save(state)) s.start = std::move(state);
}

bool reset(Session& s, bool to_saved, std::string* why) {
  const std::optional<pc::State>& to = to_saved ? s.saved : s.start;
  if (!to) {
    if (why) *why = to_saved ? "no position saved" : "the match has not started";
    return false;
  }
  // A failed load leaves the meter and the dummy's playback as they were. The state loaded stays
  // in the session, so the same reset can be repeated.
  if (!pc::load(*to, z20::program(), why)) return false;
  restarted(s);
  return true;
}

void restarted(Session& s) {
  meter_clear(s.meter);
  s.dummy.loop_start.reset();
  s.dummy.next = 0;
  s.dummy.held = {};
  // The loaded machine has its own keys down, so the dummy's record is rebuilt from them; the mask
  // keeps the index within the 128 entries.
  for (std::uint8_t code : pc::held_keys()) s.dummy.held[code & 0x7F] = true;
}

std::string record_dummy(Session& s, std::uint64_t tick) {
  Dummy& dummy = s.dummy;
  if (dummy.recording) {
    dummy_record_stop(dummy, tick);
    return "the dummy plays its recording (" + std::to_string(dummy.recorded.size()) + " key bytes)";
  }
  dummy_record_start(dummy, tick);
  return std::string("recording the dummy: your keys play ") + (dummy.settings.side == 0 ? "A" : "B");
}

std::string play_dummy(Session& s, const std::string& hint) {
  Dummy& dummy = s.dummy;
  if (dummy.settings.mode == DummyMode::play) {
    // Stopping goes back to the mode the session was set up with. If that is play itself, the
    // dummy stands, or this call would stop nothing.
    dummy.settings.mode = s.settings.dummy.mode == DummyMode::play ? DummyMode::stand : s.settings.dummy.mode;
    return "the dummy stops playing";
  }
  if (dummy.settings.recording.empty()) return "no recording (" + hint + ")";
  dummy.settings.mode = DummyMode::play;
  dummy.loop_start.reset();
  dummy.next = 0;
  dummy.waiting = false;
  return "the dummy plays its recording";
}

bool save_position(Session& s, std::string* why) {
  pc::State state;
  // The position saved before is replaced only once the new one is complete.
  if (!pc::save(state, why)) return false;
  s.saved = std::move(state);
  return true;
}

}  // namespace z20train
