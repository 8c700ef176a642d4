/*
 * Builds the scan code bytes for key presses and releases and tracks which keys are down. HeldKeys
 * takes its bytes from make_bytes and break_bytes, and uses an empty break sequence as the sign
 * that a key can never be held.
 */
#include "platform/media/scancodes.h"

#include <algorithm>
#include <initializer_list>

namespace pc::media {
namespace {

KeyBytes sequence(std::initializer_list<std::uint8_t> bytes) {
  KeyBytes out;
  for (std::uint8_t b : bytes) out.data[out.size++] = b;
  return out;
}

KeyBytes code_bytes(PcKey key, bool released) {
  // Setting bit 7 marks a release: code 0x1D becomes 0x9D, and a grey key sends 0xE0 before it.
  const auto code = static_cast<std::uint8_t>(released ? key.code | 0x80 : key.code);
  return key.kind == KeyKind::grey ? sequence({0xE0, code}) : sequence({code});
}

void append(std::vector<std::uint8_t>& out, const KeyBytes& b) { out.insert(out.end(), b.bytes().begin(), b.bytes().end()); }

}  // namespace

KeyBytes make_bytes(PcKey key) {
  switch (key.kind) {
    case KeyKind::none: return {};
    case KeyKind::print_screen: return sequence({0xE0, 0x2A, 0xE0, 0x37});
    case KeyKind::pause: return sequence({0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5});
    case KeyKind::plain:
    case KeyKind::grey: break;
  }
  return code_bytes(key, false);
}

KeyBytes break_bytes(PcKey key) {
  switch (key.kind) {
    case KeyKind::none:
    case KeyKind::pause: return {};  // Pause sends its break with its make
    // The make's two codes with bit 7 set, in reverse order: 0x37 gives 0xB7 and 0x2A gives 0xAA.
    case KeyKind::print_screen: return sequence({0xE0, 0xB7, 0xE0, 0xAA});
    case KeyKind::plain:
    case KeyKind::grey: break;
  }
  return code_bytes(key, true);
}

KeyBytes HeldKeys::press(PcKey key) {
  KeyBytes bytes = make_bytes(key);
  // A repeat finds the key already held and adds no second entry, so one release is enough to
  // remove it.
  if (!bytes.empty() && !break_bytes(key).empty() && !holds(key)) held_.push_back(key);
  return bytes;
}

KeyBytes HeldKeys::release(PcKey key) {
  auto it = std::find(held_.begin(), held_.end(), key);
  if (it == held_.end()) return {};
  held_.erase(it);
  return break_bytes(key);
}

bool HeldKeys::holds(PcKey key) const { return std::find(held_.begin(), held_.end(), key) != held_.end(); }

std::vector<std::uint8_t> HeldKeys::held_bytes() const {
  std::vector<std::uint8_t> out;
  for (PcKey key : held_) append(out, make_bytes(key));
  return out;
}

std::vector<std::uint8_t> HeldKeys::release_all() {
  std::vector<std::uint8_t> out;
  for (PcKey key : held_) append(out, break_bytes(key));
  held_.clear();
  return out;
}

}  // namespace pc::media
