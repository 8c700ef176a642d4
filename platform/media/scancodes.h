// The keys of the enhanced PC keyboard as the bytes they send in scan code
// set 1, for every host's keyboard: each frontend maps its own keys (SDL's
// scancodes, RetroArch's keys, the page's key codes) to a PcKey, and the
// bytes follow from here. The keys held down are tracked so that each is
// let go once, and all can be let go when the host loses the keyboard.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pc::media {

// What a key sends: one code; a grey key's code after the prefix E0h;
// Print Screen's and Pause's sequences of their own.
enum class KeyKind : std::uint8_t { none, plain, grey, print_screen, pause };

struct PcKey {
  KeyKind kind = KeyKind::none;
  std::uint8_t code = 0;  // the make code, below 80h
  constexpr bool operator==(const PcKey&) const = default;
  constexpr explicit operator bool() const { return kind != KeyKind::none; }
};

constexpr PcKey plain_key(std::uint8_t code) { return {KeyKind::plain, code}; }
constexpr PcKey grey_key(std::uint8_t code) { return {KeyKind::grey, code}; }
constexpr PcKey print_screen_key{KeyKind::print_screen, 0x37};
constexpr PcKey pause_key{KeyKind::pause, 0x45};

// The bytes one press or one release sends (at most six, for Pause).
struct KeyBytes {
  std::array<std::uint8_t, 6> data{};
  std::size_t size = 0;

  std::span<const std::uint8_t> bytes() const { return {data.data(), size}; }
  bool empty() const { return size == 0; }
};

// What the key sends when pressed (and again for every typematic repeat),
// and when released: the make code with 80h added. Pause sends its break
// with its make, and nothing when released. No key sends nothing.
KeyBytes make_bytes(PcKey key);
KeyBytes break_bytes(PcKey key);

// The keys held down, in the order they went down.
class HeldKeys {
 public:
  // A press or a repeat: the make bytes. The key counts as held unless it
  // has no break code (Pause).
  KeyBytes press(PcKey key);
  // A release: the break bytes of a held key; nothing for a key not held.
  KeyBytes release(PcKey key);
  // Lets go of every held key: their break bytes, in the order pressed.
  std::vector<std::uint8_t> release_all();
  // The make bytes of every held key, in the order pressed (to take them
  // again after the machine went back to a state).
  std::vector<std::uint8_t> held_bytes() const;

  bool empty() const { return held_.empty(); }
  bool holds(PcKey key) const;

 private:
  std::vector<PcKey> held_;
};

}  // namespace pc::media
