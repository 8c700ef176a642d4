/*
 * Turns controller events into keyboard make and break bytes through two slots, one for each
 * player. A pad gets its slot through take, usually by way of added or adopt, and keeps it until
 * removed or close_all; events from a pad without a slot send nothing. Button and axis events
 * change the slot's held bits or stick state, and the bytes sent are the difference between the
 * codes that down() gives before and after. Comparing whole sets of codes lets the stick and the
 * d-pad share a key.
 */
#include "platform/window/gamepad.h"

#include <algorithm>

#include "platform/media/controls.h"

namespace pc::window {
namespace {

// The shared map, by SDL's names for the buttons' places.
struct PadEntry {
  SDL_GameControllerButton button;
  media::PadButton place;
};

constexpr PadEntry pad_map[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, media::PadButton::left},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, media::PadButton::right},
    {SDL_CONTROLLER_BUTTON_A, media::PadButton::south},
    {SDL_CONTROLLER_BUTTON_X, media::PadButton::west},
    {SDL_CONTROLLER_BUTTON_B, media::PadButton::east},
    {SDL_CONTROLLER_BUTTON_Y, media::PadButton::north},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, media::PadButton::left_shoulder},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, media::PadButton::right_shoulder},
    {SDL_CONTROLLER_BUTTON_START, media::PadButton::start},
    {SDL_CONTROLLER_BUTTON_BACK, media::PadButton::back},
};

// The left stick counts as pushed past half way, and as let go again once
// back within about a third: no chatter at the edge.
constexpr int stick_on = 16384;
constexpr int stick_off = 11000;

}  // namespace

// A player other than 0 or 1, like a button missing from pad_map, gives 0, which the callers take
// as no key.
std::uint8_t pad_code(int player, SDL_GameControllerButton button) {
  if (player < 0 || player > 1) return 0;
  for (const PadEntry& e : pad_map) {
    if (e.button == button) return media::pad_code(player, e.place);
  }
  return 0;
}

void Pads::added(int device_index) {
  if (!SDL_IsGameController(device_index)) return;
  const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device_index);
  // Device indexes shift as pads come and go, so pads are known by their instance id. This is
  // checked before the open, so that a pad already playing is not opened a second time without a
  // matching close.
  if (player(id) >= 0 || !free_player()) return;
  SDL_GameController* pad = SDL_GameControllerOpen(device_index);
  if (!pad) return;
  const int p = take(id, pad);
  // A pad without a slot would have nothing to close it later.
  if (p < 0) SDL_GameControllerClose(pad);
  else SDL_GameControllerSetPlayerIndex(pad, p);
}

// From here on the slot holds the pad, and removed or close_all closes it.
int Pads::take(SDL_JoystickID id, SDL_GameController* pad) {
  if (player(id) >= 0) return -1;
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].used || !allowed_[i]) continue;
    slots_[i] = {true, id, pad, 0};
    return static_cast<int>(i);
  }
  return -1;
}

bool Pads::free_player() const {
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (allowed_[i] && !slots_[i].used) return true;
  }
  return false;
}

int Pads::player(SDL_JoystickID id) const {
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].used && slots_[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

Pads::Codes Pads::down(int player, const Slot& slot) const {
  Codes codes{};
  for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) {
    if ((slot.held & (1u << b)) == 0) continue;
    if (const std::uint8_t code = pad_code(player, static_cast<SDL_GameControllerButton>(b))) codes[code] = true;
  }
  if (slot.stick != 0) {
    // The stick borrows the d-pad's code, so with both pushed left, letting go of one leaves the
    // code set and sends no break.
    const auto walk = slot.stick < 0 ? SDL_CONTROLLER_BUTTON_DPAD_LEFT : SDL_CONTROLLER_BUTTON_DPAD_RIGHT;
    if (const std::uint8_t code = pad_code(player, walk)) codes[code] = true;
  }
  return codes;
}

// Breaks go first, so a stick thrown from left to right lets go of one key before pressing the
// other. Codes stay below 80h, which leaves the top bit to mark a break: 4Bh goes up as CBh.
std::vector<std::uint8_t> Pads::changes(const Codes& before, const Codes& after) {
  std::vector<std::uint8_t> out;
  for (std::size_t code = 0; code < before.size(); ++code) {
    if (before[code] && !after[code]) out.push_back(static_cast<std::uint8_t>(code | 0x80));
  }
  for (std::size_t code = 0; code < after.size(); ++code) {
    if (after[code] && !before[code]) out.push_back(static_cast<std::uint8_t>(code));
  }
  return out;
}

// One button or the stick changes at most two keys: its own, or one walk
// for the other.
KeyBytes Pads::key_bytes(const std::vector<std::uint8_t>& bytes) {
  KeyBytes out;
  out.size = std::min(bytes.size(), out.data.size());
  std::copy_n(bytes.begin(), out.size, out.data.begin());
  return out;
}

// The slot must be an element of slots_, since its player number comes from its address there. A
// later button-up for a key let go here finds no change and sends nothing.
std::vector<std::uint8_t> Pads::release(Slot& slot) {
  const int p = static_cast<int>(&slot - slots_.data());
  const Codes before = down(p, slot);
  slot.held = 0;
  slot.stick = 0;
  return changes(before, Codes{});
}

std::vector<std::uint8_t> Pads::removed(SDL_JoystickID id) {
  const int p = player(id);
  if (p < 0) return {};
  Slot& slot = slots_[static_cast<std::size_t>(p)];
  // The breaks are worked out before the slot is reset, which forgets what was held.
  std::vector<std::uint8_t> out = release(slot);
  if (slot.pad) SDL_GameControllerClose(slot.pad);
  slot = {};
  return out;
}

void Pads::adopt() {
  const int n = SDL_NumJoysticks();
  for (int i = 0; i < n && free_player(); ++i) added(i);
}

KeyBytes Pads::button(SDL_JoystickID id, Uint8 button, bool pressed) {
  const int p = player(id);
  // The upper bound also keeps the shift below within the 32 bits of held.
  if (p < 0 || button >= SDL_CONTROLLER_BUTTON_MAX) return {};
  if (pad_code(p, static_cast<SDL_GameControllerButton>(button)) == 0) return {};
  Slot& slot = slots_[static_cast<std::size_t>(p)];
  const Codes before = down(p, slot);
  const std::uint32_t bit = 1u << button;
  slot.held = pressed ? slot.held | bit : slot.held & ~bit;
  return key_bytes(changes(before, down(p, slot)));
}

KeyBytes Pads::axis(SDL_JoystickID id, Uint8 axis, Sint16 value) {
  const int p = player(id);
  if (p < 0 || axis != SDL_CONTROLLER_AXIS_LEFTX) return {};
  Slot& slot = slots_[static_cast<std::size_t>(p)];
  // Between the two thresholds the old state stands: 20000 starts the walk right, 12000 keeps it
  // going, 10000 ends it.
  int stick = slot.stick;
  if (value <= -stick_on) stick = -1;
  else if (value >= stick_on) stick = 1;
  else if (value > -stick_off && value < stick_off) stick = 0;
  if (stick == slot.stick) return {};
  const Codes before = down(p, slot);
  slot.stick = stick;
  return key_bytes(changes(before, down(p, slot)));
}

std::vector<std::uint8_t> Pads::release_all() {
  std::vector<std::uint8_t> out;
  for (Slot& slot : slots_) {
    const std::vector<std::uint8_t> b = release(slot);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

// The order is by player, then by rising code, not the order of pressing.
std::vector<std::uint8_t> Pads::held_bytes() const {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (!slots_[i].used) continue;
    const Codes codes = down(static_cast<int>(i), slots_[i]);
    for (std::size_t code = 0; code < codes.size(); ++code)
      if (codes[code]) out.push_back(static_cast<std::uint8_t>(code));
  }
  return out;
}

// No break bytes come from here; keys still held must be let go through release_all first.
void Pads::close_all() {
  for (Slot& slot : slots_) {
    if (slot.pad) SDL_GameControllerClose(slot.pad);
    slot = {};
  }
}

}  // namespace pc::window
