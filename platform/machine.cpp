// Power-on, running a program to its end, and the one way to die: exit()
// unwinds to run(), which gives back what the program left installed.
#include <algorithm>

#include "internal.h"

namespace pc {

namespace detail {
Machine m;
}  // namespace detail

using detail::m;

void boot(const Config& config) {
  m.config = config;
  detail::reset_memory();
  detail::reset_bios();
  detail::reset_clock();
  detail::reset_devices();
  detail::reset_xms();
  cpu = REGS{};
}

[[noreturn]] void exit(int status) { throw ProgramExit{status & 0xFF}; }

namespace {

// What a DOS program's end leaves for the next one: no hook of the program's
// stays on a vector, the speaker is quiet, its extended memory is free, and a
// program that died in graphics mode leaves the screen in text mode.
void give_back() {
  for (int n = 0; n < 256; ++n) m.vectors[static_cast<std::size_t>(n)] = detail::default_vector(n);
  nosound();
  m.xms_blocks.clear();
  m.xms_free_kb = m.config.xms_present ? m.config.xms_kb : 0;
  if (m.video.mode != 0x03) {
    REGS r;
    r.ax = 0x0003;
    int86(0x10, r);
  }
}

// The last text printed over the graphics screen (a fatal message is one
// call), without the loading line's progress marks.
std::string last_graphics_message() {
  std::string s = m.graphics_text;
  const auto first = s.find_first_not_of(". \n\r");
  if (first == std::string::npos) return {};
  s.erase(0, first);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s + "\n";
}

}  // namespace

int run(void (*program)()) {
  int status = 0;
  try {
    program();
  } catch (const ProgramExit& e) {
    status = e.status & 0xFF;
    if (m.video.mode == 0x13) detail::terminal_write(last_graphics_message(), true);
  }
  if (Backend* b = backend()) b->program_ended(status);
  give_back();
  return status;
}

}  // namespace pc
