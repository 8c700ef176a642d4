// RetroArch's keyboard as a PC keyboard: a RETROK key as the PC's key at
// its place, which sends the set-1 bytes the window sends for the same
// physical key (platform/media/scancodes.h).
#pragma once

#include "platform/media/scancodes.h"

namespace z20retro {

// None for a key a PC keyboard does not have.
pc::media::PcKey pc_key(unsigned retrok);

// The bytes of the key pressed or released; nothing for a key a PC keyboard
// does not have.
inline pc::media::KeyBytes key_bytes(unsigned retrok, bool down) {
  return down ? pc::media::make_bytes(pc_key(retrok)) : pc::media::break_bytes(pc_key(retrok));
}

}  // namespace z20retro
