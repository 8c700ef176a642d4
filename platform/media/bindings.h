// The players' bindings: which key of the keyboard (by its place), which
// pad button and which of the page's touch buttons press each game key of
// each fighter, read from and written to
// the controls file's text (docs/CONTROLS.md), and the keyboard's bytes
// routed through them to the game's own keys. SDL-free: the window and the
// page share the format, the defaults and the routing.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pc::media {

// The game keys of a fighter, in the controls file's order.
enum class GameKey : std::uint8_t {
  walk_left, walk_right, first_strike, second_strike, kick, sweep, jump_kick, guard,
  depth_down, depth_up, start, end,
};
constexpr int game_keys = 12;

// A key of the keyboard by its place: its set-1 make code, sent after E0h
// when the key is grey. Code 0: no key.
struct KeyPlace {
  std::uint8_t code = 0;
  bool grey = false;
  bool operator==(const KeyPlace&) const = default;
};

// The page's touch buttons by their place in a fighter's group: the
// d-pad's two sides, the six buttons in their order on the screen, and the
// two small buttons at the top of the margins (the first fighter played
// has them). The window has no touch screen: it reads these bindings and
// plays on without them.
enum class TouchButton : std::uint8_t {
  dpad_left, dpad_right, button_1, button_2, button_3, button_4, button_5, button_6, top_left, top_right,
};
constexpr int touch_buttons = 10;

struct Binding {
  KeyPlace key;
  int pad = -1;    // a PadButton (controls.h), -1 for none
  int touch = -1;  // a TouchButton, -1 for none
  bool operator==(const Binding&) const = default;
};
// Fighter A's bindings, then B's, each by GameKey.
using Bindings = std::array<std::array<Binding, game_keys>, 2>;

// The game's own code for a fighter's game key: the make code of its key on
// the original keyboard (F for A's first strike, keypad 4 for B's).
std::uint8_t game_code(int fighter, GameKey key);

// The keys and buttons of the tables in README: A's on the left block, B's
// on the keypad, Space, Esc, 1 and 2 for both; the pads' map.
Bindings default_bindings();

// A controls file's text read over the defaults: `#` comments, blank lines,
// and lines `FIGHTER GAME-KEY key CODE|none`, `FIGHTER GAME-KEY pad
// BUTTON|none` or `FIGHTER GAME-KEY touch NAME|none`. A key or button a
// line binds is taken from the defaults that had it. On failure `error` says what is wrong with line `line` (from
// 1) and the bindings are the defaults.
struct BindingsRead {
  Bindings bindings;
  int line = 0;
  std::string error;
};
BindingsRead read_bindings(std::string_view text);

// Every binding as a controls file's lines (a comment first).
std::string write_bindings(const Bindings& b);

// The web's name of a key's place (KeyboardEvent.code: "KeyF", "Numpad4",
// "ArrowLeft") and back; "" and code 0 for none.
std::string_view key_name(KeyPlace place);
KeyPlace key_place(std::string_view name);
// A touch button's name ("dpad-left", "button-1", "top-right").
std::string_view touch_name(TouchButton b);

// The bindings every host's keyboard and pads play with now (the defaults
// until set).
const Bindings& bindings();
void set_bindings(const Bindings& b);

// Routes the bytes of the keyboard's physical keys (set 1, E0h before a
// grey key's) to the game's: a bound key presses and releases its game keys
// (a game key held by two keys goes up with the last), a key that the
// defaults bind but the bindings no longer do sends nothing, any other key
// its own bytes. Pause's and Print Screen's sequences pass unchanged.
class KeyRouter {
 public:
  std::vector<std::uint8_t> route(std::span<const std::uint8_t> bytes);

 private:
  void key(KeyPlace place, bool released, std::vector<std::uint8_t>& out);
  std::vector<KeyPlace> held_;
  std::array<std::uint8_t, 128> down_{};  // by game code: how many held keys press it
  bool grey_ = false;  // E0h came
  int pause_left_ = 0;  // bytes left of Pause's sequence
};

}  // namespace pc::media
