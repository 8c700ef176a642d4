// The keyboard handler: every byte the keyboard sends sets or clears the entry
// of its key in _KEY; the BIOS buffer is emptied on each interrupt, then the
// byte goes on to the routine installed before.
#include "toolkit/keyboard.h"

namespace z20 {

std::array<std::uint8_t, 128> _KEY{};
std::uint8_t key = 0;
pc::isr OLD_KEY = nullptr;

namespace {
constexpr std::uint16_t bios_data = 0x0040;
constexpr std::uint16_t buffer_head = 0x001A;
constexpr std::uint16_t buffer_tail = 0x001C;
}  // namespace

void NEW_KEY() {
  const pc::REGS saved = pc::cpu;
  pc::disable();
  pc::poke(bios_data, buffer_tail, pc::peek(bios_data, buffer_head));
  key = pc::inportb(0x60);
  if (key < 0x80) {
    _KEY[key] = 1;
  } else {
    _KEY[key - 0x80] = 0;
  }
  pc::enable();
  pc::call_isr(OLD_KEY);
  pc::cpu = saved;
}

void SET_KEY() {
  OLD_KEY = pc::getvect(9);
  pc::setvect(9, NEW_KEY);
}

void RESET_KEY() { pc::setvect(9, OLD_KEY); }

}  // namespace z20
