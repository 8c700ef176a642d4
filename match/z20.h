// The main module Z20: start-up, the attract loop, the match loop, the
// players' controls, the ending and the credits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/host.h"

namespace z20 {

// Fighter A's adjustable value: keys 1 and 2 move it within 3..5.
constexpr std::uint8_t Z_on_initial = 5;
constexpr std::uint8_t Z_on_min = 3;
constexpr std::uint8_t Z_on_max = 5;
extern std::uint8_t Z_on;

constexpr std::uint8_t space_key = 0x39;
constexpr std::uint8_t esc_key = 0x01;

// The program: start-up, the two loops, the ending and the credits.
void main();
// The match loop, then the ending.
void play();
// The pause after loading, before the attract loop.
void loaded_pause();
// The fades, the machine given back, the credits.
void ending();

// The attract loop: idle fighters behind the prompt until Space is held.
void start_key();
// The attract pass from its tick wait on.
void attract_pass_end();
// One pass of the match loop; main repeats it until the Esc entry is set.
void match_pass();
// The match pass from its tick wait on, and what follows that wait.
void match_pass_end();
void after_tick_wait();
// The two power bars, drawn into ScrBuf.
void show_pwr();
// What a raised hit flag costs fighter A and fighter B.
void hit_A();
void hit_B();
// The 300 ms pause of a fighter lying at power 0 in the knock-down.
void knock_out_pause();

// The players' keys, once per pass of the match loop.
void Do_A_key();
void Do_B_key();
void Act_A_Key(std::int16_t Key_no, std::int16_t Act_no);
void Act_B_Key(std::int16_t Key_no, std::int16_t Act_no);

// The closing credits, typed on the text screen.
void _cmmnt();
constexpr std::size_t credit_chars = 52;
inline constexpr std::array<std::string_view, 3> credit_lines{
    "               T.A.R.V.E.L.I.N.O.S.K.A.D.U.R.E.M    ",
    "            Q.V.R [QUARNEL VESTIBAR ROLLOMATIC ORB] ",
    "          ported with its own fighters and arena    ",
};
static_assert(credit_lines[0].size() == credit_chars && credit_lines[1].size() == credit_chars &&
              credit_lines[2].size() == credit_chars);

// The port's window onto the loops: called by each pass of the attract loop
// and of the match loop right before it waits for the tick. Null: nothing.
enum class Loop { attract, match };
extern void (*pass_probe)(Loop loop);

// Puts every global of the program back to its value at program start: the
// match's own, the fighters' and the toolkit's.
void reset_game();

// Passes of either loop since the program started (the probe's count).
extern std::uint64_t pass_count;

// The places a loaded state's program goes on from, each marked where the
// program reaches it: the pause after loading, the tick wait of an attract
// pass and of a match pass, a knock-out pause, the ending.
enum class Point : std::uint8_t { loaded, attract, match, knock_out, ending };
constexpr std::uint8_t point_count = 5;
inline void mark(Point p, pc::Mark kind) { pc::mark_resume(static_cast<std::uint8_t>(p), kind); }

// The program as the machine runs and saves it.
const pc::Program& program();
void resume(std::uint8_t point);

}  // namespace z20
