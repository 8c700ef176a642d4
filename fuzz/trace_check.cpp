/*
 * Parses a trace by hand with a cursor: each small reader takes `at`, moves it past what it
 * matched and returns false at the first mismatch, so a line's grammar is one chain of && calls.
 * read_trace_line judges only the form of a line; check_trace cuts the text at line feeds and
 * judges the values, alone and against the pass before. The first problem ends the check, and the
 * counts gathered until then stay in the summary.
 */
#include "fuzz/trace_check.h"

#include <algorithm>

namespace z20fuzz {

namespace {

// A mismatch leaves `at` where it was, so read_trace_line can try one loop name and then the other
// from the same place. substr shortens at the end of the line, so a line cut short compares
// unequal.
bool literal(std::string_view line, std::size_t& at, std::string_view text) {
  if (line.substr(at, text.size()) != text) return false;
  at += text.size();
  return true;
}

// Reads `"key":` then a whole number, moving `at` past both.
bool number(std::string_view line, std::size_t& at, std::string_view key, long long& value) {
  if (!(literal(line, at, "\"") && literal(line, at, key) && literal(line, at, "\":"))) return false;
  const bool negative = at < line.size() && line[at] == '-';
  if (negative) ++at;
  const std::size_t first = at;
  // At most 12 digits are taken, so v cannot overflow; a thirteenth is left for the next literal
  // to refuse.
  long long v = 0;
  while (at < line.size() && line[at] >= '0' && line[at] <= '9' && at - first < 12) v = v * 10 + (line[at++] - '0');
  // No digit at all is refused, and so is a leading zero: 007 fails, 0 passes.
  if (at == first || (line[first] == '0' && at - first > 1)) return false;
  value = negative ? -v : v;
  return true;
}

bool fighter(std::string_view line, std::size_t& at, std::string_view name, TraceFighter& f) {
  return literal(line, at, "\"") && literal(line, at, name) && literal(line, at, "\":{") &&
         number(line, at, "x", f.x) && literal(line, at, ",") && number(line, at, "y", f.y) &&
         literal(line, at, ",") && number(line, at, "pwr", f.pwr) && literal(line, at, ",") &&
         number(line, at, "dir", f.dir) && literal(line, at, ",") && number(line, at, "No", f.No) &&
         literal(line, at, ",") && number(line, at, "Frm", f.Frm) && literal(line, at, ",") &&
         number(line, at, "Rcnt", f.Rcnt) && literal(line, at, ",") && number(line, at, "Rpt", f.Rpt) &&
         literal(line, at, ",") && number(line, at, "uk", f.uk) && literal(line, at, ",") &&
         number(line, at, "ptr", f.ptr) && literal(line, at, "}");
}

bool within(long long v, long long lo, long long hi) { return v >= lo && v <= hi; }

bool sound(const TraceFighter& f) {
  return within(f.x, -32768, 32767) && within(f.y, -32768, 32767) && within(f.pwr, 0, 100) && within(f.dir, 0, 1) &&
         within(f.No, 0, 11) && within(f.Frm, 0, 19) && within(f.Rcnt, 0, 255) && within(f.Rpt, 0, 255) &&
         within(f.uk, 0, 1) && within(f.ptr, 0, 4294967295ll);
}

}  // namespace

std::optional<TracePass> read_trace_line(std::string_view line) {
  TracePass p{};
  std::size_t at = 0;
  if (!(literal(line, at, "{") && number(line, at, "pass", p.pass) && literal(line, at, ",\"loop\":\"")))
    return std::nullopt;
  if (literal(line, at, "match\""))
    p.match = true;
  else if (!literal(line, at, "attract\""))
    return std::nullopt;
  // The last test refuses anything after the closing brace, a carriage return included.
  if (!(literal(line, at, ",") && number(line, at, "tick", p.tick) && literal(line, at, ",") &&
        number(line, at, "esc", p.esc) && literal(line, at, ",") && number(line, at, "Z_on", p.Z_on) &&
        literal(line, at, ",") && number(line, at, "tone", p.tone) && literal(line, at, ",") &&
        fighter(line, at, "A", p.A) && literal(line, at, ",") && fighter(line, at, "B", p.B) &&
        literal(line, at, "}") && at == line.size()))
    return std::nullopt;
  return p;
}

TraceSummary check_trace(std::string_view trace) {
  TraceSummary s;
  long long expect_pass = 1, last_tick = 0;
  bool in_match = false;
  // An empty trace never enters the loop and gives no problem, no match passes and the starting
  // power of 100.
  for (std::size_t at = 0; at < trace.size();) {
    std::size_t end = trace.find('\n', at);
    if (end == std::string_view::npos) {
      s.problem = "a trace line without its line feed: " + std::string(trace.substr(at));
      return s;
    }
    const std::string_view line = trace.substr(at, end - at);
    at = end + 1;
    const std::optional<TracePass> p = read_trace_line(line);
    if (!p) {
      s.problem = "malformed trace line: " + std::string(line);
      return s;
    }
    // Passes 1, 2, 4 stop at the third line. Equal ticks on neighbouring passes are accepted.
    if (p->pass != expect_pass || p->tick < last_tick || (in_match && !p->match) || !within(p->esc, 0, 1) ||
        !within(p->Z_on, 3, 5) || p->tone < 0 || !sound(p->A) || !sound(p->B)) {
      s.problem = "pass out of bounds: " + std::string(line);
      return s;
    }
    ++expect_pass;
    last_tick = p->tick;
    in_match = p->match;
    s.match_passes += p->match;
    // The minimum starts at 100, the highest power `sound` lets through, so it hides no reading.
    s.lowest_power = std::min({s.lowest_power, p->A.pwr, p->B.pwr});
  }
  return s;
}

}  // namespace z20fuzz
