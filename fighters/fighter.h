// What one fighter's twin routines work on: its records and facing, its
// position and power, the opponent's x, its action buffer and its hold key.
// Fighter A and fighter B differ in nothing else.
#pragma once

#include <array>
#include <cstdint>

#include "fighters/act.h"
#include "toolkit/graphics.h"

namespace z20 {

struct Fighter {
  std::array<player_type, 2>& records;  // indexed by facing
  std::uint8_t& dir;                    // the facing, the index of the record in use
  std::int16_t& x;
  std::int16_t& y;
  const std::int16_t& other_x;          // the opponent's x, which settles the facing
  std::uint8_t& pwr;
  Picture& buffer;                      // the action buffer
  std::uint8_t hold_key;                // the scan code whose key starts action 4

  player_type& current() const { return records[dir]; }
};

constexpr std::uint8_t hold_key_A = 0x20;  // D
constexpr std::uint8_t hold_key_B = 0x4C;  // keypad 5

inline Fighter fighter_A() { return {A, A_dir, A_x, A_y, B_x, A_pwr, Buf2nd, hold_key_A}; }
inline Fighter fighter_B() { return {B, B_dir, B_x, B_y, A_x, B_pwr, Buf3rd, hold_key_B}; }

// The loader, the action start and the frame advance, for either fighter.
void load_act(const Fighter& f, const char* f_act, std::int16_t No, std::uint8_t dir);
void start_action(const Fighter& f, std::int16_t No);
std::int16_t next_frame(const Fighter& f, std::int16_t _val, std::int16_t _max);

}  // namespace z20
