// Game controllers as the players' keys: the first pad plugged in plays with
// the left block's keys, the second with the keypad's, so that the game sees
// a keyboard. Pads come and go at any time (hot-plug); a pad's held buttons
// are let go when it goes, and when the window loses the focus. The left
// stick walks as the d-pad does.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/window/keyboard.h"

namespace pc::window {

// The set-1 code (no E0h prefix) that a button of player 0's or player 1's
// pad stands for; 0 for a button that sends nothing. Its release sends the
// code plus 80h.
std::uint8_t pad_code(int player, SDL_GameControllerButton button);

class Pads {
 public:
  Pads() = default;
  ~Pads() { close_all(); }
  Pads(const Pads&) = delete;
  Pads& operator=(const Pads&) = delete;

  // Which players pads may take (a player the computer plays takes none).
  void allow(std::array<bool, 2> players) { allowed_ = players; }
  // A pad was plugged in (SDL's device index): opened and given the first
  // free player; ignored when both players have one or it does not open.
  void added(int device_index);
  // Gives the pad `id` (open as `pad`, which may be null) the first free
  // player: that player, or -1 when there is none or `id` has one already.
  int take(SDL_JoystickID id, SDL_GameController* pad);
  // A pad went away: the break bytes of its held buttons; its player is free,
  // for a pad plugged in later or one that found both players taken.
  std::vector<std::uint8_t> removed(SDL_JoystickID id);
  // Pads plugged in and without a player are given the free players, in
  // SDL's device order.
  void adopt();
  // A button of pad `id` went down or up: the bytes it sends (a button
  // already down sends nothing more; one not down sends no break).
  KeyBytes button(SDL_JoystickID id, Uint8 button, bool pressed);
  // An axis of pad `id` moved to `value` (-32768..32767): the left stick,
  // pushed well left or right, walks as the d-pad does. A key held by both
  // the stick and the d-pad goes up when neither holds it.
  KeyBytes axis(SDL_JoystickID id, Uint8 axis, Sint16 value);
  // Lets go of every held button of every pad.
  std::vector<std::uint8_t> release_all();
  // The make codes of every key the pads hold down now.
  std::vector<std::uint8_t> held_bytes() const;
  // The player pad `id` plays, or -1.
  int player(SDL_JoystickID id) const;
  // Closes every pad; the players are free.
  void close_all();

 private:
  struct Slot {
    bool used = false;
    SDL_JoystickID id = -1;
    SDL_GameController* pad = nullptr;
    std::uint32_t held = 0;  // bit b: button b is down
    int stick = 0;           // the left stick: -1 left, 0 neither, +1 right
  };
  // The codes a slot's buttons and stick hold down, as a set of bits by code.
  using Codes = std::array<bool, 128>;
  Codes down(int player, const Slot& slot) const;
  // The breaks, then the makes, that take the keys from `before` to `after`.
  static std::vector<std::uint8_t> changes(const Codes& before, const Codes& after);
  static KeyBytes key_bytes(const std::vector<std::uint8_t>& bytes);
  std::vector<std::uint8_t> release(Slot& slot);
  bool free_player() const;
  std::array<Slot, 2> slots_{};
  std::array<bool, 2> allowed_{true, true};
};

}  // namespace pc::window
