// The computer player: it plays one fighter as a person would, looking at
// both fighters (positions, facings, actions, frames, power) and at the
// action files the game loaded (boxes, attack points, timing), and pressing
// and releasing that fighter's keys as set-1 bytes that reach the machine at
// the next tick. It is no part of the game: the game sees a keyboard.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "fighters/act.h"
#include "platform/bytes.h"

namespace z20cpu {

enum class Side : std::uint8_t { A, B };

constexpr int level_min = 1;
constexpr int level_max = 5;
constexpr int level_default = 3;

// What makes one level easier or harder than the next.
struct Level {
  std::uint8_t reaction_passes;   // how many passes old its picture of the opponent is
  std::uint8_t misjudge_percent;  // chance a decision misreads the distance or picks a poor move
  std::uint8_t eager_percent;     // chance it takes an opening in a given pass
  std::uint8_t guard_percent;     // chance it guards a strike that its guard covers
  std::uint8_t wary_percent;      // chance it strikes only where none of the free opponent's strikes lands first
  std::uint8_t walks_into_percent;  // chance it walks in all the same where a coming strike will land on it
  bool punishes;                  // strikes into the rest of an opponent's strike that missed
  bool walks_away;                // steps out of reach of a strike it cannot guard
};
const Level& level_of(int level);

// ---- the action files as the computer reads them -------------------------

constexpr std::size_t action_count = 12;
constexpr std::size_t pair_count = 30;

struct FrameTiming {
  std::uint8_t repeat = 0;                          // ticks the frame is shown (0 counts as 1)
  std::array<std::int8_t, 2 * pair_count> pairs{};  // dx, dy of each of its ticks
  z20::Atack box{};                                 // attack flag, attack point, body boxes
};
struct ActionTiming {
  std::uint8_t frames = 0;
  std::array<FrameTiming, z20::max_frames> frame{};
};
// One fighter's actions, by facing and action.
using Moves = std::array<std::array<ActionTiming, action_count>, 2>;

// The game's actions the computer reasons about, by number.
enum Action : std::uint8_t {
  idle = 0, jab = 1, chained = 3, hold = 4, hold_released = 8, hold_kept = 9, hit_reaction = 10, knock_down = 11
};
// The jab's frame from which the follow-up starts while the jab's key is down.
constexpr std::uint8_t chain_frame = 4;

// A frame of an action in one facing; null when there is no such frame.
inline const FrameTiming* frame_of(const Moves& moves, std::uint8_t dir, std::uint8_t No, std::uint8_t Frm) {
  if (dir > 1 || No >= action_count) return nullptr;
  const ActionTiming& a = moves[dir][No];
  return Frm < a.frames ? &a.frame[Frm] : nullptr;
}

// Reads the actions of a fighter's two records: boxes and frame counts from
// the records, repeat counts and movement from the frame data in the store.
void read_moves(const std::array<z20::player_type, 2>& records, Moves& out);

// ---- foreseeing the next ticks ---------------------------------------------

// A fighter as the next pass will find it.
struct Body {
  std::int16_t x = 0, y = 0;
  std::uint8_t dir = 0, pwr = 0;
  std::uint8_t No = 0, Frm = 0;
  std::array<std::uint8_t, 2> Rcnt{}, Rpt{};  // of each facing's record
};
Body body_of(Side side);

constexpr int horizon_ticks = 36;
constexpr int never = 1000;

// Where a fighter stands and what it shows in one of the next ticks.
struct Moment {
  std::int16_t x, y;
  std::uint8_t dir, No, Frm;
  bool strikes;                // its attack point is tested in this tick
  const FrameTiming* frame;    // its frame in the moves it was foreseen with; null: none
};
// Each of the next ticks, and which of them strike (bit t for tick t), so
// that an exchange looks at those ticks alone. Every tick is written by
// foresee before it is read.
struct Timeline {
  std::array<Moment, horizon_ticks> at;
  std::uint64_t striking;
};
static_assert(horizon_ticks <= 64, "a tick's bit in Timeline::striking");

// What the fighter does from the next pass on: an action started by its key
// (or none), the hold key kept down, the action-1 key kept down into the
// chain, and walking by this many pixels a pass.
struct Plan {
  std::int8_t start = -1;
  bool hold = false;
  bool chain = false;
  std::int16_t walk_px = 0;
  bool when_free = false;  // the action starts as soon as the fighter is free, not only in the next pass
};

// The next ticks of `b` following `plan`, while the opponent stands at other_x.
void foresee(const Moves& moves, Body b, std::int16_t other_x, const Plan& plan, Timeline& out);

// The first tick in which each side is struck (never: not within the horizon).
struct Exchange {
  int on_them = never;
  int on_me = never;
};
Exchange exchange(const Timeline& me, const Timeline& them);

// ---- the player ----------------------------------------------------------------

constexpr std::size_t max_reaction_passes = 8;
// No key stays down longer than this; it is let go for a pass at least.
constexpr int max_hold_passes = 60;

struct Player {
  Side side = Side::B;
  int level = level_default;
  std::uint64_t rng = 0;
  bool presses_space = false;  // every fighter is the computer's: it also starts the match
  bool ready = false;          // the moves have been read
  Moves own{}, other{};
  std::array<Body, max_reaction_passes> seen{};  // the opponent, newest first
  std::size_t seen_count = 0;
  std::array<int, 128> held{};  // passes each key has been down, 0: up
  Plan plan{};                  // what it is doing
  int guard_passes = 0;
  int held_back = 0;  // passes it has held back a strike for fear of a counter
};

// A player for `side` at `level` (level_min..level_max), its random choices
// drawn from `seed`.
void start(Player& p, Side side, int level, std::uint64_t seed);

// One pass of the attract loop (in_match false) or the match: looks, decides
// and types the key changes, which reach the machine at the next tick.
void on_pass(Player& p, bool in_match);

// The player as a host's state of the run keeps it (see state.cpp), and
// back: false, the player unchanged, for bytes that no player wrote.
void write_player(const Player& p, pc::bytes::Writer& out);
bool read_player(Player& p, pc::bytes::Reader& in);
// Lets go of every key it holds (a player taken off the keyboard).
void let_go(Player& p);

// The keys this side's player may press: its fighter's eight, and Space.
std::span<const std::uint8_t> keys_of(Side side);

// "A" or "B".
char side_letter(Side side);

// What the computer plays, for a window's title: "computer plays B at level
// 3", "computer plays A at level 2 and B at level 5"; empty for no player.
std::string describe(std::span<const Player> players);

}  // namespace z20cpu
