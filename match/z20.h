// The main module Z20: start-up, the attract loop, the match loop, the
// players' controls, the ending and the credits.
#pragma once

#include <cstdint>

namespace z20 {

extern std::uint8_t Z_on;

void main();
void start_key();
void show_pwr();
void Do_A_key();
void Do_B_key();
void Act_A_Key(std::int16_t Key_no, std::int16_t Act_no);
void Act_B_Key(std::int16_t Key_no, std::int16_t Act_no);
void _cmmnt();

// The port's window onto the loops: called by each pass of the attract loop
// and of the match loop right before it waits for the tick. Null: nothing.
enum class Loop { attract, match };
extern void (*pass_probe)(Loop loop);

// Puts every global of the program back to its value at program start.
void reset_game();

}  // namespace z20
