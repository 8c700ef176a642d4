/*
 * Turns the text of a controls file into a table of bindings, and the keyboard's raw bytes into
 * the codes the game reads. On the text side read_bindings cuts the lines, read_line checks one at
 * a time and apply lays them all over the defaults; write_bindings goes the other way. The table
 * in force is the single `current`, which starts as the defaults and is replaced whole by
 * set_bindings. On the byte side KeyRouter::route splits the stream into keys, and key() looks
 * each one up in `current` and in the defaults. The name and default tables are indexed by enum
 * value, so their order has to follow the enums.
 */
#include "platform/media/bindings.h"

#include <algorithm>
#include <optional>

#include "platform/media/controls.h"

namespace pc::media {
namespace {

struct Named {
  std::string_view name;
  KeyPlace place;
};

constexpr Named plain(std::string_view n, std::uint8_t c) { return {n, {c, false}}; }
// The grey flag is what tells two keys of one code apart: Enter and NumpadEnter are both 1Ch, and
// only the second is sent after E0h.
constexpr Named grey(std::string_view n, std::uint8_t c) { return {n, {c, true}}; }

// The keys by the web's names for their places, as the page's keyboard
// (platform/web/keyboard.js) and the window's (platform/window/keyboard.cpp)
// send them.
constexpr Named key_names[] = {
    plain("Escape", 0x01), plain("Digit1", 0x02), plain("Digit2", 0x03), plain("Digit3", 0x04),
    plain("Digit4", 0x05), plain("Digit5", 0x06), plain("Digit6", 0x07), plain("Digit7", 0x08),
    plain("Digit8", 0x09), plain("Digit9", 0x0A), plain("Digit0", 0x0B), plain("Minus", 0x0C),
    plain("Equal", 0x0D), plain("Backspace", 0x0E), plain("Tab", 0x0F), plain("KeyQ", 0x10),
    plain("KeyW", 0x11), plain("KeyE", 0x12), plain("KeyR", 0x13), plain("KeyT", 0x14), plain("KeyY", 0x15),
    plain("KeyU", 0x16), plain("KeyI", 0x17), plain("KeyO", 0x18), plain("KeyP", 0x19),
    plain("BracketLeft", 0x1A), plain("BracketRight", 0x1B), plain("Enter", 0x1C), plain("ControlLeft", 0x1D),
    plain("KeyA", 0x1E), plain("KeyS", 0x1F), plain("KeyD", 0x20), plain("KeyF", 0x21), plain("KeyG", 0x22),
    plain("KeyH", 0x23), plain("KeyJ", 0x24), plain("KeyK", 0x25), plain("KeyL", 0x26),
    plain("Semicolon", 0x27), plain("Quote", 0x28), plain("Backquote", 0x29), plain("ShiftLeft", 0x2A),
    plain("Backslash", 0x2B), plain("KeyZ", 0x2C), plain("KeyX", 0x2D), plain("KeyC", 0x2E),
    plain("KeyV", 0x2F), plain("KeyB", 0x30), plain("KeyN", 0x31), plain("KeyM", 0x32), plain("Comma", 0x33),
    plain("Period", 0x34), plain("Slash", 0x35), plain("ShiftRight", 0x36), plain("NumpadMultiply", 0x37),
    plain("AltLeft", 0x38), plain("Space", 0x39), plain("CapsLock", 0x3A), plain("F1", 0x3B),
    plain("F2", 0x3C), plain("F3", 0x3D), plain("F4", 0x3E), plain("F5", 0x3F), plain("F6", 0x40),
    plain("F7", 0x41), plain("F8", 0x42), plain("F9", 0x43), plain("F10", 0x44), plain("NumLock", 0x45),
    plain("ScrollLock", 0x46), plain("Numpad7", 0x47), plain("Numpad8", 0x48), plain("Numpad9", 0x49),
    plain("NumpadSubtract", 0x4A), plain("Numpad4", 0x4B), plain("Numpad5", 0x4C), plain("Numpad6", 0x4D),
    plain("NumpadAdd", 0x4E), plain("Numpad1", 0x4F), plain("Numpad2", 0x50), plain("Numpad3", 0x51),
    plain("Numpad0", 0x52), plain("NumpadDecimal", 0x53), plain("IntlBackslash", 0x56), plain("F11", 0x57),
    plain("F12", 0x58), plain("IntlRo", 0x73), plain("IntlYen", 0x7D),
    grey("NumpadEnter", 0x1C), grey("ControlRight", 0x1D), grey("NumpadDivide", 0x35), grey("AltRight", 0x38),
    grey("Home", 0x47), grey("ArrowUp", 0x48), grey("PageUp", 0x49), grey("ArrowLeft", 0x4B),
    grey("ArrowRight", 0x4D), grey("End", 0x4F), grey("ArrowDown", 0x50), grey("PageDown", 0x51),
    grey("Insert", 0x52), grey("Delete", 0x53), grey("MetaLeft", 0x5B), grey("MetaRight", 0x5C),
    grey("ContextMenu", 0x5D),
};

// In GameKey's order, since a name's index here is used as the key's number. These are also the
// words of the file format, so a renamed entry makes files written earlier fail to read.
constexpr std::array<std::string_view, game_keys> game_key_names = {
    "walk-left", "walk-right", "first-strike", "second-strike", "kick", "sweep",
    "jump-kick", "guard", "depth-down", "depth-up", "start", "end"};

// By PadButton: the d-pad, the face buttons south, west, east, north (A X B
// Y on the standard layout), the shoulders, Start and Back.
constexpr std::array<std::string_view, pad_buttons> pad_names = {
    "dpleft", "dpright", "a", "x", "b", "y", "leftshoulder", "rightshoulder", "start", "back"};

// By TouchButton.
constexpr std::array<std::string_view, touch_buttons> touch_names = {
    "dpad-left", "dpad-right", "button-1", "button-2", "button-3", "button-4", "button-5", "button-6",
    "top-left", "top-right"};

// Where each game key sits in fighter_codes (the walks, first strike, second
// strike, kick, jump kick, guard, sweep).
constexpr std::array<int, 8> fighter_code_at = {0, 1, 2, 3, 4, 7, 5, 6};
// The pad button of each game key by default (none for the depth keys).
constexpr std::array<int, game_keys> default_pads = {0, 1, 2, 3, 4, 7, 5, 6, -1, -1, 8, 9};
// The touch button of each game key by default: the d-pad walks, the buttons
// strike in the game keys' order, Esc top left and Space top right.
constexpr std::array<int, game_keys> default_touches = {0, 1, 2, 3, 4, 5, 6, 7, -1, -1, 9, 8};
// In GameKey's order, spelled as in key_names: key_place gives code 0 for a name it does not find,
// which would leave the game key unbound without any error.
constexpr std::array<std::string_view, game_keys> default_keys_a = {
    "KeyX", "KeyV", "KeyF", "KeyR", "KeyS", "KeyC", "KeyE", "KeyD", "Digit1", "Digit2", "Space", "Escape"};
// The last four are the same keys as fighter A's, because both fighters share those game keys.
constexpr std::array<std::string_view, game_keys> default_keys_b = {
    "Numpad1", "Numpad3", "Numpad4", "Numpad7", "Numpad6", "Numpad2", "Numpad8", "Numpad5",
    "Digit1", "Digit2", "Space", "Escape"};

// The name's position in its table, or -1. In a Binding -1 also means "none", so read_line has to
// report a failed lookup before the value gets that far.
template <std::size_t N>
int index_of(const std::array<std::string_view, N>& names, std::string_view name) {
  const auto it = std::find(names.begin(), names.end(), name);
  return it == names.end() ? -1 : static_cast<int>(it - names.begin());
}

Bindings current = default_bindings();

// One line's words, at most `most` (more: the count says so).
std::vector<std::string_view> words(std::string_view line, std::size_t most) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  // Lets one word more than `most` through, then stops: with `most` 4, a line of five or more
  // words gives five, enough for the caller to see that it is too long.
  while (out.size() <= most) {
    at = line.find_first_not_of(" \t", at);
    if (at == std::string_view::npos) break;
    // The last word has no blank after it, so the search gives npos and the end is held to the
    // line's size.
    const std::size_t end = std::min(line.find_first_of(" \t", at), line.size());
    out.push_back(line.substr(at, end - at));
    at = end;
  }
  return out;
}

// A line's binding: which fighter, game key and kind (0 key, 1 pad, 2
// touch), and the key or button.
struct Line {
  int fighter = 0, key = 0, kind = 0;
  // Only the member that `kind` names is filled in; the others keep their "none" values and apply
  // does not read them.
  Binding binding;
};

// Gives a value or an error text, not both. `error` must be empty on entry, because at the end it
// alone decides whether the line is good.
std::optional<Line> read_line(std::string_view text, std::string& error) {
  const std::vector<std::string_view> w = words(text, 4);
  if (w.size() != 4) {
    error = "a binding is FIGHTER GAME-KEY key CODE, FIGHTER GAME-KEY pad BUTTON or FIGHTER GAME-KEY touch NAME";
    return std::nullopt;
  }
  Line l;
  l.fighter = w[0] == "a" ? 0 : w[0] == "b" ? 1 : -1;
  l.key = index_of(game_key_names, w[1]);
  l.kind = w[2] == "key" ? 0 : w[2] == "pad" ? 1 : w[2] == "touch" ? 2 : -1;
  // The chain stops at the first fault, and the lookups in its conditions also store their results
  // in the binding. The word "none" is tested before each lookup, so it skips the search and
  // leaves the member at code 0 or -1, which apply then writes as an unbinding.
  if (l.fighter < 0) error = "no fighter '" + std::string(w[0]) + "' (a or b)";
  else if (l.key < 0) error = "no game key '" + std::string(w[1]) + "' (walk-left ... end, docs/CONTROLS.md)";
  else if (l.kind < 0) error = "'" + std::string(w[2]) + "' is not key, pad or touch";
  else if (l.kind == 0 && w[3] != "none" && (l.binding.key = key_place(w[3])).code == 0)
    error = "no key '" + std::string(w[3]) + "' (a KeyboardEvent.code such as KeyF, Numpad4, ArrowLeft)";
  else if (l.kind == 1 && w[3] != "none" && (l.binding.pad = index_of(pad_names, w[3])) < 0)
    error = "no pad button '" + std::string(w[3]) + "' (a b x y leftshoulder rightshoulder dpleft dpright start back)";
  else if (l.kind == 2 && w[3] != "none" && (l.binding.touch = index_of(touch_names, w[3])) < 0)
    error = "no touch button '" + std::string(w[3]) + "' (dpad-left dpad-right button-1 ... button-6 top-left top-right)";
  if (!error.empty()) return std::nullopt;
  return l;
}

// The lines' bindings over the defaults, each key or button taken from the
// defaults that had it: keys from both fighters (one keyboard), a pad button
// from its own fighter's pad, a touch button from its own fighter's group.
Bindings apply(const std::vector<Line>& lines) {
  const Bindings defaults = default_bindings();
  Bindings b = defaults;
  // The first pass only takes away, and it finishes before any line's own binding is put in. So a
  // later line cannot undo an earlier one, and two lines may give the same key to two game keys.
  // For "a kick key KeyF", first-strike loses KeyF here and kick gets it below; first-strike then
  // has no key unless another line gives it one.
  for (const Line& l : lines) {
    for (int f = 0; f < 2; ++f) {
      for (int k = 0; k < game_keys; ++k) {
        Binding& d = b[static_cast<std::size_t>(f)][static_cast<std::size_t>(k)];
        const Binding& was = defaults[static_cast<std::size_t>(f)][static_cast<std::size_t>(k)];
        // Both fighters are searched, so a line that binds Digit1 takes it from A's and B's
        // depth-down alike. The test for a code keeps a "none" line from taking anything.
        if (l.kind == 0 && l.binding.key.code && d.key == was.key && was.key == l.binding.key) d.key = {};
        if (l.kind == 1 && l.binding.pad >= 0 && f == l.fighter && d.pad == was.pad && was.pad == l.binding.pad) d.pad = -1;
        if (l.kind == 2 && l.binding.touch >= 0 && f == l.fighter && d.touch == was.touch && was.touch == l.binding.touch)
          d.touch = -1;
      }
    }
  }
  for (const Line& l : lines) {
    Binding& d = b[static_cast<std::size_t>(l.fighter)][static_cast<std::size_t>(l.key)];
    if (l.kind == 0) d.key = l.binding.key;
    else if (l.kind == 1) d.pad = l.binding.pad;
    else d.touch = l.binding.touch;
  }
  return b;
}

}  // namespace

std::uint8_t game_code(int fighter, GameKey key) {
  const int k = static_cast<int>(key);
  // The first eight game keys differ by fighter and go through fighter_code_at, as the two orders
  // disagree: sweep is 5 here but sits at 7 in fighter_codes. The remaining four are the same for
  // both fighters.
  if (k < 8) return fighter_codes[fighter == 0 ? 0 : 1][static_cast<std::size_t>(fighter_code_at[static_cast<std::size_t>(k)])];
  constexpr std::array<std::uint8_t, 4> shared = {0x02, 0x03, space_code, esc_code};  // 1, 2, Space, Esc
  return shared[static_cast<std::size_t>(k - 8)];
}

Bindings default_bindings() {
  Bindings b;
  for (std::size_t k = 0; k < game_keys; ++k) {
    b[0][k] = {key_place(default_keys_a[k]), default_pads[k], default_touches[k]};
    b[1][k] = {key_place(default_keys_b[k]), default_pads[k], default_touches[k]};
  }
  return b;
}

BindingsRead read_bindings(std::string_view text) {
  // Starts out as the defaults, so a return on an error hands those back and none of the good
  // lines before it.
  BindingsRead r{default_bindings(), 0, {}};
  std::vector<Line> lines;
  // By fighter, game key and kind. Zero can mean "not bound yet" because lines count from 1.
  std::array<std::array<std::array<int, 3>, game_keys>, 2> seen{};  // the line that bound it
  int number = 0;
  for (std::size_t at = 0; at < text.size();) {
    // A last line without a newline ends at the text's end; `at` then lands past the size and the
    // loop stops.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++number;
    line = line.substr(0, line.find('#'));
    // Counts a carriage return as blank, so empty lines of a CRLF file are skipped. What passes
    // has at least one character, which back() below needs.
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
    // words() does not split at a carriage return, so it would stay on the last word and "KeyF"
    // would not be found.
    if (line.back() == '\r') line.remove_suffix(1);
    std::string error;
    const std::optional<Line> l = read_line(line, error);
    if (l) {
      int& first = seen[static_cast<std::size_t>(l->fighter)][static_cast<std::size_t>(l->key)][static_cast<std::size_t>(l->kind)];
      if (first) error = std::string(l->fighter ? "b " : "a ") + std::string(game_key_names[static_cast<std::size_t>(l->key)]) +
                         (l->kind == 2 ? " has a touch button" : l->kind ? " has a pad button" : " has a key") +
                         " already (line " + std::to_string(first) + ")";
      else first = number;
    }
    // Catches read_line's errors and the duplicate alike; past this point `l` holds a value.
    if (!error.empty()) {
      r.line = number;
      r.error = error;
      return r;
    }
    lines.push_back(*l);
  }
  r.bindings = apply(lines);
  return r;
}

std::string write_bindings(const Bindings& b) {
  std::string out =
      "# z20 controls: FIGHTER GAME-KEY key CODE | pad BUTTON | touch NAME (docs/CONTROLS.md)\n";
  constexpr std::array<std::string_view, 3> kinds = {" key ", " pad ", " touch "};
  // Writes all 72 combinations, unbound ones as "none". Leaving those out would bring their
  // defaults back when the text is read again.
  for (std::size_t kind = 0; kind < kinds.size(); ++kind) {
    for (std::size_t f = 0; f < 2; ++f) {
      for (std::size_t k = 0; k < game_keys; ++k) {
        const Binding& d = b[f][k];
        const std::string_view value =
            kind == 0   ? (d.key.code ? key_name(d.key) : "none")
            : kind == 1 ? (d.pad >= 0 ? pad_names[static_cast<std::size_t>(d.pad)] : "none")
                        : (d.touch >= 0 ? touch_names[static_cast<std::size_t>(d.touch)] : "none");
        out += std::string(f ? "b " : "a ") + std::string(game_key_names[k]) + std::string(kinds[kind]) +
               std::string(value) + "\n";
      }
    }
  }
  return out;
}

std::string_view key_name(KeyPlace place) {
  // No entry has code 0, so the empty place finds nothing and gives the empty name.
  for (const Named& n : key_names)
    if (n.place == place) return n.name;
  return {};
}

std::string_view touch_name(TouchButton b) { return touch_names[static_cast<std::size_t>(b)]; }

KeyPlace key_place(std::string_view name) {
  for (const Named& n : key_names)
    if (n.name == name) return n.place;
  return {};
}

// A reference to the live table, not a copy: a later set_bindings shows through it.
const Bindings& bindings() { return current; }
void set_bindings(const Bindings& b) { current = b; }

// The prefix flag and the Pause count are members, so a sequence may be split between two calls.
std::vector<std::uint8_t> KeyRouter::route(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> out;
  for (const std::uint8_t b : bytes) {
    if (pause_left_ > 0) {
      --pause_left_;
      out.push_back(b);
    } else if (b == 0xE1) {
      // Pause's sequence is six bytes, E1h and five more. They are copied by count, since a second
      // E1h among them would otherwise start the count again.
      pause_left_ = 5;
      out.push_back(b);
    } else if (b == 0xE0) {
      // The prefix is held back until the key is known. key() puts it out again only for a key
      // that passes through, as a bound key sends game codes instead.
      grey_ = true;
    } else {
      key({static_cast<std::uint8_t>(b & 0x7F), grey_}, (b & 0x80) != 0, out);
      grey_ = false;
    }
  }
  return out;
}

void KeyRouter::key(KeyPlace place, bool released, std::vector<std::uint8_t>& out) {
  std::vector<std::uint8_t> codes;  // the game codes this key presses
  bool claimed = false;             // a default's key
  const Bindings defaults = default_bindings();
  for (int f = 0; f < 2; ++f) {
    for (int k = 0; k < game_keys; ++k) {
      if (current[static_cast<std::size_t>(f)][static_cast<std::size_t>(k)].key == place) {
        const std::uint8_t c = game_code(f, static_cast<GameKey>(k));
        // Space starts the game for both fighters by default and yields the same code twice;
        // listed once, it is counted and sent once.
        if (std::find(codes.begin(), codes.end(), c) == codes.end()) codes.push_back(c);
      }
      claimed = claimed || defaults[static_cast<std::size_t>(f)][static_cast<std::size_t>(k)].key == place;
    }
  }
  const auto held = std::find(held_.begin(), held_.end(), place);
  if (codes.empty()) {
    // A default's key that is no longer bound stays silent, because its own byte may still be a
    // game code: Digit1 sends 02h, which is the code of depth-down.
    if (claimed) return;
    if (place.grey) out.push_back(0xE0);
    out.push_back(static_cast<std::uint8_t>(place.code | (released ? 0x80 : 0)));
    return;
  }
  if (released) {
    // A release whose press was not recorded sends nothing and leaves the counts alone.
    if (held == held_.end()) return;
    held_.erase(held);
    // The release goes out only when the last key pressing that code comes up: with two keys on
    // 02h the first release takes the count from 2 to 1 in silence, the second to 0 and sends 82h.
    for (const std::uint8_t c : codes)
      if (down_[c] > 0 && --down_[c] == 0) out.push_back(static_cast<std::uint8_t>(c | 0x80));
    return;
  }
  // A press of a key already held is the keyboard's auto-repeat. Its codes are sent again but not
  // counted, or the one release to come could not bring the count to 0. Worked out before
  // push_back, which may invalidate `held`.
  const bool again = held != held_.end();
  if (!again) held_.push_back(place);
  for (const std::uint8_t c : codes) {
    if (!again) ++down_[c];
    out.push_back(c);
  }
}

}  // namespace pc::media
