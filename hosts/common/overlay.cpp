/*
 * Builds the overlay from the game's current globals: for each fighter, the facing picks the
 * record, and its action and frame pick the attack entry. The shapes are gathered locally and set
 * in one call at the end.
 */
#include "hosts/common/overlay.h"

#include <array>
#include <cstdint>

#include "fighters/act.h"
#include "match/z20.h"
#include "platform/machine.h"

namespace hosts {

// With the hit tests' own arithmetic: signed box offsets, unsigned point
// offsets, 16 bits.
void overlay_from_fighters() {
  pc::Overlay shapes;
  shapes.panel = pc::overlay().panel;  // the host's, kept
  const auto side = [&shapes](int i, std::uint8_t dir, const std::array<z20::player_type, 2>& records,
                              std::int16_t x, std::int16_t y) {
    // An index out of range here or below leaves this fighter's shapes at their defaults and the
    // other's untouched.
    if (dir > 1) return;
    const z20::player_type& r = records[dir];
    if (r.No >= z20::max_actions || r.Frm >= z20::max_frames) return;
    const z20::Atack& e = r.atk[r.No][r.Frm];
    // The offset byte is read as signed: at 100, an offset of F6h is -10 and gives 90.
    const auto edge = [](std::int16_t at, std::uint8_t offset) {
      return static_cast<int>(static_cast<std::int16_t>(at + static_cast<std::int8_t>(offset)));
    };
    shapes.boxes[i][0] = {edge(x, e.x1), edge(y, e.y1), edge(x, e.x2), edge(y, e.y2)};
    shapes.boxes[i][1] = {edge(x, e.x5), edge(y, e.y5), edge(x, e.x6), edge(y, e.y6)};
    if (e.atck == 1 && r.Rcnt == 0) {
      shapes.points[i] = {true, static_cast<std::int16_t>(x + e.xa), static_cast<std::int16_t>(y + e.ya)};
    }
  };
  side(0, z20::A_dir, z20::A, z20::A_x, z20::A_y);
  side(1, z20::B_dir, z20::B, z20::B_x, z20::B_y);
  pc::set_overlay(shapes);
}

}  // namespace hosts
