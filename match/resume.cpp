// The program as the machine runs and saves it: where a loaded state goes
// on, the match module's globals in the state, and the routines that the
// program may have on a vector.
#include "fighters/act.h"
#include "match/z20.h"
#include "toolkit/daru20.h"

namespace z20 {

namespace {

void save_game(pc::StateWriter& w) {
  w.u8(Z_on);
  w.u64(pass_count);
  save_fighters(w);
  save_toolkit(w);
}

void load_game(pc::StateReader& r) {
  const std::uint8_t z = r.peek_u8();
  if (z < Z_on_min || z > Z_on_max) r.fail("match phase");
  if (r.applying() && r.ok()) Z_on = z;
  r.u64(pass_count);
  load_fighters(r);
  load_toolkit(r);
}

constexpr std::array<pc::isr, 3> routines{NEW_KEY, NEW_TIMER, null_func};
constexpr std::array<pc::Hook, 2> hooks{{{0x09, NEW_KEY}, {0x1C, NEW_TIMER}}};

}  // namespace

// Each place goes on exactly as the code after its mark does.
void resume(std::uint8_t point) {
  switch (static_cast<Point>(point)) {
    case Point::loaded:
      loaded_pause();
      start_key();
      return play();
    case Point::attract:
      attract_pass_end();
      if (_KEY[space_key] == 0) start_key();
      return play();
    case Point::match:
      match_pass_end();
      break;
    case Point::knock_out:
      after_tick_wait();
      break;
    case Point::ending:
      return ending();
  }
  if (_KEY[esc_key] == 0) play();
  else ending();
}

const pc::Program& program() {
  static const pc::Program p{
      .main = main,
      .resume = resume,
      .points = point_count,
      .save = save_game,
      .load = load_game,
      .routines = routines,
      .hooks = hooks,
  };
  return p;
}

}  // namespace z20
