// The program from start to end: the machine brought into the game's state,
// the loading screen, the attract loop and the match loop, the closing fades,
// the machine given back, and the credits.
#include "fighters/act.h"
#include "match/z20.h"
#include "platform/host.h"
#include "toolkit/daru20.h"

namespace z20 {

namespace {

constexpr std::int16_t game_block_kb = 4000;
constexpr std::int16_t start_power = 100;
constexpr std::int16_t A_start_x = 20, B_start_x = 250, start_y = 90;
constexpr unsigned loaded_pause_ms = 100;
constexpr int fade_up_steps = 30, fade_down_steps = 100;
constexpr unsigned fade_step_ms = 5;
constexpr unsigned credit_char_ms = 150;

// The demo's title, above the loading line.
void banner() {
  pc::gotoxy(14, 8);
  pc::printf("=== Z  2  0 ===");
  pc::gotoxy(6, 10);
  pc::printf("a duel for two on one keyboard");
}

// The loading line's five question marks (columns 23 to 27) become "....!"
// as the loads go: the loader prints a dot before each group of twelve files.
void loading_screen() {
  banner();
  pc::gotoxy(10, 15);
  pc::printf("     Loading ?????");
  pcx2xms("back.pcx", 0);
  set_plt();
  pc::gotoxy(23, 15);

  B_x = B_start_x;
  B_y = start_y;
  B[B_dir].Rcnt = 1;
  B[B_dir].uk = 0;
  B_pwr = start_power;

  A_x = A_start_x;
  A_y = start_y;
  A[A_dir].Rcnt = 1;
  A[A_dir].uk = 0;
  A_pwr = start_power;

  load_action();
  set_A(0);
  set_B(0);
  pc::printf("!");
  loaded_pause();
}

}  // namespace

void loaded_pause() {
  mark(Point::loaded, pc::Mark::at_wait);
  pc::delay(loaded_pause_ms);
}

void ending() {
  mark(Point::ending, pc::Mark::keep_copy);
  for (int i = 0; i < fade_up_steps; ++i) {
    brighting();
    pc::delay(fade_step_ms);
  }
  for (int i = 0; i < fade_down_steps; ++i) {
    darking();
    pc::delay(fade_step_ms);
  }
  quit_game();
  _cmmnt();
}

namespace {

void type_line(std::string_view line) {
  for (const char c : line) {
    pc::printf("%c", c);
    pc::delay(credit_char_ms);
  }
}

}  // namespace

void _cmmnt() {
  pc::printf("\n\n\n\n\n\n\n");
  type_line(credit_lines[0]);
  pc::printf("\n");
  type_line(credit_lines[1]);
  pc::printf("\n");
  type_line(credit_lines[2]);
  pc::printf("\n\n\n");
}

void main() {
  into_game(game_block_kb);
  loading_screen();
  start_key();
  play();
}

void play() {
  do {
    match_pass();
  } while (_KEY[esc_key] == 0);
  ending();
}

}  // namespace z20
