/*
 * Converts key schedules between text and ticks with bytes. Parsing cuts the text into lines,
 * drops comments, splits the rest into words and checks tick order against the last accepted line;
 * the first bad line ends it with an error. Formatting goes the other way and writes text that the
 * parser accepts, as long as the events come in tick order from 1 up.
 */
#include "hosts/common/keys.h"

#include "hosts/common/numbers.h"

namespace hosts {

namespace {

// Newline is not here because lines are cut before words are split; '\r' is, so CRLF files read
// the same.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_space(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !is_space(line[i])) ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// Caps a quoted word at 24 characters so that a bad file cannot flood the error line.
std::string shown(std::string_view word) {
  constexpr std::size_t longest = 24;
  return word.size() > longest ? std::string(word.substr(0, longest)) + "..." : std::string(word);
}

}  // namespace

ParsedKeys parse_keys(std::string_view text, std::string_view file) {
  ParsedKeys result;
  std::uint64_t last_tick = 1;
  std::size_t number = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    ++number;
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    // Steps past the newline; after a last line without one this is beyond the size and ends the
    // loop.
    at = end + 1;
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);

    // Drops the lines parsed so far, so an error never comes with half a schedule.
    const auto fail = [&](const std::string& what) {
      result.lines.clear();
      result.error = std::string(file) + ":" + std::to_string(number) + ": " + what;
      return result;
    };

    const std::vector<std::string_view> w = words(line);
    if (w.empty()) continue;
    const auto tick = parse_decimal(w[0], 1, key_tick_max);
    if (!tick) return fail("'" + shown(w[0]) + "' is not a tick (a decimal number, 1 or more)");
    if (*tick < last_tick)
      return fail("tick " + std::to_string(*tick) + " is earlier than tick " + std::to_string(last_tick) +
                  " above it (ticks never decrease)");
    if (w.size() == 1) return fail("tick " + std::to_string(*tick) + " has no key bytes");
    KeyLine kl{*tick, {}};
    for (std::size_t i = 1; i < w.size(); ++i) {
      // A wrong length gives -1 as a bad digit does, so one test refuses both; "39" gives 3 * 16 +
      // 9 = 57.
      const int hi = w[i].size() == 2 ? hex_digit(w[i][0]) : -1;
      const int lo = w[i].size() == 2 ? hex_digit(w[i][1]) : -1;
      if (hi < 0 || lo < 0) return fail("'" + shown(w[i]) + "' is not a key byte (two hex digits)");
      kl.bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    last_tick = *tick;
    result.lines.push_back(std::move(kl));
  }
  return result;
}

std::string format_keys(std::span<const KeyEvent> events) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out = "# z20 key record: TICK BYTE...\n";
  // The inner loop moves i on. Only neighbours with the same tick share a line, so events out of
  // order would repeat or lower a tick.
  for (std::size_t i = 0; i < events.size();) {
    const std::uint64_t tick = events[i].tick;
    out += std::to_string(tick);
    for (; i < events.size() && events[i].tick == tick; ++i) {
      out += ' ';
      out += hex[events[i].byte >> 4];
      out += hex[events[i].byte & 15];
    }
    out += '\n';
  }
  return out;
}

}  // namespace hosts
