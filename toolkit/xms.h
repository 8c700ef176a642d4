// The extended-memory store: the XMS driver wrapped in five routines, and the
// game's block (picture slots from byte 0, the action area from 400000).
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc.h"

namespace z20 {

constexpr std::uint32_t picture_slot_bytes = 64000;
constexpr std::uint32_t action_area_offset = 400000;

extern pc::isr xms_function;     // the driver's entry; null_func until xms_init
extern std::uint16_t XMS_xp;     // the game's block
extern std::uint32_t xms_ptr;    // next free byte of the action area
extern std::uint16_t xms_error;  // the driver's code after a failed free or move

// The move record handed to the driver (16 bytes, little-endian).
struct XMSMOVE {
  std::uint32_t length;
  std::uint16_t sourcehandle;
  std::uint32_t sourceoffset;
  std::uint16_t desthandle;
  std::uint32_t destoffset;
};
constexpr std::size_t xmsmove_bytes = 16;
std::array<std::uint8_t, xmsmove_bytes> encode_move(const XMSMOVE& move);

std::int16_t xms_init();
std::uint16_t xms_alloc_ext(std::uint16_t size);
std::int16_t xms_free_ext(std::int16_t handle);
std::int16_t xms_move_ext(pc::far_t ExtMove);
std::int16_t xms_move(std::int32_t length, std::int16_t srch, std::uint32_t srcoff, std::int16_t desth,
                      std::uint32_t destoff);
void game_xms(std::int16_t m_size);

}  // namespace z20
