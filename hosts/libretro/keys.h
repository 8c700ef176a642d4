// RetroArch's keyboard as a PC keyboard: a RETROK key, pressed or released,
// as the set-1 bytes the window sends for the same physical key (grey keys
// after E0h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace z20retro {

struct KeyBytes {
  std::array<std::uint8_t, 4> data{};
  std::size_t size = 0;
};

// Nothing for a key a PC keyboard does not have.
KeyBytes key_bytes(unsigned retrok, bool down);

}  // namespace z20retro
