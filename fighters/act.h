// The fighter module ACT: the fighter records, the action files and their
// loader, action control, the animation tick and hit detection.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "platform/state_io.h"

namespace z20 {

// One frame's attack flag, attack point and boxes, as the action file stores them.
struct Atack {
  std::uint8_t atck, dfns, xa, ya, x1, y1, x2, y2, x3, y3, x4, y4, x5, y5, x6, y6;
};
static_assert(sizeof(Atack) == 16);

struct index_type {
  std::uint32_t lct;  // offset of the action's frame data in the game's block
  std::uint16_t siz;  // bytes stored there
};

constexpr int max_actions = 20;
constexpr int max_frames = 20;
constexpr int size_words = 70;
constexpr std::size_t act_bytes = 20010;

struct player_type {
  std::uint8_t Rcnt;  // tick of the current frame that the next tick plays, from 1
  std::uint8_t Rpt;   // ticks the current frame lasts
  std::uint8_t No;    // current action
  std::uint8_t Frm;   // current frame
  std::uint8_t uk;    // hit flag
  std::uint32_t ptr;  // offset of the current frame's block in the action buffer
  std::array<std::uint8_t, act_bytes> act;  // the current frame's sprite record
  std::array<std::array<std::uint16_t, size_words>, max_actions> size;
  std::array<index_type, max_actions> idx;
  std::array<std::array<Atack, max_frames>, max_actions> atk;
  std::array<std::uint16_t, max_actions> Fcnt;
};

extern std::array<player_type, 2> A, B;
extern std::uint8_t A_dir, B_dir;
extern std::int16_t A_x, A_y, B_x, B_y;
extern std::uint8_t A_pwr, B_pwr;

// Action files.
constexpr std::size_t act_header_bytes = 464;  // header 16, box table 320, size table 128
// The limits that keep a file's blocks inside the records and the buffers.
constexpr std::size_t max_block_bytes = act_bytes;         // a block is copied whole into act
constexpr std::size_t max_frame_data_bytes = 63999;        // rounded up, it fits the action buffer
constexpr unsigned max_repeat = 30;                        // a block holds 30 movement pairs
// What keeps an action file's bytes from loading safely (the format's limits
// that protect the records and buffers), or an empty text when they are fine.
std::string act_file_problem(std::span<const std::uint8_t> file);
void actA2xms(const char* f_act, std::int16_t No, std::uint8_t dir);
void actB2xms(const char* f_act, std::int16_t No, std::uint8_t dir);
void load_action();

// Action control.
void set_A(std::int16_t No);
void set_B(std::int16_t No);
std::int16_t Pp_A(std::int16_t _val, std::int16_t _max);
std::int16_t Pp_B(std::int16_t _val, std::int16_t _max);

// The animation tick.
void Do_act();
// The port's window onto the hit tests: called by Do_act right after
// stateB(), the counters still as the tests read them. Null: nothing.
extern void (*hit_probe)();

// Hit detection, the tone, and the mouse rectangle test.
void stateA();
void stateB();
std::int8_t As_in(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);
std::int8_t Bs_in(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);
void beep();
std::int8_t Ms_in(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);

// The stretched sprite, which carries fighter A's first box along.
extern Atack A_uh, B_uh;
void Z_img(std::int16_t x, std::int16_t y, std::span<const std::uint8_t> IMG, std::uint8_t z_int);

// Puts every fighter global back to its value at program start.
void reset_fighters();

// Every fighter global in a machine state, and back.
void save_fighters(pc::StateWriter& w);
void load_fighters(pc::StateReader& r);

}  // namespace z20
