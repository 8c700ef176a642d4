// Registers, interrupt vectors, ports and far code addresses.
#include "platform/internal.h"

namespace pc {

REGS cpu;

namespace detail {

void hardware_interrupt(int n) {
  // The handler works in the same global registers, so the interrupted code gets its own back;
  // int86 instead hands the changes to its caller.
  const REGS saved = cpu;
  m.vectors[static_cast<std::size_t>(n & 0xFF)]();
  cpu = saved;
}

}  // namespace detail

using detail::m;

isr getvect(int n) { return m.vectors[static_cast<std::size_t>(n & 0xFF)]; }

void setvect(int n, isr routine) {
  // Null puts the default routine back, so the entry stays callable without a check.
  m.vectors[static_cast<std::size_t>(n & 0xFF)] = routine ? routine : detail::default_vector(n);
}

void int86(int n, REGS& r) {
  cpu = r;
  m.vectors[static_cast<std::size_t>(n & 0xFF)]();
  r = cpu;
}

void call_isr(isr routine) {
  if (routine) routine();
}

void disable() { m.interrupts_enabled = false; }
void enable() { m.interrupts_enabled = true; }

std::uint8_t inportb(std::uint16_t port) {
  if (port == 0x60) return m.port60;
  return 0xFF;  // nothing else answers
}

isr far_routine(std::uint16_t seg, std::uint16_t off) {
  // One address resolves, and only with XMS configured; any other gives null, which call_isr
  // ignores.
  if (m.config.xms_present && seg == detail::xms_entry_segment && off == detail::xms_entry_offset)
    return detail::xms_entry;
  return nullptr;
}

}  // namespace pc
