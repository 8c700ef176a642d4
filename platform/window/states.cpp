// The window's states: nine slots on disk beside the screenshots, and the
// last minutes of play kept a tick at a time for running the match
// backwards while Backspace is held.
#include <SDL.h>

#include <cstdio>
#include <filesystem>
#include <utility>

#include "platform/window/backend.h"

namespace pc::window {

std::string WindowBackend::slot_file(int slot) const {
  const std::string name = "z20-slot" + std::to_string(slot) + ".state";
  return shot_directory_.empty() ? name : (std::filesystem::path(shot_directory_) / name).string();
}

void WindowBackend::tell(const std::string& what) {
  message_ = what;
  show_title();
}

void WindowBackend::state_key(SDL_Scancode key, bool down) {
  // A host that steps the machine itself (netplay) keeps it where both
  // machines are: no slot loads and no rewinds there.
  if (ended_ || divert_) return;
  if (key == SDL_SCANCODE_BACKSPACE) {
    if (down && !keep_rewind_) {
      tell("rewind is off");
    } else if (down && !rewinding_) {
      rewinding_ = true;
      rewound_ = false;
      tell("rewinding");
    } else if (!down && rewinding_) {
      rewinding_ = false;
      if (rewound_) retake_keys();
      pacer_.restart();
      tell("");
    }
    return;
  }
  if (!down) return;
  switch (key) {
    case SDL_SCANCODE_F6:
    case SDL_SCANCODE_F7:
      slot_ = (key == SDL_SCANCODE_F7 ? slot_ : slot_ + 7) % 9 + 1;
      tell("slot " + std::to_string(slot_));
      break;
    case SDL_SCANCODE_F5:
      pending_ = Pending::save;
      break;
    default:
      pending_ = Pending::load;
      break;
  }
  if (pc::at_tick()) at_tick_boundary();
}

// At each tick the window waits for: a save or load asked for meanwhile,
// and the state kept for rewinding.
void WindowBackend::at_tick_boundary() {
  if (divert_) return;
  if (const auto key = std::exchange(host_key_pending_, std::nullopt); key && host_key_) {
    const std::uint64_t loads = pc::loads();
    const std::string said = host_key_(key->first, key->second);
    if (pc::loads() != loads) {
      retake_keys();
      pacer_.restart();
      rewind_.clear();
    } else {
      rewind_.host_changed();  // its hooks may act otherwise on ticks run again
    }
    tell(said);
    show_state();
  }
  const Pending now = std::exchange(pending_, Pending::none);
  std::string why;
  if (now == Pending::save) {
    State s;
    if (pc::save(s, &why) && pc::write_state_file(slot_file(slot_), s, &why)) {
      tell("saved to slot " + std::to_string(slot_));
    } else {
      std::fprintf(stderr, "z20: cannot save slot %d (%s): %s\n", slot_, slot_file(slot_).c_str(), why.c_str());
      tell("cannot save slot " + std::to_string(slot_));
    }
  } else if (now == Pending::load) {
    State s;
    std::error_code ec;
    if (!std::filesystem::exists(slot_file(slot_), ec)) {
      tell("slot " + std::to_string(slot_) + " is empty");
    } else if (!pc::read_state_file(slot_file(slot_), s, &why) || !pc::load(s, pc::running_program(), &why)) {
      std::fprintf(stderr, "z20: %s: %s\n", slot_file(slot_).c_str(), why.c_str());
      tell("slot " + std::to_string(slot_) + " does not load");
    } else {
      retake_keys();
      pacer_.restart();
      rewind_.clear();
      tell("loaded slot " + std::to_string(slot_));
    }
  }
  if (rewinding_ || !keep_rewind_) return;
  rewind_.keep();
}

// One tick back: the tick kept before the newest, shown. False when there
// is none left.
bool WindowBackend::rewind_step() {
  if (!rewind_.back(pc::running_program())) return false;
  rewound_ = true;
  show_state();
  return true;
}

void WindowBackend::retake_keys() {
  std::vector<std::uint8_t> bytes;
  for (const std::uint8_t code : pc::held_keys()) bytes.push_back(static_cast<std::uint8_t>(code | 0x80));
  for (const auto& held : {router_.route(keys_.held_bytes()), pads_.held_bytes()})
    bytes.insert(bytes.end(), held.begin(), held.end());
  send(bytes);
}

}  // namespace pc::window
