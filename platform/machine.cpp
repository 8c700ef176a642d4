// Power-on, and what a program's end gives back.
#include "platform/internal.h"

namespace pc {

namespace detail {
Machine m;

// What a DOS program's end leaves for the next one: no hook of the program's
// stays on a vector, the speaker is quiet, its extended memory is free, and a
// program that died in graphics mode leaves the screen in text mode.
void give_back() {
  for (int n = 0; n < 256; ++n) m.vectors[static_cast<std::size_t>(n)] = default_vector(n);
  nosound();
  m.xms_blocks.clear();
  m.xms_free_kb = m.config.xms_present ? m.config.xms_kb : 0;
  if (m.video.mode != 0x03) {
    REGS r;
    r.ax = 0x0003;
    int86(0x10, r);
  }
}

}  // namespace detail

using detail::m;

void boot(const Config& config) {
  m.config = config;
  detail::reset_memory();
  detail::reset_bios();
  detail::reset_clock();
  detail::reset_devices();
  detail::reset_xms();
  m.graphics_text.clear();
  m.opened.clear();
  cpu = REGS{};
}

[[noreturn]] void exit(int status) { throw ProgramExit{status & 0xFF}; }

}  // namespace pc
