// Where the fields that a forged state changes lie in a machine state's body
// (pc::State::body, the same in the command's files and the core's buffers),
// found by walking the body's layout as docs/STATES.md gives it. The tests of
// forged states change one field there and seal the state again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace state_body {

struct Places {
  std::size_t vectors = 0;  // 256 routine numbers, u16 each
  std::size_t bios_data = 0;
  std::size_t time = 0, ticks = 0;  // the machine's clock, u64 each
  std::size_t keys_waiting = 0;     // u32 count, then the bytes
  std::size_t speaker_hz = 0;       // u32
  std::size_t free_kb = 0, blocks = 0;
  std::size_t names = 0;  // u32 count
  std::size_t match_phase = 0, pass_count = 0;
  std::size_t xms_entry = 0, key_hook_saved = 0, tick_hook_saved = 0;  // u16 routine numbers
  std::size_t keys_since = 0;  // u32 count of the key bytes since the copy
  std::size_t tick = 0;        // u64, the state's tick
};

// The routines a state names: the machine's own (0: the BIOS's divide
// error and every empty vector, 1 the timer, 2 the keyboard, 3 video,
// 4 the XMS multiplex, 5 the mouse, 6 the XMS entry), then the program's
// (7 its keyboard hook, 8 its tick hook, 9 its empty routine), FFFFh none.
constexpr std::uint16_t routines = 10, no_routine = 0xFFFF;

inline std::optional<Places> places(std::span<const std::uint8_t> body) {
  std::size_t at = 0;
  bool ok = true;
  const auto skip = [&](std::size_t n) {
    if (n > body.size() - at) ok = false;
    else at += n;
  };
  const auto le = [&](std::size_t n) {
    std::uint64_t v = 0;
    if (n > body.size() - at) {
      ok = false;
      return v;
    }
    for (std::size_t i = 0; i < n; ++i) v |= std::uint64_t{body[at + i]} << (8 * i);
    at += n;
    return v;
  };
  Places p;
  skip(3 + 1 + 4);  // the way back, the point, the kind of mark; the configuration
  p.vectors = at;
  skip(512 + 1);
  p.bios_data = at;
  skip(256 + 65536 + 1 + 768 + 4000 + 4 + 4 + 8);  // BDA, video memory, mode, DAC, text, cursor, DAC version
  p.time = at;
  p.ticks = at + 8;
  skip(16);
  p.keys_waiting = at;
  skip(static_cast<std::size_t>(le(4)));
  skip(1);
  p.speaker_hz = at;
  skip(4 + 7 * 4 + 2);
  p.free_kb = at;
  skip(4);
  p.blocks = at;
  skip(static_cast<std::size_t>(le(4)) * 6);
  skip(static_cast<std::size_t>(le(4)));  // the text printed in graphics mode
  skip(16 + 128);                         // the registers, the keys held
  p.names = at;
  for (std::uint64_t n = le(4); ok && n > 0; --n) skip(static_cast<std::size_t>(le(4)));
  const std::size_t own = static_cast<std::size_t>(le(4));
  p.match_phase = at;
  p.pass_count = at + 1;
  skip(own);
  if (!ok || own < 955) return std::nullopt;
  // The toolkit's globals end the program's part: from its end back, the
  // stretch table, the mouse layer, the tick and key hooks, the store's.
  p.tick_hook_saved = at - 812;
  p.key_hook_saved = at - 816;
  p.xms_entry = at - 955;
  p.keys_since = at;
  skip(static_cast<std::size_t>(le(4)) * 9);
  p.tick = at;
  skip(8);
  if (!ok) return std::nullopt;
  return p;
}

}  // namespace state_body
