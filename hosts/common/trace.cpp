/*
 * Copies the state of one pass out of the game's globals and writes such a copy as one line of
 * JSON. The two steps are separate, so a snapshot can be kept or compared without being formatted,
 * and formatting reads only the snapshot.
 */
#include "hosts/common/trace.h"

#include "fighters/act.h"
#include "platform/machine.h"
#include "toolkit/daru20.h"

namespace hosts {

namespace {

FighterState fighter(const z20::player_type& r, std::int16_t x, std::int16_t y, std::uint8_t pwr,
                     std::uint8_t dir) {
  return {x, y, pwr, dir, r.No, r.Frm, r.Rcnt, r.Rpt, r.uk, r.ptr};
}

// Names go in unescaped, so they must need no JSON escaping. std::to_string promotes byte fields
// to int, so they print as numbers and not as characters.
void put_fighter(std::string& out, const char* name, const FighterState& f) {
  out += "\"";
  out += name;
  out += "\":{\"x\":" + std::to_string(f.x) + ",\"y\":" + std::to_string(f.y) +
         ",\"pwr\":" + std::to_string(f.pwr) + ",\"dir\":" + std::to_string(f.dir) +
         ",\"No\":" + std::to_string(f.No) + ",\"Frm\":" + std::to_string(f.Frm) +
         ",\"Rcnt\":" + std::to_string(f.Rcnt) + ",\"Rpt\":" + std::to_string(f.Rpt) +
         ",\"uk\":" + std::to_string(f.uk) + ",\"ptr\":" + std::to_string(f.ptr) + "}";
}

}  // namespace

PassState snapshot(std::uint64_t pass, z20::Loop loop) {
  using namespace z20;
  PassState s;
  s.pass = pass;
  s.loop = loop;
  s.tick = pc::ticks();
  s.esc = _KEY[1];
  s.Z_on = Z_on;
  s.tone = pc::speaker_hz();
  // The mask keeps the index within the two records; dir itself is stored unmasked, so an odd
  // value still shows in the trace.
  s.A = fighter(A[A_dir & 1], A_x, A_y, A_pwr, A_dir);
  s.B = fighter(B[B_dir & 1], B_x, B_y, B_pwr, B_dir);
  return s;
}

// The line has no newline at its end; the caller adds one if it needs it.
std::string trace_line(const PassState& s) {
  std::string out = "{\"pass\":" + std::to_string(s.pass) + ",\"loop\":\"" +
                    (s.loop == z20::Loop::attract ? "attract" : "match") + "\",\"tick\":" +
                    std::to_string(s.tick) + ",\"esc\":" + std::to_string(s.esc) +
                    ",\"Z_on\":" + std::to_string(s.Z_on) + ",\"tone\":" + std::to_string(s.tone) + ",";
  put_fighter(out, "A", s.A);
  out += ",";
  put_fighter(out, "B", s.B);
  out += "}";
  return out;
}

}  // namespace hosts
