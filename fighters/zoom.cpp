// The enlarged sprite: a sprite record drawn with some columns and rows
// repeated as the stretch table marks them, with fighter A's first box
// carried along into A_uh.
#include "fighters/act.h"
#include "toolkit/capture.h"
#include "toolkit/graphics.h"

namespace z20 {

Atack A_uh{};
Atack B_uh{};

namespace {

constexpr std::size_t sprite_head_bytes = 10;
constexpr int raise_rows_per_step = 15;
constexpr int nearest_depth = 5;

// Whether output column or row k repeats its source. Only the stretch rows
// 2..4 repeat: row 1 would repeat for ever and there are no rows past 4, so
// those draw the sprite at its size, as row 0 does. Past the table's last
// entry nothing repeats.
bool repeats(std::uint8_t z_int, int k) {
  if (z_int < 2 || z_int >= Z_int.size()) return false;
  if (k < 0 || static_cast<std::size_t>(k) >= Z_int[z_int].size()) return false;
  return Z_int[z_int][static_cast<std::size_t>(k)] == 1;
}

void copy_current_box_of_A() {
  if (A_dir >= A.size()) return;
  const player_type& a = A[A_dir];
  if (a.No >= a.atk.size() || a.Frm >= a.atk[a.No].size()) return;
  A_uh = a.atk[a.No][a.Frm];
}

}  // namespace

// The drawing is raised by (5 - z_int) * 15 rows. A pixel that lands off the
// screen is dropped.
void Z_img(std::int16_t x, std::int16_t y, std::span<const std::uint8_t> IMG, std::uint8_t z_int) {
  if (IMG.size() < 2) return;
  const std::uint16_t xs = IMG[0];
  const std::uint16_t ys = IMG[1];
  const int top = y - (nearest_depth - int{z_int}) * raise_rows_per_step;
  copy_current_box_of_A();

  int yc = 0;
  for (std::uint16_t i = 0; i < ys; ++i, ++yc) {
    int xc = 0;
    for (std::uint16_t j = 0; j < xs; ++j, ++xc) {
      const std::size_t at = sprite_head_bytes + std::size_t{i} * xs + j;
      const std::uint8_t p = at < IMG.size() ? IMG[at] : 0;
      const int col = x + xc;
      const int row = top + yc;
      if (p != 0 && col >= 0 && col < screen_w && row >= 0 && row < screen_h)
        ScrBuf[static_cast<std::size_t>(row) * screen_w + static_cast<std::size_t>(col)] = p;
      if (repeats(z_int, xc)) {
        --j;  // column 0 repeated reads as 65535 here, so no edge moves for it
        if (A_uh.x1 > j) ++A_uh.x1;
        if (A_uh.x2 > j) ++A_uh.x2;
      }
    }
    if (repeats(z_int, yc)) {
      --i;
      if (A_uh.y1 >= i) ++A_uh.y1;
      if (A_uh.y2 >= i) ++A_uh.y2;
    }
  }
}

}  // namespace z20
