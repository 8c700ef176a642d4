// Trace lines: one JSON object per pass of the attract and match loops, taken
// when the pass calls Dly_time.
#pragma once

#include <cstdint>
#include <string>

#include "match/z20.h"

namespace hosts {

struct FighterState {
  std::int16_t x = 0, y = 0;
  std::uint8_t pwr = 0, dir = 0;
  std::uint8_t No = 0, Frm = 0, Rcnt = 0, Rpt = 0, uk = 0;
  std::uint32_t ptr = 0;
};

struct PassState {
  std::uint64_t pass = 0;  // global pass number, from 1
  z20::Loop loop = z20::Loop::attract;
  std::uint64_t tick = 0;  // ticks delivered so far
  std::uint8_t esc = 0;    // the Esc entry of the key-state table
  std::uint8_t Z_on = 0;
  unsigned tone = 0;       // Hz, 0 when the speaker is off
  FighterState A, B;
};

// The game's state as it stands now.
PassState snapshot(std::uint64_t pass, z20::Loop loop);

// {"pass":N,"loop":"attract","tick":T,"esc":E,"Z_on":Z,"tone":HZ,"A":{...},"B":{...}}
std::string trace_line(const PassState& s);

}  // namespace hosts
