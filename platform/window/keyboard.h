// The host keyboard as a PC keyboard: physical keys (SDL scancodes) as the
// PC's keys, which send their set-1 make and break bytes
// (platform/media/scancodes.h); the keys held down are tracked so that they
// can all be let go when the window loses the focus.
#pragma once

#include <SDL_scancode.h>

#include <cstdint>
#include <vector>

#include "platform/media/scancodes.h"

namespace pc::window {

using media::KeyBytes;

// The PC's key at the place of an SDL scancode; none for keys a PC keyboard
// does not have.
media::PcKey pc_key(SDL_Scancode key);

// What the key sends when pressed (and again for every typematic repeat),
// and when released. Keys a PC keyboard does not have send nothing.
inline KeyBytes make_bytes(SDL_Scancode key) { return media::make_bytes(pc_key(key)); }
inline KeyBytes break_bytes(SDL_Scancode key) { return media::break_bytes(pc_key(key)); }

// The keys held down, in the order they went down.
class HeldKeys {
 public:
  KeyBytes press(SDL_Scancode key) { return held_.press(pc_key(key)); }
  KeyBytes release(SDL_Scancode key) { return held_.release(pc_key(key)); }
  std::vector<std::uint8_t> release_all() { return held_.release_all(); }
  std::vector<std::uint8_t> held_bytes() const { return held_.held_bytes(); }
  bool empty() const { return held_.empty(); }

 private:
  media::HeldKeys held_;
};

}  // namespace pc::window
