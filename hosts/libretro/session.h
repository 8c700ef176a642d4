// The game as a libretro core plays it, without the API's types: the
// machine booted on a folder of game files, driven one timer tick per
// frame, its screen as XRGB8888 pixels, its speaker as 48 kHz stereo
// samples, two pads and a keyboard as set-1 bytes, and its whole state as a
// buffer of a size fixed for the loaded game.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "hosts/training/training.h"
#include "match/z20.h"
#include "platform/host.h"
#include "platform/media/picture.h"
#include "platform/media/screen_changes.h"
#include "platform/media/tone_track.h"
#include "players/cpu.h"

namespace z20retro {

constexpr int sample_rate = 48000;
// One frame is one tick of the timer: 1193182 / 65536 frames a second.
constexpr double frames_per_second = 1193182.0 / 65536.0;
constexpr int max_width = 640, max_height = 400;

// The pads' buttons, as bits of a pad's state: bit i is PadButton i.
using PadBits = std::uint16_t;

// What the computer plays: fighter A, fighter B (both: it also starts the
// match), at a level, with the seed of its random choices.
struct Computer {
  std::array<bool, 2> plays{};
  int level = z20cpu::level_default;
  std::uint64_t seed = 0;
  bool operator==(const Computer&) const = default;
};

// Training mode: the meter drawn over the frame the core gives, power that
// refills when an exchange ends, and a dummy for one fighter.
struct Training {
  bool on = false;
  z20train::DummyMode dummy = z20train::DummyMode::person;  // person, stand or guard
  int side = 1;
  bool operator==(const Training&) const = default;
};

class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Powers the machine on and starts the game on the files in `dir`, which
  // it reads at once. False with the game's own message (or the core's)
  // when the game ended at start-up: a missing or broken file.
  bool load(const std::filesystem::path& dir, std::string& message);
  bool loaded() const { return loaded_; }
  // Power-on again, on the same files.
  bool reset(std::string& message);
  void unload();

  // What the computer is to play. It is taken up in the title screen's
  // passes, so it plays from the next match on (at once on the title
  // screen); its keys go to the keyboard as a person's, and the pad of a
  // fighter it plays is not heard.
  void choose_computer(const Computer& c) { wanted_ = c; }
  // What it plays now.
  const Computer& computer() const { return playing_; }
  // Training mode, taken up at the next pass.
  void choose_training(const Training& t) { wanted_training_ = t; }
  bool training() const { return training_.on; }
  // Between two frames: back to the match's first pass (a state of it is
  // taken as each match starts), back to the position saved, or the position
  // saved. What the player is told: done, or why not (the game unchanged).
  enum class Position { start, saved, save };
  bool training_position(Position p, std::string& said);

  // The keys of this frame: each pad's buttons as they stand (player 0 plays
  // fighter A), and bytes from the keyboard.
  void set_pads(const std::array<PadBits, 2>& pads);
  void type(std::span<const std::uint8_t> bytes);
  // One frame: the keys typed, the next tick delivered, the program run to
  // its wait for the tick after. Nothing after the program's end.
  void run_frame();
  bool running() const;

  // The screen after the last frame: 320x200 in mode 13h, 640x400 in text
  // mode, as XRGB8888 rows. `changed` is false when it shows the same as the
  // last frame it gave.
  struct Frame {
    const std::uint32_t* pixels = nullptr;
    unsigned width = 0, height = 0;
    bool changed = true;
  };
  Frame frame();
  // The last frame's samples: interleaved stereo, the same value both sides.
  std::span<const std::int16_t> audio() const { return audio_; }

  // The state: the size is fixed from the load on; save fails (false) while
  // the program stands where no state can be taken (its first tick) or after
  // its end; restore refuses (false, nothing changed) any buffer this game
  // did not write.
  std::size_t state_size() const { return state_size_; }
  bool save_state(std::span<std::uint8_t> out, std::string* why = nullptr);
  bool restore_state(std::span<const std::uint8_t> in, std::string* why = nullptr);

 private:
  struct Speaker;
  bool boot(std::string& message);
  void stop();
  void graphics_frame(bool whole);
  void text_frame();
  void learn_store(const pc::State& state);
  static void on_pass(z20::Loop loop);
  static void on_tick();
  void take_training();
  void take_start();
  bool hears_pad(int player) const;
  bool save_computer(pc::bytes::Writer& out) const;
  bool read_computer(pc::bytes::Reader& in, Computer& c, std::vector<z20cpu::Player>& players) const;

  bool loaded_ = false;
  bool started_ = false;
  std::filesystem::path dir_;
  std::unique_ptr<Speaker> speaker_;
  pc::media::ToneTrack track_;
  std::vector<float> samples_;
  std::vector<std::int16_t> audio_;
  std::array<PadBits, 2> pads_{};
  Computer wanted_, playing_;
  std::vector<z20cpu::Player> players_;  // of playing_
  Training wanted_training_, training_;
  z20train::Session trainer_;
  // Training's positions, as the core's own states: the match's first pass
  // and the position saved.
  std::vector<std::uint8_t> start_state_, saved_state_;
  std::uint64_t start_tick_ = 0;
  bool start_due_ = false;
  std::vector<std::uint8_t> typed_;
  std::string error_text_;

  std::uint64_t frames_ = 0;  // the ticks delivered, and the frames run after the end

  std::vector<std::uint32_t> pixels_;
  unsigned width_ = 0, height_ = 0;
  pc::media::ShownScreen shown_;  // what the last frame given showed
  std::array<std::uint32_t, 256> colour_{};  // the DAC as XRGB8888
  pc::media::Picture picture_;

  // The states: the blocks of extended memory this game has had, by their
  // contents' hash (a state names a block by it), and the size.
  struct Known {
    std::uint64_t hash;
    std::shared_ptr<const pc::StoreCopy> copy;
  };
  std::vector<Known> known_;
  std::size_t state_size_ = 0;
  pc::State scratch_, loading_;
};

}  // namespace z20retro
