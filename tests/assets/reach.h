// Where an attack lands: the attacker's strike against an opponent standing
// in its idle stance, worked out from the files' numbers alone.
#pragma once

#include <algorithm>
#include <vector>

#include "tests/assets/act_reader.h"

namespace z20_test {

struct Strike {
  int frame = -1;   // the attack frame
  int dx = 0, dy = 0;  // the attacker's movement up to and including the strike's tick
};

// The first attack frame of an action and how far the attacker has moved when
// it strikes (frame 0 does not move; every later frame plays its own ticks).
inline Strike first_strike(const std::vector<ReadFrame>& act) {
  Strike s;
  for (std::size_t f = 0; f < act.size(); ++f) {
    if (f > 0) {
      s.dx += act[f].dx[0];
      s.dy += act[f].dy[0];
    }
    if (act[f].atck == 1) {
      s.frame = static_cast<int>(f);
      return s;
    }
    if (f > 0)
      for (int k = 1; k < act[f].repeat; ++k) {
        s.dx += act[f].dx[static_cast<std::size_t>(k)];
        s.dy += act[f].dy[static_cast<std::size_t>(k)];
      }
  }
  return s;
}

// How far the frames before `frame` move the attacker when they all play
// (the first does not move): the follow-up begins where the jab's frame 4
// leaves it.
inline int moved_before(const std::vector<ReadFrame>& act, std::size_t frame) {
  int dx = 0;
  for (std::size_t f = 1; f < frame && f < act.size(); ++f)
    for (int k = 0; k < std::max(1, act[f].repeat); ++k) dx += act[f].dx[static_cast<std::size_t>(k)];
  return dx;
}

// Whether the attacker at x (y 90) striking with `act` hits a defender at
// defender_x (y 90) showing `stance`: its attack point strictly inside a box.
inline bool lands(const std::vector<ReadFrame>& act, int x, const ReadFrame& stance, int defender_x) {
  const Strike s = first_strike(act);
  if (s.frame < 0) return false;
  const ReadFrame& f = act[static_cast<std::size_t>(s.frame)];
  const int px = x + s.dx + f.xa, py = 90 + s.dy + f.ya;
  for (const auto& b : {stance.body, stance.legs})
    if (px > defender_x + b[0] && px < defender_x + b[2] && py > 90 + b[1] && py < 90 + b[3]) return true;
  return false;
}

}  // namespace z20_test
