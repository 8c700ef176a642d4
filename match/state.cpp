// The match module's own globals, and putting the whole program back to its
// state at program start between two runs on the same machine.
#include "fighters/act.h"
#include "match/z20.h"
#include "toolkit/daru20.h"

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
