// Pads pressed frame by frame, and the key schedule the headless command
// reads for the same presses: the fighters' keys of the README's table.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "tests/libretro/frontend.h"

namespace retro_test {

// Each port's buttons from a frame on: {frame, port, bits}.
struct PadChange {
  int frame;
  unsigned port;
  std::uint16_t bits;
};

// The make code of each RetroPad button a fighter uses, per port, in the
// order the core reads them (walks, face buttons B Y A X, shoulders, Start,
// Select); 0 for buttons that send nothing.
inline constexpr std::array<unsigned, 10> pad_order = {Left, Right, B, Y, A, X, L, R, Start, Select};
inline constexpr std::array<std::array<std::uint8_t, 10>, 2> pad_codes = {{
    {0x2D, 0x2F, 0x21, 0x13, 0x1F, 0x12, 0x20, 0x2E, 0x39, 0x01},  // X V F R S E D C, Space, Esc
    {0x4F, 0x51, 0x4B, 0x47, 0x4D, 0x48, 0x4C, 0x50, 0x39, 0x01},  // keypad 1 3 4 7 6 8 5 2
}};

constexpr std::uint16_t bit(unsigned pad) { return static_cast<std::uint16_t>(1u << pad); }

// Plays frames 1..frames with the changes; `each` sees the frontend after
// every frame. Returns the key schedule of the same presses.
template <class Each>
std::string play(Frontend& f, const std::vector<PadChange>& changes, int frames, Each&& each) {
  std::array<std::uint16_t, 2> held{};
  std::string keys;
  for (int frame = 1; frame <= frames; ++frame) {
    std::string line;
    for (const PadChange& c : changes) {
      if (c.frame != frame) continue;
      for (std::size_t i = 0; i < pad_order.size(); ++i) {
        const std::uint16_t b = bit(pad_order[i]);
        if (((held[c.port] ^ c.bits) & b) == 0) continue;
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02x", (c.bits & b) ? pad_codes[c.port][i] : pad_codes[c.port][i] | 0x80);
        line += hex;
      }
      held[c.port] = c.bits;
      f.hold(c.port, c.bits);
    }
    if (!line.empty()) keys += std::to_string(frame) + line + "\n";
    f.run();
    each(frame);
  }
  return keys;
}

// A short fight: Space, both walk in, A's kick lands (docs/screenshot.keys,
// its tone at tick 19), then every attack once, the guard held.
inline const std::vector<PadChange> fight = {
    {1, 0, bit(Start)}, {3, 0, 0},
    {4, 0, bit(Right)}, {4, 1, bit(Left)}, {13, 0, 0}, {13, 1, 0}, {15, 0, bit(A)}, {17, 0, 0},
    {20, 0, bit(Y)}, {23, 0, 0}, {30, 1, bit(B)}, {33, 1, 0},
    {40, 0, bit(L)}, {50, 0, 0}, {55, 1, bit(R)}, {58, 1, 0},
    {60, 0, bit(X)}, {64, 0, 0}, {70, 1, bit(A)}, {73, 1, 0},
    {80, 0, bit(B)}, {83, 0, 0}, {90, 1, bit(Y) | bit(Right)}, {94, 1, 0},
};

}  // namespace retro_test
