// Pads as the players' keys: the default map as a table, and the buttons
// held per pad let go when the pad goes or the window loses the focus.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/window/gamepad.h"

namespace {

using pc::window::pad_code;
using pc::window::Pads;
using Bytes = std::vector<std::uint8_t>;

// Runs each button through pad_code for three player numbers. The codes are the make codes of the
// keyboard keys named in the rows, so a pad's press looks like a key press to whatever reads the
// bytes.
TEST(Gamepad, DefaultMapSendsEachPlayersKeys) {
  struct Case {
    const char* name;
    SDL_GameControllerButton button;
    // Zero stands for no key, so an unmapped button and a missing player give the same answer.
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
    // Holds even for Start and Back, whose codes the first two pads share: player number 2 has no
    // keys at all.
    EXPECT_EQ(pad_code(2, c.button), 0) << c.name << ", a third pad";
  }
}

// take answers with the player number a pad was given, 0 or 1, or -1 when it gets none. The
// joystick ids 7, 9 and 11 are arbitrary and differ from the player numbers, so a mix-up of the
// two would show.
TEST(Gamepad, FirstPadPlaysAAndTheSecondBAndAFreedPlayerIsTakenAgain) {
  Pads pads;
  EXPECT_EQ(pads.take(7, nullptr), 0);
  // The refused repeat must not use up player 1, which the next take still hands to pad 9.
  EXPECT_EQ(pads.take(7, nullptr), -1) << "the same pad twice";
  EXPECT_EQ(pads.take(9, nullptr), 1);
  EXPECT_EQ(pads.take(11, nullptr), -1) << "a third pad";
  // Pad 7 held no button, so its removal has no break codes to return.
  EXPECT_EQ(pads.removed(7), Bytes{});
  EXPECT_EQ(pads.player(7), -1);
  // Pad 11 was refused above and has to ask again. It gets the free number 0, while pad 9 keeps 1
  // and does not move up.
  EXPECT_EQ(pads.take(11, nullptr), 0) << "the freed player";
  EXPECT_EQ(pads.player(9), 1);
}

TEST(Gamepad, PadsTakeOnlyThePlayersAPersonPlays) {
  struct Case {
    const char* name;
    // Indexed by player number: element 0 is player A, element 1 is player B.
    std::array<bool, 2> allowed;
    int first, second;  // the players of the first two pads
  } cases[] = {
      {"the computer plays B: the one pad plays A", {true, false}, 0, -1},
      {"the computer plays A: the one pad plays B", {false, true}, 1, -1},
      {"the computer plays both: no pad plays", {false, false}, -1, -1},
  };
  for (const Case& c : cases) {
    Pads pads;
    // Set before the first take, since it decides which numbers take may hand out.
    pads.allow(c.allowed);
    EXPECT_EQ(pads.take(7, nullptr), c.first) << c.name;
    EXPECT_EQ(pads.take(9, nullptr), c.second) << c.name;
    // With neither player allowed no pad was seated, so there is nobody to free. Otherwise pad 9,
    // refused a moment ago, gets in once pad 7 leaves: a refusal does not last.
    if (c.first >= 0) {
      pads.removed(7);
      EXPECT_EQ(pads.take(9, nullptr), c.first) << c.name << ": a pad takes over the freed player";
    }
  }
}

TEST(Gamepad, ButtonsSendMakeAndBreakAndHeldOnesAreLetGo) {
  Pads pads;
  ASSERT_EQ(pads.take(7, nullptr), 0);
  ASSERT_EQ(pads.take(9, nullptr), 1);
  auto bytes = [&](SDL_JoystickID id, SDL_GameControllerButton b, bool down) {
    // button changes what is held, so it is called once and its result kept while both ends of the
    // bytes are read.
    const auto k = pads.button(id, static_cast<Uint8>(b), down);
    return Bytes(k.bytes().begin(), k.bytes().end());
  };
  EXPECT_EQ(bytes(7, SDL_CONTROLLER_BUTTON_A, true), Bytes{0x21});
  EXPECT_EQ(bytes(7, SDL_CONTROLLER_BUTTON_A, true), Bytes{}) << "already down";
  // The break code is the make code with the top bit set: 0x21 | 0x80 = 0xA1.
  EXPECT_EQ(bytes(7, SDL_CONTROLLER_BUTTON_A, false), Bytes{0xA1});
  EXPECT_EQ(bytes(7, SDL_CONTROLLER_BUTTON_A, false), Bytes{}) << "not down";
  EXPECT_EQ(bytes(9, SDL_CONTROLLER_BUTTON_A, true), Bytes{0x4B});
  EXPECT_EQ(bytes(5, SDL_CONTROLLER_BUTTON_A, true), Bytes{}) << "a pad without a player";
  EXPECT_EQ(bytes(7, SDL_CONTROLLER_BUTTON_GUIDE, true), Bytes{}) << "an unmapped button";

  EXPECT_EQ(bytes(7, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true), Bytes{0x2F});
  EXPECT_EQ(bytes(7, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true), Bytes{0x20});
  // The bytes come by code, not by time of press: 0x20 went down after 0x2F, yet 0xA0 leads. 0xCB
  // is the second pad's A button, held since its press above.
  EXPECT_EQ(pads.release_all(), (Bytes{0xA0, 0xAF, 0xCB})) << "focus lost: both pads' held buttons";
  EXPECT_EQ(pads.release_all(), Bytes{});

  EXPECT_EQ(bytes(9, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true), Bytes{0x4F});
  EXPECT_EQ(pads.removed(9), Bytes{0xCF}) << "unplugged while held";
  // A release arriving after the removal must not send 0xCF a second time.
  EXPECT_EQ(bytes(9, SDL_CONTROLLER_BUTTON_DPAD_LEFT, false), Bytes{}) << "gone";
}

// The left stick walks as the d-pad does; a walk held by both goes up when
// neither holds it.
TEST(Gamepad, TheLeftStickWalksAsTheDPadDoes) {
  Pads pads;
  ASSERT_EQ(pads.take(7, nullptr), 0);
  ASSERT_EQ(pads.take(9, nullptr), 1);
  // The value is an int so that the table can use plain numbers. It has to fit Sint16, -32768 to
  // 32767.
  auto stick = [&](SDL_JoystickID id, int value, Uint8 axis = SDL_CONTROLLER_AXIS_LEFTX) {
    const auto k = pads.axis(id, axis, static_cast<Sint16>(value));
    return Bytes(k.bytes().begin(), k.bytes().end());
  };
  auto button = [&](SDL_JoystickID id, SDL_GameControllerButton b, bool down) {
    const auto k = pads.button(id, static_cast<Uint8>(b), down);
    return Bytes(k.bytes().begin(), k.bytes().end());
  };
  struct Step {
    const char* name;
    int value;
    Bytes sent;
  };
  // The steps share one pad and build on each other, so their order matters. Pressing and letting
  // go have different limits: a third of the range is about 10922, so -12000 keeps a walk that has
  // begun and -10000 ends it, while -9000 from rest starts none. A stick resting near one limit
  // thus cannot make the key flutter. Crossing over sends the old key's break before the new key's
  // make.
  const Step steps[] = {
      {"a little left: nothing", -9000, {}},
      {"past half way left: walk left (X)", -20000, {0x2D}},
      {"further left: nothing more", -32768, {}},
      {"back a little, still beyond a third: held", -12000, {}},
      {"back within a third: let go", -10000, {0xAD}},
      {"far right: walk right (V)", 32767, {0x2F}},
      {"straight to far left: right up, left down", -32768, {0xAF, 0x2D}},
      {"centre: left up", 0, {0xAD}},
  };
  for (const Step& s : steps) EXPECT_EQ(stick(7, s.value), s.sent) << s.name;

  EXPECT_EQ(stick(9, -20000), Bytes{0x4F}) << "the second pad walks with keypad 1";
  // The left stick is still pushed at this point, so these two lines also show that other axes do
  // not let its walk go.
  EXPECT_EQ(stick(9, -20000, SDL_CONTROLLER_AXIS_LEFTY), Bytes{}) << "up and down: nothing";
  EXPECT_EQ(stick(9, 20000, SDL_CONTROLLER_AXIS_RIGHTX), Bytes{}) << "the right stick: nothing";
  EXPECT_EQ(stick(5, -20000), Bytes{}) << "a pad without a player";

  // The d-pad and the stick both hold walk left.
  EXPECT_EQ(button(9, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true), Bytes{}) << "already down by the stick";
  // Centring the stick gives up only the stick's hold. The break waits for the d-pad's release on
  // the next line.
  EXPECT_EQ(stick(9, 0), Bytes{}) << "the d-pad still holds it";
  EXPECT_EQ(button(9, SDL_CONTROLLER_BUTTON_DPAD_LEFT, false), Bytes{0xCF}) << "neither holds it";

  EXPECT_EQ(stick(7, 30000), Bytes{0x2F});
  // Only one byte: pad 9 has let go of everything by now.
  EXPECT_EQ(pads.release_all(), Bytes{0xAF}) << "focus lost: the stick's walk let go";
  // Every mapped button held at once, and the stick: every key let go.
  for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) button(7, static_cast<SDL_GameControllerButton>(b), true);
  EXPECT_EQ(stick(7, -30000), Bytes{}) << "walk left is held by the d-pad already";
  // Walk left is held twice, by d-pad and stick, but 0xAD appears once: keys are let go, not the
  // inputs holding them.
  EXPECT_EQ(pads.release_all(), (Bytes{0x81, 0x92, 0x93, 0x9F, 0xA0, 0xA1, 0xAD, 0xAE, 0xAF, 0xB9}))
      << "ten keys held, ten let go";
  // A make here also proves that release_all forgot the d-pad's hold on walk right, which would
  // otherwise have kept this move silent.
  EXPECT_EQ(stick(7, 30000), Bytes{0x2F}) << "still pushed: walks again on the next move";
  EXPECT_EQ(pads.removed(7), Bytes{0xAF}) << "unplugged while pushed";
}

}  // namespace
