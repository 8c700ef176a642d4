#include "hosts/libretro/session.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "hosts/common/computer.h"
#include "hosts/common/files.h"
#include "hosts/training/panel.h"
#include "match/z20.h"
#include "platform/machine.h"
#include "platform/media/controls.h"
#include "platform/media/picture.h"

namespace z20retro {

namespace fs = std::filesystem;

namespace {

// The window's loudness at its default volume (50%): 0.3 of full scale at
// 100%, growing with the square of the setting.
constexpr float amplitude = 0.3f * 0.5f * 0.5f;

// The game reads its files from the current directory, and only while it
// starts; the frontend's own directory is back as soon as it has.
struct InDirectory {
  fs::path start;
  bool moved = false;
  explicit InDirectory(const fs::path& dir, std::error_code& ec) {
    start = fs::current_path(ec);
    if (ec) return;
    fs::current_path(dir, ec);
    moved = !ec;
  }
  ~InDirectory() {
    std::error_code ec;
    if (moved) fs::current_path(start, ec);
  }
};

// The session whose machine runs: the game's passes reach it here.
Session* current = nullptr;

}  // namespace

// The computer's turn in each pass, as the command's --cpu has it; nothing
// while a loaded state's last ticks are run again (the keys it typed then
// are in the state). A new choice is taken up on the title screen, the old
// player's keys let go.
void Session::on_pass(z20::Loop loop) {
  Session& s = *current;
  if (!pc::replaying()) s.take_training();
  if (s.training_.on) z20train::on_pass(s.trainer_, loop, z20::pass_count, pc::replaying());
  if (pc::replaying()) return;
  if (loop == z20::Loop::match && s.start_state_.empty()) s.start_due_ = true;
  if (loop == z20::Loop::attract && !(s.wanted_ == s.playing_)) {
    for (z20cpu::Player& p : s.players_) z20cpu::let_go(p);
    s.players_.clear();
    s.playing_ = s.wanted_;
    hosts::Computer choice{{}, s.playing_.seed};
    for (std::size_t i = 0; i < 2; ++i)
      if (s.playing_.plays[i]) choice.level[i] = s.playing_.level;
    s.players_ = hosts::computer_players(choice);
  }
  for (z20cpu::Player& p : s.players_) z20cpu::on_pass(p, loop == z20::Loop::match);
}

// Training's turn: its refill also while a state's ticks are run again, for
// it changes the game; the meter and the dummy only when they are not.
void Session::on_tick() {
  if (current && current->training_.on) z20train::on_tick(current->trainer_);
}

void Session::take_training() {
  if (wanted_training_ == training_) return;
  training_ = wanted_training_;
  z20train::Settings settings;
  settings.dummy.mode = training_.dummy;
  settings.dummy.side = training_.side;
  z20train::start(trainer_, settings);
}

// The state at the wait after the match's first pass.
void Session::take_start() {
  start_due_ = false;
  start_state_.resize(state_size_);
  if (save_state(start_state_)) start_tick_ = pc::ticks();
  else start_state_.clear();
}

bool Session::training_position(Position p, std::string& said) {
  std::string why;
  if (p == Position::save) {
    saved_state_.resize(state_size_);
    if (save_state(saved_state_, &why)) {
      said = "z20: position saved";
      return true;
    }
    saved_state_.clear();
    said = "z20: cannot save the position: " + why;
    return false;
  }
  const std::vector<std::uint8_t> to = p == Position::start ? start_state_ : saved_state_;
  if (to.empty()) {
    said = p == Position::start ? "z20: the match has not started" : "z20: no position saved (Ctrl+F10 or R3 saves one)";
    return false;
  }
  if (!restore_state(to, &why)) {
    said = "z20: cannot go back: " + why;
    return false;
  }
  z20train::restarted(trainer_);
  said = p == Position::start ? "z20: back to the match's start" : "z20: back to the saved position";
  return true;
}

bool Session::hears_pad(int player) const {
  if (playing_.plays[static_cast<std::size_t>(player)]) return false;
  return !(training_.on && training_.side == player && training_.dummy != z20train::DummyMode::person);
}

// The machine's speaker as the session hears it: each change at its machine
// time. A state's replayed ticks were heard before the state was taken.
struct Session::Speaker : pc::Backend {
  pc::media::ToneTrack* track = nullptr;
  void speaker(unsigned hz) override {
    if (!pc::replaying()) track->set_hz(pc::now(), hz);
  }
};

Session::Session() : speaker_(std::make_unique<Speaker>()), track_(sample_rate, amplitude) {
  speaker_->track = &track_;
}

Session::~Session() { unload(); }

bool Session::load(const fs::path& dir, std::string& message) {
  unload();
  dir_ = dir;
  std::error_code ec;
  if (!fs::is_directory(dir_, ec)) {
    message = "z20: no folder of game files at " + dir_.string();
    return false;
  }
  if (!boot(message)) return false;
  // The state at power-on tells what every state of this game holds: the
  // size of its body and its extended memory.
  std::string why;
  if (!pc::save(scratch_, &why)) {
    message = "z20: the game gives no state at its start: " + why;
    unload();
    return false;
  }
  learn_store(scratch_);
  // Room for a state's growth: the keys pressed since a kept copy, text
  // printed, the speaker's pending changes.
  constexpr std::size_t growth = 64 * 1024;
  state_size_ = 64 + 12 * scratch_.store.size() + 64 + 12 * 64 + 2 * 512 + scratch_.body.size() + growth;
  loaded_ = true;
  return true;
}

bool Session::boot(std::string& message) {
  stop();
  error_text_.clear();
  std::error_code ec;
  InDirectory in(dir_, ec);
  if (!in.moved) {
    message = "z20: cannot open the folder " + dir_.string() + ": " + ec.message();
    return false;
  }
  pc::set_terminal([this](const std::string& text, bool is_error) {
    if (is_error) error_text_ += text;
  });
  track_ = pc::media::ToneTrack(sample_rate, amplitude);
  speaker_->track = &track_;
  pads_ = {};
  typed_.clear();
  shown_.any = false;
  frames_ = 0;
  playing_ = {};
  players_.clear();
  start_state_.clear();
  saved_state_.clear();
  start_due_ = false;
  z20::reset_game();
  current = this;
  z20::pass_probe = on_pass;
  z20::hit_probe = on_tick;
  training_ = {};
  z20train::start(trainer_, {});
  pc::boot();
  pc::attach(speaker_.get());
  pc::start(z20::program());
  started_ = true;
  if (!pc::running()) {
    // The game's own message (a missing or broken file), and the folder.
    message = error_text_.empty() ? "z20: the game ended at start-up" : error_text_;
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    const std::string missing = hosts::no_back_pcx(dir_.string());
    if (!missing.empty()) message += " (" + missing + ")";
    unload();
    return false;
  }
  // Read now, while the files are at hand: a state names the files it was made with.
  (void)pc::files_fingerprint();
  return true;
}

bool Session::reset(std::string& message) {
  if (!loaded_) return false;
  if (!boot(message)) return false;
  loaded_ = true;
  return true;
}

// The program stopped if it runs, and what it left on the machine undone.
void Session::stop() {
  if (pc::running()) pc::stop(0);
  if (started_) pc::finish();
  started_ = false;
  z20::pass_probe = nullptr;
  z20::hit_probe = nullptr;
  current = nullptr;
  pc::set_terminal(nullptr);
  pc::attach(nullptr);
}

void Session::unload() {
  stop();
  loaded_ = false;
}

void Session::set_pads(const std::array<PadBits, 2>& pads) {
  for (int player = 0; player < 2; ++player) {
    // A fighter the computer or the dummy plays hears no pad.
    const PadBits was = pads_[player], now = hears_pad(player) ? pads[player] : 0;
    for (int b = 0; b < pc::media::pad_buttons; ++b) {
      const PadBits bit = static_cast<PadBits>(1u << b);
      if ((was ^ now) & bit) {
        const std::uint8_t code = pc::media::pad_code(player, static_cast<pc::media::PadButton>(b));
        typed_.push_back((now & bit) ? code : static_cast<std::uint8_t>(code | 0x80));
      }
    }
  }
  for (int player = 0; player < 2; ++player) pads_[player] = hears_pad(player) ? pads[player] : 0;
}

void Session::type(std::span<const std::uint8_t> bytes) {
  // A frontend that floods the keyboard loses what the machine would not hold.
  if (typed_.size() + bytes.size() > 1024) return;
  typed_.insert(typed_.end(), bytes.begin(), bytes.end());
}

bool Session::running() const { return loaded_ && pc::running(); }

void Session::run_frame() {
  if (!loaded_) return;
  ++frames_;
  if (pc::running()) {
    if (!typed_.empty()) pc::type_keys(typed_);
    typed_.clear();
    pc::advance();
  }
  typed_.clear();
  samples_.clear();
  track_.render_until(pc::tick_time(frames_), samples_);
  audio_.resize(samples_.size() * 2);
  for (std::size_t i = 0; i < samples_.size(); ++i) {
    const float s = std::clamp(samples_[i], -1.0f, 1.0f) * 32767.0f;
    const auto v = static_cast<std::int16_t>(s + (s < 0 ? -0.5f : 0.5f));
    audio_[2 * i] = v;
    audio_[2 * i + 1] = v;
  }
  // The state a frontend would take after this frame.
  if (start_due_ && pc::running()) take_start();
}

// The screen after the frame, converted where it changed: in mode 13h the
// part of the frame that differs from the last frame given (all of it after
// a change of colours or of mode); the text screen whole.
Session::Frame Session::frame() {
  const pc::Video& v = pc::video();
  const auto now = pc::frame();
  pc::media::ScreenChange change = pc::media::screen_change(shown_, v, now);
  // The meter over the picture, never into the game's frame: the picture
  // made whole each time, the panel painted on it.
  const bool meter = v.mode == 0x13 && training_.on;
  if (meter) change = pc::media::ScreenChange::whole;
  if (change == pc::media::ScreenChange::none) return {pixels_.data(), width_, height_, false};
  if (v.mode == 0x13) graphics_frame(change == pc::media::ScreenChange::whole);
  else text_frame();
  pc::media::remember_screen(shown_, v, now);
  if (meter) {
    for (const pc::OverlayFill& r : z20train::meter_panel(trainer_.meter))
      for (int y = std::max(r.y, 0); y < std::min(r.y + r.h, pc::screen_height); ++y)
        for (int x = std::max(r.x, 0); x < std::min(r.x + r.w, pc::screen_width); ++x)
          pixels_[static_cast<std::size_t>(y * pc::screen_width + x)] =
              (std::uint32_t{r.r} << 16) | (std::uint32_t{r.g} << 8) | r.b;
  }
  return {pixels_.data(), width_, height_, true};
}

void Session::text_frame() {
  pc::media::screen_picture(picture_);
  width_ = static_cast<unsigned>(picture_.width);
  height_ = static_cast<unsigned>(picture_.height);
  pixels_.resize(std::size_t{width_} * height_);
  const std::uint8_t* p = picture_.rgb.data();
  for (std::uint32_t& x : pixels_) {
    x = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
    p += 3;
  }
}

// The frame through the DAC: whole, or where it differs from the one shown.
void Session::graphics_frame(bool whole) {
  const pc::Video& v = pc::video();
  const std::uint8_t* f = pc::frame().data();
  pc::Rect part{0, 0, pc::screen_width, pc::screen_height};
  if (whole) {
    for (std::size_t i = 0; i < 256; ++i) {
      std::uint32_t x = 0;
      for (const std::uint8_t c : v.dac[i]) x = (x << 8) | pc::dac_to_8bit(c);
      colour_[i] = x;
    }
    width_ = pc::screen_width;
    height_ = pc::screen_height;
    pixels_.resize(64000);
  } else {
    part = pc::media::changed_bounds(shown_.frame, pc::frame());
  }
  for (int y = part.y; y < part.y + part.h; ++y)
    for (int i = y * pc::screen_width + part.x; i < y * pc::screen_width + part.x + part.w; ++i)
      pixels_[static_cast<std::size_t>(i)] = colour_[f[i]];
}

}  // namespace z20retro
