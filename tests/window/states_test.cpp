// States in the window (SDL's dummy video driver), the hotkeys pushed into
// SDL's queue as the window would deliver them: F5 saves a slot, Backspace
// held runs the match backwards, F8 goes back to the slot. The keys of the
// run that was finally played, replayed headless, give its trace; a key
// held across a load is held in the machine afterwards as on the keyboard.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "hosts/common/keys.h"
#include "hosts/common/trace.h"
#include "match/z20.h"
#include "platform/host.h"
#include "platform/window/backend.h"
#include "platform/window/window.h"
#include "tests/support/fixtures.h"
#include "tests/window/dummy_window.h"
#include "tests/window/sdl_keys.h"
#include "tests/window/testset.h"
#include "toolkit/daru20.h"

namespace {

namespace fs = std::filesystem;

// One thing done to the window, once `when` holds at a wait.
struct Step {
  std::function<bool()> when;
  std::function<void()> push;
};

// Stops the machine after tick `last`; does the steps in order; keeps the
// record and the trace of the run as it stands after every load.
struct Harness : pc::Backend {
  pc::Backend* inner = nullptr;
  std::uint64_t last = 0;
  std::vector<Step> steps;
  std::size_t next = 0;
  std::uint64_t loads = 0;
  std::vector<hosts::KeyEvent> keys;
  std::map<std::uint64_t, std::string> trace;  // by pass

  void wait_until(std::uint64_t time) override {
    if (time > pc::tick_time(last)) throw pc::ProgramExit{3};
    if (next < steps.size() && steps[next].when()) steps[next++].push();
    if (inner) inner->wait_until(time);
    if (pc::loads() != loads) {
      loads = pc::loads();
      std::erase_if(keys, [](const hosts::KeyEvent& k) { return k.tick > pc::ticks(); });
    }
  }
};

Harness* running = nullptr;

void on_pass(z20::Loop loop) {
  if (pc::replaying()) return;
  running->trace[z20::pass_count] = hosts::trace_line(hosts::snapshot(z20::pass_count, loop));
}

// The passes of the run as finally played, in order.
std::vector<std::string> timeline(const Harness& h) {
  std::vector<std::string> out;
  for (const auto& [pass, line] : h.trace)
    if (pass <= z20::pass_count) out.push_back(line);
  return out;
}

void play(Harness& h, const std::vector<hosts::KeyEvent>& schedule) {
  z20::reset_game();
  pc::boot();
  for (const hosts::KeyEvent& k : schedule) pc::schedule_keys(k.tick, std::span<const std::uint8_t>(&k.byte, 1));
  running = &h;
  h.loads = pc::loads();
  pc::attach(&h);
  pc::set_key_recorder([](std::uint64_t tick, std::uint8_t byte) { running->keys.push_back({tick, byte}); });
  z20::pass_probe = on_pass;
  EXPECT_EQ(pc::run(z20::program()), 3);
  z20::pass_probe = nullptr;
  pc::set_key_recorder(nullptr);
  pc::attach(nullptr);
}

std::function<bool()> at_tick(std::uint64_t t) {
  return [t] { return pc::ticks() >= t && pc::at_tick(); };
}

class WindowStates : public DummyWindowTest {
 protected:
  std::string title() const {
    return SDL_GetWindowTitle(dynamic_cast<pc::window::WindowBackend&>(*window_).sdl_window());
  }
};

// Space starts the match; A strikes and walks, B walks.
const std::vector<hosts::KeyEvent> fight = {
    {1, 0x39}, {3, 0xB9}, {6, 0x13}, {9, 0x93}, {14, 0x2F}, {24, 0xAF}, {30, 0x4F}, {36, 0xCF}, {44, 0x13}, {47, 0x93},
};

TEST_F(WindowStates, SavedRewoundAndLoadedRunReplaysHeadless) {
  Harness live;
  live.inner = window_.get();
  live.last = 70;
  std::string said_saved, said_loaded;
  std::uint64_t rewound_from = 0, rewound_to = 0;
  live.steps = {
      {at_tick(20), [] { tap(SDL_SCANCODE_F5); }},
      {at_tick(21), [&] { said_saved = title(); }},
      {at_tick(40), [&] { rewound_from = pc::ticks(), push_key(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE); }},
      {[&] { return pc::loads() >= 6; }, [&] { rewound_to = pc::ticks(), push_key(SDL_KEYUP, SDL_SCANCODE_BACKSPACE); }},
      {at_tick(50), [] { tap(SDL_SCANCODE_F8); }},
      {[] { return pc::ticks() == 20; }, [&] { said_loaded = title(); }},
  };
  play(live, fight);
  EXPECT_EQ(live.next, live.steps.size()) << "not every step was taken";
  EXPECT_EQ(said_saved, "z20 - saved to slot 1");
  EXPECT_EQ(said_loaded, "z20 - loaded slot 1");
  EXPECT_TRUE(fs::exists(dir_.path() / "z20-slot1.state"));
  // Six ticks back, one at each tick's moment.
  EXPECT_EQ(rewound_from - rewound_to, 6u);

  Harness replay;
  replay.last = 70;
  play(replay, live.keys);
  const std::vector<std::string> played = timeline(live), replayed = timeline(replay);
  ASSERT_GT(replayed.size(), 60u);
  EXPECT_EQ(played, replayed);
}

TEST_F(WindowStates, EmptySlotSaysSo) {
  Harness live;
  live.inner = window_.get();
  live.last = 12;
  std::string said;
  live.steps = {
      {at_tick(4), [] { tap(SDL_SCANCODE_F7), tap(SDL_SCANCODE_F7), tap(SDL_SCANCODE_F8); }},
      {at_tick(6), [&] { said = title(); }},
  };
  play(live, fight);
  EXPECT_EQ(said, "z20 - slot 3 is empty");
  EXPECT_EQ(pc::loads(), live.loads);
}

TEST_F(WindowStates, KeyHeldAcrossALoadIsHeldAfterIt) {
  Harness live;
  live.inner = window_.get();
  live.last = 40;
  std::uint8_t x_after = 0, r_after = 1;
  live.steps = {
      // R held by the schedule when the slot is saved; X held on the keyboard when it is loaded.
      {at_tick(7), [] { tap(SDL_SCANCODE_F5); }},
      {at_tick(15), [] { push_key(SDL_KEYDOWN, SDL_SCANCODE_X), tap(SDL_SCANCODE_F8); }},
      {[] { return pc::ticks() == 9; }, [&] { x_after = z20::_KEY[0x2D], r_after = z20::_KEY[0x13]; }},
      {at_tick(12), [] { push_key(SDL_KEYUP, SDL_SCANCODE_X); }},
  };
  play(live, fight);
  EXPECT_EQ(live.next, live.steps.size());
  EXPECT_EQ(x_after, 1) << "the key held on the keyboard is taken again";
  EXPECT_EQ(r_after, 0) << "the key the state held is let go";
}

}  // namespace
