// Action control: starting an action, and the frame advance with what follows
// the end of an action.
#include "fighters/fighter.h"
#include "platform/pc.h"
#include "toolkit/keyboard.h"
#include "toolkit/xms.h"

namespace z20 {

namespace {

constexpr std::int16_t facing_band_px = 10;
constexpr std::int16_t standing_y = 90;
constexpr std::uint8_t esc_entry = 1;

enum Action : std::int16_t { idle = 0, hold = 4, hold_released = 8, hold_kept = 9, knock_down = 11 };

}  // namespace

// Settles the facing (kept within 10 pixels of the opponent, both ends
// included), resets that record to frame 0 of the action and brings the
// action's frame data into the fighter's buffer. The counter, repeat count,
// hit flag and sprite of the record stay as they were.
void start_action(const Fighter& f, std::int16_t No) {
  if (f.x > static_cast<std::int16_t>(f.other_x + facing_band_px))
    f.dir = 1;
  else if (f.x < static_cast<std::int16_t>(f.other_x - facing_band_px))
    f.dir = 0;
  player_type& r = f.current();
  r.ptr = 0;
  r.Frm = 0;
  r.No = static_cast<std::uint8_t>(No);
  const index_type& where = r.idx[static_cast<std::size_t>(No)];
  xms_move(where.siz, static_cast<std::int16_t>(XMS_xp), where.lct, 0,
           pc::far_ptr(f.buffer.data(), f.buffer.size()));
}

// The index of the frame after _val; at the end of the action, what follows
// it is started (or the match ended after a knock-out) and 0 is returned.
std::int16_t next_frame(const Fighter& f, std::int16_t _val, std::int16_t _max) {
  const auto n = static_cast<std::int16_t>(_val + 1);
  if (n < _max) return n;
  const std::uint8_t N = f.current().No;
  if (N == hold || N == hold_kept) {
    start_action(f, _KEY[f.hold_key] == 1 ? hold_kept : hold_released);
  } else if (f.pwr == 0 && N == knock_down) {
    _KEY[esc_entry] = 1;
  } else {
    start_action(f, f.pwr == 0 ? knock_down : idle);
    f.y = standing_y;
  }
  return 0;
}

void set_A(std::int16_t No) { start_action(fighter_A(), No); }
void set_B(std::int16_t No) { start_action(fighter_B(), No); }
std::int16_t Pp_A(std::int16_t _val, std::int16_t _max) { return next_frame(fighter_A(), _val, _max); }
std::int16_t Pp_B(std::int16_t _val, std::int16_t _max) { return next_frame(fighter_B(), _val, _max); }

}  // namespace z20
