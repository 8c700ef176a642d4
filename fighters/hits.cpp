// Hit detection: the attacker's attack point against the defender's two body
// boxes; the tone. (The mouse rectangle test Ms_in is in mouse_box.cpp.)
#include "fighters/fighter.h"
#include "platform/pc.h"

namespace z20 {

namespace {

const Atack& frame_entry(const player_type& r) { return r.atk[r.No][r.Frm]; }

// Body-box bytes are signed offsets from the defender's position.
std::int16_t edge(std::int16_t at, std::uint8_t offset) {
  return static_cast<std::int16_t>(at + static_cast<std::int8_t>(offset));
}

// 1 when the attacker's point (unsigned offsets from its position) lies
// strictly inside the rectangle; a point on an edge is outside.
std::int8_t point_inside(const Fighter& attacker, std::int16_t x1, std::int16_t y1, std::int16_t x2,
                         std::int16_t y2) {
  const Atack& e = frame_entry(attacker.current());
  const auto px = static_cast<std::int16_t>(attacker.x + e.xa);
  const auto py = static_cast<std::int16_t>(attacker.y + e.ya);
  return px > x1 && px < x2 && py > y1 && py < y2 ? 1 : 0;
}

// An attack frame strikes only in the tick that applies its pair 0, when the
// attacker's lowered counter reads 0.
void test_hit(const Fighter& defender, const Fighter& attacker) {
  const player_type& a = attacker.current();
  if (frame_entry(a).atck != 1 || a.Rcnt != 0) return;
  player_type& d = defender.current();
  const Atack& F = frame_entry(d);
  const std::int16_t x = defender.x, y = defender.y;
  if (point_inside(attacker, edge(x, F.x1), edge(y, F.y1), edge(x, F.x2), edge(y, F.y2)) != 0) d.uk = 1;
  if (point_inside(attacker, edge(x, F.x5), edge(y, F.y5), edge(x, F.x6), edge(y, F.y6)) != 0) d.uk = 1;
}

}  // namespace

void stateA() { test_hit(fighter_A(), fighter_B()); }
void stateB() { test_hit(fighter_B(), fighter_A()); }

std::int8_t As_in(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
  return point_inside(fighter_B(), x1, y1, x2, y2);
}
std::int8_t Bs_in(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
  return point_inside(fighter_A(), x1, y1, x2, y2);
}

void beep() {
  pc::sound(1000);
  pc::delay(100);
  pc::nosound();
}

}  // namespace z20
