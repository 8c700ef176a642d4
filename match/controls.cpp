// The players' controls: fighter A on the letter block, fighter B on the
// numeric keypad. Both key routines are one operation over a key map.
#include <array>
#include <utility>

#include "fighters/act.h"
#include "match/z20.h"
#include "toolkit/daru20.h"

namespace z20 {

namespace {

constexpr std::int16_t walk_step = 10;
constexpr std::int16_t x_min = 0, x_max = 270;
constexpr std::uint8_t chain_from = 1, chain_frame = 4;
constexpr std::int16_t chain_to = 3;
constexpr std::uint8_t idle = 0;
constexpr std::uint8_t Z_up_key = 0x02, Z_down_key = 0x03;  // keys 1 and 2

struct KeyMap {
  // Scan code and action, in the order the keys are tested: the first held
  // key that finds the fighter idle wins the pass.
  std::array<std::pair<std::uint8_t, std::int16_t>, 6> actions;
  std::uint8_t walk_left, walk_right;
  std::uint8_t chain;  // the action-1 key, held into frame 4 of action 1
};

constexpr KeyMap A_keys{{{{0x13, 2}, {0x21, 1}, {0x12, 7}, {0x20, 4}, {0x2E, 6}, {0x1F, 5}}}, 0x2D, 0x2F, 0x21};
constexpr KeyMap B_keys{{{{0x47, 2}, {0x4B, 1}, {0x48, 7}, {0x4C, 4}, {0x50, 6}, {0x4D, 5}}}, 0x4F, 0x51, 0x4B};

bool held(std::uint8_t code) { return _KEY[code] == 1; }

struct Fighter {
  const KeyMap& keys;
  std::array<player_type, 2>& records;
  std::uint8_t& dir;
  std::int16_t& x;
  void (*act_key)(std::int16_t Key_no, std::int16_t Act_no);
  void (*start)(std::int16_t No);
  bool adjusts_Z_on;
};

void act_key(std::array<player_type, 2>& records, std::uint8_t dir, void (*start)(std::int16_t),
             std::int16_t Key_no, std::int16_t Act_no) {
  if (_KEY[static_cast<std::size_t>(Key_no)] == 1 && records[dir].No == idle) start(Act_no);
}

void do_key(const Fighter& f) {
  for (const auto& [code, action] : f.keys.actions) f.act_key(code, action);

  if (held(f.keys.walk_left)) f.x = static_cast<std::int16_t>(f.x - walk_step);
  if (held(f.keys.walk_right)) f.x = static_cast<std::int16_t>(f.x + walk_step);

  if (f.adjusts_Z_on) {
    if (held(Z_up_key) && Z_on < Z_on_max) ++Z_on;
    if (held(Z_down_key) && Z_on > Z_on_min) --Z_on;
  }

  if (f.x < x_min) f.x = x_min;
  if (f.x > x_max) f.x = x_max;

  const player_type& r = f.records[f.dir];
  if (r.No == chain_from && r.Frm == chain_frame && held(f.keys.chain)) f.start(chain_to);
}

}  // namespace

void Act_A_Key(std::int16_t Key_no, std::int16_t Act_no) { act_key(A, A_dir, set_A, Key_no, Act_no); }
void Act_B_Key(std::int16_t Key_no, std::int16_t Act_no) { act_key(B, B_dir, set_B, Key_no, Act_no); }

void Do_A_key() { do_key({A_keys, A, A_dir, A_x, Act_A_Key, set_A, true}); }
void Do_B_key() { do_key({B_keys, B, B_dir, B_x, Act_B_Key, set_B, false}); }

}  // namespace z20
