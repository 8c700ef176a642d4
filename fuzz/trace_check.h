// Reading the z20 command's trace strictly, and what is wrong with a run's
// trace. Shared by the match fuzz target and the soak runs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace z20fuzz {

struct TraceFighter {
  long long x, y, pwr, dir, No, Frm, Rcnt, Rpt, uk, ptr;
};

struct TracePass {
  long long pass, tick, esc, Z_on, tone;
  bool match;
  TraceFighter A, B;
};

// One trace line: the exact keys in the exact order, whole numbers, nothing
// before or after. Empty when the line is malformed.
std::optional<TracePass> read_trace_line(std::string_view line);

struct TraceSummary {
  std::string problem;  // empty when every line is sound
  long long lowest_power = 100;
  int match_passes = 0;
};

// Every line read strictly; passes counted from 1, ticks never going back,
// the match loop after the attract loop, and every field in its range:
// powers 0..100, facings, flags and the key entry 0 or 1, actions 0..11,
// frames 0..19, Z_on 3..5.
TraceSummary check_trace(std::string_view trace);

}  // namespace z20fuzz
