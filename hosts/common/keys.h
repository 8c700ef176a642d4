// Key schedules: the text format that --keys reads and --record writes.
//
//   # a comment, from # to the end of the line
//   TICK BYTE [BYTE ...]
//
// TICK is decimal, 1 for the first tick of the timer; each BYTE is two hex
// digits of scan code set 1 as the keyboard sends it (39 Space down, b9 Space
// up, e0 48 grey Up down). Ticks never decrease from line to line; lines that
// share a tick deliver their bytes in file order.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hosts {

struct KeyLine {
  std::uint64_t tick = 0;
  std::vector<std::uint8_t> bytes;
  bool operator==(const KeyLine&) const = default;
};

struct ParsedKeys {
  std::vector<KeyLine> lines;
  std::string error;  // empty on success: "FILE:LINE: what is wrong"
};

constexpr std::uint64_t key_tick_max = 1'000'000'000'000ull;

// Parses a whole schedule; `file` only names the source in the error.
ParsedKeys parse_keys(std::string_view text, std::string_view file);

// One key byte as it reached the keyboard interrupt.
struct KeyEvent {
  std::uint64_t tick = 0;
  std::uint8_t byte = 0;
};

// The events in the schedule format, one line per tick that has bytes.
std::string format_keys(std::span<const KeyEvent> events);

}  // namespace hosts
