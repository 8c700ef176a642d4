// The keyboard handler on INT 9 and the key-state table.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc.h"

namespace z20 {

extern std::array<std::uint8_t, 128> _KEY;  // 1 while the key with that make code is held
extern std::uint8_t key;                    // the last byte read from port 60h
extern pc::isr OLD_KEY;

void NEW_KEY();
void SET_KEY();
void RESET_KEY();

}  // namespace z20
