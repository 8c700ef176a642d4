// The game in the window (SDL's dummy video driver) with a pause and single
// steps in the middle of a match, the events pushed into SDL's queue as the
// window would deliver them: the run's trace equals, pass for pass, the trace
// of the same keys headless without a pause.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "hosts/common/keys.h"
#include "hosts/common/trace.h"
#include "match/z20.h"
#include "platform/machine.h"
#include "platform/window/backend.h"
#include "platform/window/window.h"
#include "tests/support/fixtures.h"
#include "tests/window/dummy_window.h"
#include "tests/window/sdl_keys.h"
#include "tests/window/testset.h"

namespace {

// Between the machine and the window: stops the machine after tick `last`,
// and hands SDL the pushed events once the clock reaches tick `at`. The last
// screen is not held up.
struct Harness : pc::Backend {
  pc::Backend* inner = nullptr;
  std::uint64_t last = 0;
  std::uint64_t at = 0;
  std::function<void()> push;
  int stepped = 0;  // ticks the window let through while paused

  void wait_until(std::uint64_t time) override {
    if (time > pc::tick_time(last)) throw pc::ProgramExit{3};
    if (push && pc::ticks() >= at) {
      push();
      push = nullptr;
    }
    if (!inner) return;
    inner->wait_until(time);
    const auto* w = dynamic_cast<pc::window::WindowBackend*>(inner);
    if (w && w->paused()) ++stepped;
  }
};

struct Played {
  std::vector<std::string> trace;
  std::vector<hosts::KeyEvent> keys;
  int stepped = 0;
};

std::vector<hosts::KeyEvent>* recorded = nullptr;
std::vector<std::string>* traced = nullptr;
std::uint64_t passes = 0;

void on_pass(z20::Loop loop) { traced->push_back(hosts::trace_line(hosts::snapshot(++passes, loop))); }

// Runs the game on the set in the current directory to tick `last`, the
// keyboard fed by `schedule`, in `window` (null: headless).
Played play(const std::vector<hosts::KeyEvent>& schedule, std::uint64_t last, pc::Backend* window, std::uint64_t at = 0,
         std::function<void()> push = nullptr) {
  Played run;
  z20::reset_game();
  pc::boot();
  for (const hosts::KeyEvent& k : schedule) {
    const std::uint8_t b = k.byte;
    pc::schedule_keys(k.tick, std::span<const std::uint8_t>(&b, 1));
  }
  Harness harness;
  harness.inner = window;
  harness.last = last;
  harness.at = at;
  harness.push = std::move(push);
  pc::attach(&harness);
  recorded = &run.keys;
  traced = &run.trace;
  passes = 0;
  pc::set_key_recorder([](std::uint64_t tick, std::uint8_t byte) { recorded->push_back({tick, byte}); });
  z20::pass_probe = on_pass;
  const int status = pc::run(z20::main);
  z20::pass_probe = nullptr;
  pc::set_key_recorder(nullptr);
  pc::attach(nullptr);
  EXPECT_EQ(status, 3);
  run.stepped = harness.stepped;
  return run;
}

class PauseInTheMatch : public DummyWindowTest {
 protected:
  static void expect_same(const Played& got, const Played& expected, const char* what) {
    ASSERT_EQ(got.trace.size(), expected.trace.size()) << what;
    for (std::size_t i = 0; i < got.trace.size(); ++i) {
      ASSERT_EQ(got.trace[i], expected.trace[i]) << what << ": pass " << i + 1;
    }
  }

};

// Space starts the match, R makes A strike B, V walks A right.
const std::vector<hosts::KeyEvent> fight = {
    {1, 0x39}, {3, 0xB9}, {6, 0x13}, {9, 0x93}, {14, 0x2F}, {24, 0xAF},
};
constexpr std::uint64_t last_tick = 30;

TEST_F(PauseInTheMatch, PauseAndStepsLeaveTheTraceAsItIs) {
  const Played headless = play(fight, last_tick, nullptr);
  ASSERT_GT(headless.trace.size(), 25u);
  // Paused at tick 8 (the strike under way), three steps, then on; the
  // overlay shown meanwhile.
  const Played paused = play(fight, last_tick, window_.get(), 8, [] {
    tap(SDL_SCANCODE_F3);
    tap(SDL_SCANCODE_F2);
    tap(SDL_SCANCODE_F4);
    tap(SDL_SCANCODE_F4);
    tap(SDL_SCANCODE_F4);
    tap(SDL_SCANCODE_F3);
  });
  EXPECT_EQ(paused.stepped, 3) << "three steps of one tick each";
  expect_same(paused, headless, "paused in the window against headless");
  EXPECT_EQ(paused.keys.size(), fight.size());
}

TEST_F(PauseInTheMatch, KeysPressedWhilePausedArriveWithTheNextTickAndReplayAlike) {
  // X (walk left) pressed while paused, let go after two steps.
  const Played live = play(fight, last_tick, window_.get(), 18, [] {
    tap(SDL_SCANCODE_F3);
    push_key(SDL_KEYDOWN, SDL_SCANCODE_X);
    tap(SDL_SCANCODE_F4);
    tap(SDL_SCANCODE_F4);
    push_key(SDL_KEYUP, SDL_SCANCODE_X);
    tap(SDL_SCANCODE_F4);
    tap(SDL_SCANCODE_F3);
  });
  std::vector<hosts::KeyEvent> typed;
  for (const hosts::KeyEvent& k : live.keys) {
    if (k.byte == 0x2D || k.byte == 0xAD) typed.push_back(k);
  }
  ASSERT_EQ(typed.size(), 2u);
  EXPECT_EQ(live.stepped, 3);
  // The pause began in the wait for tick 19 (or a later one): X arrives with
  // the first step's tick, its release with the third step's.
  EXPECT_GE(typed[0].tick, 19u);
  EXPECT_EQ(typed[1].tick, typed[0].tick + 2);
  const Played replay = play(live.keys, last_tick, nullptr);
  expect_same(live, replay, "live keys in the window against their headless replay");
}

}  // namespace
