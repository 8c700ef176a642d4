// The host keyboard as a PC keyboard: physical keys (SDL scancodes) become the
// set-1 make and break bytes, and the keys held down are tracked so that they
// can all be let go when the window loses the focus.
#pragma once

#include <SDL_scancode.h>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace pc::window {

// The bytes one press or one release sends (at most six, for Pause).
struct KeyBytes {
  std::array<std::uint8_t, 6> data{};
  std::size_t size = 0;

  std::span<const std::uint8_t> bytes() const { return {data.data(), size}; }
  bool empty() const { return size == 0; }
};

// What the key sends when pressed (and again for every typematic repeat),
// and when released. Keys a PC keyboard does not have send nothing.
KeyBytes make_bytes(SDL_Scancode key);
KeyBytes break_bytes(SDL_Scancode key);

// The keys held down, in the order they went down.
class HeldKeys {
 public:
  // A press or a repeat: the make bytes. The key counts as held unless it
  // has no break code (Pause).
  KeyBytes press(SDL_Scancode key);
  // A release: the break bytes of a held key; nothing for a key not held.
  KeyBytes release(SDL_Scancode key);
  // Lets go of every held key: their break bytes, in the order pressed.
  std::vector<std::uint8_t> release_all();
  // The make bytes of every held key, in the order pressed (to take them
  // again after the machine went back to a state).
  std::vector<std::uint8_t> held_bytes() const;

  bool empty() const { return held_.empty(); }

 private:
  std::vector<SDL_Scancode> held_;
};

}  // namespace pc::window
