// Keys pushed into SDL's queue as the window system would deliver them.
#pragma once

#include <SDL.h>

inline void push_key(Uint32 type, SDL_Scancode key, bool repeat = false, Uint16 mod = KMOD_NONE) {
  SDL_Event e{};
  e.type = type;
  e.key.type = type;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.scancode = key;
  e.key.keysym.mod = mod;
  SDL_PushEvent(&e);
}

// A press and its release.
inline void tap(SDL_Scancode key) {
  push_key(SDL_KEYDOWN, key);
  push_key(SDL_KEYUP, key);
}
