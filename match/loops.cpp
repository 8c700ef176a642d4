// The attract loop and the match loop's pass: what a hit costs, the power
// bars, the knock-out pauses.
#include "fighters/act.h"
#include "match/z20.h"
#include "platform/host.h"
#include "toolkit/daru20.h"

namespace z20 {

namespace {

constexpr std::uint8_t power_per_hit = 2;
constexpr unsigned hit_tone_hz = 1000;
constexpr std::int16_t hit_reaction_y = 90;
constexpr unsigned knock_out_pause_ms = 300;
constexpr std::uint8_t bar_frame_color = 210;
constexpr std::uint8_t bar_fill_color = 177;
constexpr std::uint8_t hit_reaction = 10;
constexpr std::uint8_t knock_down = 11;

void show_frame() { pc::_fmemcpy(Scr, ScrBuf.data(), screen_bytes); }

// Picture slot 0 back into ScrBuf: the sprites of the pass are gone.
void restore_background() {
  xms_move(static_cast<std::int32_t>(screen_bytes), static_cast<std::int16_t>(XMS_xp), 0, 0,
           pc::far_ptr(ScrBuf));
}

// The count goes up before the probe runs, so the first pass is number 1; attract and match passes
// share the one count.
void probe(Loop loop) {
  ++pass_count;
  if (pass_probe) pass_probe(loop);
}

// One fighter as the hit consequences and the pauses see it.
struct Fighter {
  // References to one side's globals, so a write through a const Fighter still changes the game.
  std::array<player_type, 2>& records;
  std::uint8_t& dir;
  std::uint8_t& pwr;
  std::int16_t& y;
  void (*start)(std::int16_t No);
};

Fighter fighter_A() { return {A, A_dir, A_pwr, A_y, set_A}; }
Fighter fighter_B() { return {B, B_dir, B_pwr, B_y, set_B}; }

void hit(const Fighter& f) {
  if (f.records[f.dir].uk != 1) return;
  pc::sound(hit_tone_hz);
  // Stops at 0, where the byte would otherwise wrap: 100 becomes 98, and both 2 and 1 become 0.
  f.pwr = f.pwr > power_per_hit ? static_cast<std::uint8_t>(f.pwr - power_per_hit) : 0;
  // A hit during action 10 knocks down; at any other time it starts action 10, even with no power
  // left.
  if (f.records[f.dir].No == hit_reaction) {
    f.start(knock_down);
  } else {
    f.start(hit_reaction);
    f.y = hit_reaction_y;
  }
}

// Empty power alone is not enough, as the hit that empties it may only start action 10. This holds
// for each pass spent in action 11, so the pause repeats.
bool knocked_out(const Fighter& f) { return f.pwr == 0 && f.records[f.dir].No == knock_down; }

void pause_if_knocked_out(const Fighter& f) {
  if (knocked_out(f)) pc::delay(knock_out_pause_ms);
}

}  // namespace

void start_key() {
  do {
    Do_act();
    show_frame();
    pc::gotoxy(11, 13);
    pc::printf("-- PRESS SPACE BAR! --");
    probe(Loop::attract);
    attract_pass_end();
  } while (_KEY[space_key] == 0);
}

void attract_pass_end() {
  mark(Point::attract, pc::Mark::at_wait);
  Dly_time();
  restore_background();
}

void show_pwr() {
  rect(6, 6, 107, 17, bar_frame_color);
  // A's bar drains to the left and B's to the right: power 40 fills x 7 to 47 for A, 274 to 315
  // for B.
  F_rect(7, 7, static_cast<std::int16_t>(7 + A_pwr), 17, bar_fill_color);
  rect(213, 6, 315, 17, bar_frame_color);
  F_rect(static_cast<std::int16_t>(314 - B_pwr), 7, 315, 17, bar_fill_color);
}

void hit_A() { hit(fighter_A()); }
void hit_B() { hit(fighter_B()); }

void knock_out_pause() {
  // One mark even when both are down, though the two pauses then add up to 600 ms.
  if (knocked_out(fighter_A()) || knocked_out(fighter_B())) mark(Point::knock_out, pc::Mark::keep_copy);
  pause_if_knocked_out(fighter_A());
  pause_if_knocked_out(fighter_B());
}

void match_pass() {
  Do_A_key();
  Do_B_key();
  Do_act();
  show_pwr();
  show_frame();
  // Hits come after the frame is shown, so the reaction is first drawn in the next pass.
  hit_A();
  hit_B();
  probe(Loop::match);
  match_pass_end();
}

void match_pass_end() {
  mark(Point::match, pc::Mark::at_wait);
  Dly_time();
  after_tick_wait();
}

void after_tick_wait() {
  // Before nosound, so a hit's tone sounds on through the tick wait and these pauses.
  knock_out_pause();
  pc::nosound();
  restore_background();
}

}  // namespace z20
