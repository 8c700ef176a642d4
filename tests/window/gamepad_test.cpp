// Pads as the players' keys: the default map as a table, and the buttons
// held per pad let go when the pad goes or the window loses the focus.
#include <gtest/gtest.h>

#include <vector>

#include "gamepad.h"

namespace {

using pc::window::pad_code;
using pc::window::Pads;
using Bytes = std::vector<std::uint8_t>;

TEST(Gamepad, DefaultMapSendsEachPlayersKeys) {
  struct Case {
    const char* name;
    SDL_GameControllerButton button;
    std::uint8_t a, b;  // the code for the first pad and for the second
  };
  const Case cases[] = {
      {"d-pad left: walk left (X, keypad 1)", SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0x2D, 0x4F},
      {"d-pad right: walk right (V, keypad 3)", SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0x2F, 0x51},
      {"A: first strike (F, keypad 4)", SDL_CONTROLLER_BUTTON_A, 0x21, 0x4B},
      {"X: second strike (R, keypad 7)", SDL_CONTROLLER_BUTTON_X, 0x13, 0x47},
      {"B: kick (S, keypad 6)", SDL_CONTROLLER_BUTTON_B, 0x1F, 0x4D},
      {"Y: jump kick (E, keypad 8)", SDL_CONTROLLER_BUTTON_Y, 0x12, 0x48},
      {"left shoulder: guard, the hold key (D, keypad 5)", SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0x20, 0x4C},
      {"right shoulder: low sweep (C, keypad 2)", SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0x2E, 0x50},
      {"Start: Space", SDL_CONTROLLER_BUTTON_START, 0x39, 0x39},
      {"Back: Esc", SDL_CONTROLLER_BUTTON_BACK, 0x01, 0x01},
      {"d-pad up: nothing", SDL_CONTROLLER_BUTTON_DPAD_UP, 0, 0},
      {"d-pad down: nothing", SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0, 0},
      {"guide: nothing", SDL_CONTROLLER_BUTTON_GUIDE, 0, 0},
      {"left stick press: nothing", SDL_CONTROLLER_BUTTON_LEFTSTICK, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pad_code(0, c.button), c.a) << c.name << ", first pad";
    EXPECT_EQ(pad_code(1, c.button), c.b) << c.name << ", second pad";
    EXPECT_EQ(pad_code(2, c.button), 0) << c.name << ", a third pad";
  }
}

TEST(Gamepad, FirstPadPlaysAAndTheSecondBAndAFreedPlayerIsTakenAgain) {
  Pads pads;
  EXPECT_EQ(pads.take(7, nullptr), 0);
  EXPECT_EQ(pads.take(7, nullptr), -1) << "the same pad twice";
  EXPECT_EQ(pads.take(9, nullptr), 1);
  EXPECT_EQ(pads.take(11, nullptr), -1) << "a third pad";
  EXPECT_EQ(pads.removed(7), Bytes{});
  EXPECT_EQ(pads.player(7), -1);
  EXPECT_EQ(pads.take(11, nullptr), 0) << "the freed player";
  EXPECT_EQ(pads.player(9), 1);
}

TEST(Gamepad, ButtonsSendMakeAndBreakAndHeldOnesAreLetGo) {
  Pads pads;
  ASSERT_EQ(pads.take(7, nullptr), 0);
  ASSERT_EQ(pads.take(9, nullptr), 1);
  auto bytes = [&](SDL_JoystickID id, SDL_GameControllerButton b, bool down) {
    const auto k = pads.button(id, static_cast<Uint8>(b), down);
    return Bytes(k.bytes().begin(), k.bytes().end());
  };
  EXPECT_EQ(bytes(7, SDL_CONTROLLER_BUTTON_A, true), Bytes{0x21});
  EXPECT_EQ(bytes(7, SDL_CONTROLLER_BUTTON_A, true), Bytes{}) << "already down";
  EXPECT_EQ(bytes(7, SDL_CONTROLLER_BUTTON_A, false), Bytes{0xA1});
  EXPECT_EQ(bytes(7, SDL_CONTROLLER_BUTTON_A, false), Bytes{}) << "not down";
  EXPECT_EQ(bytes(9, SDL_CONTROLLER_BUTTON_A, true), Bytes{0x4B});
  EXPECT_EQ(bytes(5, SDL_CONTROLLER_BUTTON_A, true), Bytes{}) << "a pad without a player";
  EXPECT_EQ(bytes(7, SDL_CONTROLLER_BUTTON_GUIDE, true), Bytes{}) << "an unmapped button";

  EXPECT_EQ(bytes(7, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true), Bytes{0x2F});
  EXPECT_EQ(bytes(7, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true), Bytes{0x20});
  EXPECT_EQ(pads.release_all(), (Bytes{0xA0, 0xAF, 0xCB})) << "focus lost: both pads' held buttons";
  EXPECT_EQ(pads.release_all(), Bytes{});

  EXPECT_EQ(bytes(9, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true), Bytes{0x4F});
  EXPECT_EQ(pads.removed(9), Bytes{0xCF}) << "unplugged while held";
  EXPECT_EQ(bytes(9, SDL_CONTROLLER_BUTTON_DPAD_LEFT, false), Bytes{}) << "gone";
}

}  // namespace
