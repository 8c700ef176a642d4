// The tick handler on INT 1Ch and the frame pacing.
#pragma once

#include <cstdint>

#include "platform/pc.h"

namespace z20 {

extern std::uint8_t Timer_OK;   // 1 once a tick has come since Dly_time last lowered it
extern std::uint8_t Timer_cnt;  // the handler's own counter, 0 outside it
extern pc::isr OLD_TIMER;

void NEW_TIMER();
void SET_TIME();
void RESET_TIME();
void Dly_time();

}  // namespace z20
