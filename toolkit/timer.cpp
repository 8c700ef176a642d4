// The tick handler raises Timer_OK on every tick of the system timer;
// Dly_time waits for it and lowers it, so each pass of a loop takes a tick.
#include "toolkit/timer.h"

namespace z20 {

std::uint8_t Timer_OK = 0;
std::uint8_t Timer_cnt = 0;
pc::isr OLD_TIMER = nullptr;

void NEW_TIMER() {
  const pc::REGS saved = pc::cpu;
  pc::disable();
  ++Timer_cnt;
  if (Timer_cnt > 0) {
    Timer_OK = 1;
    Timer_cnt = 0;
  }
  pc::enable();
  pc::call_isr(OLD_TIMER);
  pc::cpu = saved;
}

void SET_TIME() {
  OLD_TIMER = pc::getvect(0x1C);
  pc::setvect(0x1C, NEW_TIMER);
}

void RESET_TIME() { pc::setvect(0x1C, OLD_TIMER); }

// The wait halts the processor until the next interrupt instead of spinning
// on the flag; the flag is tested again after every interrupt.
void Dly_time() {
  while (Timer_OK != 1) pc::halt();
  Timer_OK = 0;
}

}  // namespace z20
