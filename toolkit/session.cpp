// Bringing the machine into the game's state, in this order: the stretch
// table, the store, graphics mode, the keyboard hook, the tick hook; and
// giving it back in reverse.
#include "toolkit/session.h"

#include "toolkit/daru20.h"

namespace z20 {

void into_game(std::int16_t mem_size) {
  init_Z();
  game_xms(mem_size);
  xms_ptr = action_area_offset;
  init_256();
  SET_KEY();
  SET_TIME();
}

void quit_game() {
  RESET_TIME();
  RESET_KEY();
  close_256();
  xms_free_ext(static_cast<std::int16_t>(XMS_xp));
}

void reset_toolkit() {
  ScrBuf.fill(0);
  Buf2nd.fill(0);
  Buf3rd.fill(0);
  Scr = pc::video_memory();
  PCX = PCX_File{};
  p256 = ExtendPalette{};
  xms_function = null_func;
  XMS_xp = 0;
  xms_ptr = 0;
  xms_error = 0;
  _KEY.fill(0);
  key = 0;
  OLD_KEY = nullptr;
  Timer_OK = 0;
  Timer_cnt = 0;
  OLD_TIMER = nullptr;
  M_B = M_X = M_Y = 0;
  M_img.fill(0);
  for (auto& row : Z_int) row.fill(0);
}

}  // namespace z20
