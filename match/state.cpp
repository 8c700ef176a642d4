// The match module's own globals, and putting the whole program back to its
// state at program start between two runs on the same machine.
#include "daru20.h"
#include "act.h"
#include "z20.h"

namespace z20 {

std::uint8_t Z_on = Z_on_initial;

void (*pass_probe)(Loop loop) = nullptr;

std::uint64_t pass_count = 0;

void reset_game() {
  Z_on = Z_on_initial;
  pass_count = 0;
  reset_fighters();
  reset_toolkit();
}

}  // namespace z20
