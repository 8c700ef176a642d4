// Action files: the loader with its limits check, then the animation tick
// playing and drawing every frame of the loaded action.
#include <algorithm>
#include <string_view>

#include "fighters/act.h"
#include "fuzz/common.h"
#include "match/z20.h"
#include "toolkit/graphics.h"
#include "toolkit/keyboard.h"
#include "toolkit/xms.h"

namespace z20fuzz {

namespace {

// Facing 0 plays the a-file, facing 1 the b-file.
constexpr const char* file_a = "a0.act";
constexpr const char* file_b = "b0.act";
constexpr std::size_t last_frame_word_at = 336 + 2 * 63;
// Ticks enough for every frame: 20 frames of at most 30 ticks, and a margin
// for the action's end and the one that follows it.
constexpr unsigned most_ticks = 20 * 30 + 40;

struct Play {
  Input a, b;
  std::int16_t No = 0;
  unsigned ticks = 0;
};
Play play;

std::uint8_t byte_at(Input d, std::size_t at) { return at < d.size() ? d[at] : 0; }
std::int16_t word_at(Input d, std::size_t at) {
  return static_cast<std::int16_t>(byte_at(d, at) | (byte_at(d, at + 1) << 8));
}

// How many ticks play every frame once: each frame's repeat count (0 plays
// one tick), taken from the blocks as the size table lays them out.
unsigned ticks_for(Input d) {
  if (d.size() < z20::act_header_bytes) return 0;
  const unsigned frames = std::min<unsigned>(static_cast<std::uint16_t>(word_at(d, last_frame_word_at)) + 1u, 20);
  unsigned ticks = 0;
  std::size_t block = z20::act_header_bytes;
  for (unsigned f = 0; f < frames; ++f) {
    ticks += std::max<unsigned>(1, byte_at(d, block));
    block += static_cast<std::uint16_t>(word_at(d, 336 + 2 * f));
  }
  return std::min(ticks + 2, most_ticks);
}

void check_record(const z20::player_type& r, const char* who) {
  expect(r.No < 12, std::string(who) + ": action number out of range");
  expect(r.Frm < z20::max_frames, std::string(who) + ": frame index out of range");
}

void program() {
  expect(z20::xms_init() == 1, "no XMS driver");
  z20::XMS_xp = z20::xms_alloc_ext(4000);
  expect(z20::XMS_xp != 0, "no block");
  z20::xms_ptr = z20::action_area_offset;
  z20::init_256();

  z20::A_x = word_at(play.a, 0);
  z20::A_y = word_at(play.a, 2);
  z20::B_x = word_at(play.a, 4);
  z20::B_y = word_at(play.a, 6);
  const std::uint8_t power = byte_at(play.a, 9) % 101;
  z20::A_pwr = z20::B_pwr = power;
  const std::uint8_t holds = byte_at(play.a, 10);
  z20::_KEY[0x20] = holds & 1;         // D, fighter A's hold key
  z20::_KEY[0x4C] = (holds >> 1) & 1;  // keypad 5, fighter B's
  z20::A[z20::A_dir].Rcnt = 1;
  z20::B[z20::B_dir].Rcnt = 1;

  // The action itself and every action its end can lead to.
  for (const std::int16_t No : {std::int16_t{0}, play.No, std::int16_t{8}, std::int16_t{9}, std::int16_t{11}}) {
    for (std::uint8_t dir = 0; dir < 2; ++dir) {
      const char* name = dir == 0 ? file_a : file_b;
      z20::actA2xms(name, No, dir);
      z20::actB2xms(name, No, dir);
    }
  }
  z20::set_A(play.No);
  z20::set_B(play.No);
  for (unsigned t = 0; t < play.ticks; ++t) {
    z20::Do_act();
    check_record(z20::A[z20::A_dir & 1], "A");
    check_record(z20::B[z20::B_dir & 1], "B");
    expect(z20::A_dir < 2 && z20::B_dir < 2, "facing out of range");
    for (const std::uint8_t k : z20::_KEY) expect(k <= 1, "key-state entry other than 0 and 1");
    z20::_KEY[1] = 0;  // the end of a knock-down at power 0 raises Esc
  }
}

// The input is the a-file, or the a-file, the marker and the b-file.
constexpr std::string_view marker = "\xFE" "B0\xFE";

}  // namespace

void act_input(Input data) {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  const std::size_t cut = text.find(marker);
  const Input a = cut == std::string_view::npos ? data : data.first(cut);
  const Input b = cut == std::string_view::npos ? data : data.subspan(cut + marker.size());
  write_file(file_a, a);
  write_file(file_b, b);
  play = Play{a, b, static_cast<std::int16_t>(byte_at(a, 8) % 12), std::max(ticks_for(a), ticks_for(b))};
  z20::reset_game();
  pc::boot();
  Terminal terminal;
  const int status = pc::run(program);

  // The a-file loads first.
  const std::string problem_a = z20::act_file_problem(a), problem_b = z20::act_file_problem(b);
  if (problem_a.empty() && problem_b.empty()) {
    expect(status == 0, "files within the limits ended the program with status " + std::to_string(status) + ": " +
                            terminal.text());
  } else {
    expect(status == 255, "a refused file ended the program with status " + std::to_string(status));
    // The terminal's copy of a message over the graphics screen starts at its first word.
    const std::string message = "ACT file error !!! " + std::string(problem_a.empty() ? file_b : file_a) + ": " +
                                (problem_a.empty() ? problem_b : problem_a);
    expect(terminal.text().find(message) != std::string::npos,
           "the refusal's message is missing: expected '" + message + "', got '" + terminal.text() + "'");
  }
}

}  // namespace z20fuzz
