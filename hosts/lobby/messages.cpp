/*
 * Turns one text frame into a Message or a Fault, and builds the signalling JSON meant for the
 * other player. read_message parses with a nesting limit, finds the type in a fixed table and has
 * read_fields check the fields of that kind; the first failure ends the reading. Fields a kind
 * does not use are ignored, and signal_json writes from the Message alone, so extra fields a
 * client sent are not passed on. No state is kept between calls.
 */
#include "hosts/lobby/messages.h"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

namespace lobby {

using nlohmann::json;

const char* fault_name(Fault f) {
  // Indexed by the enum's value, so the names must stand in the order of Fault. A fault added
  // there needs fault_kinds raised and its name put here, or its entry is a null pointer.
  static constexpr std::array<const char*, fault_kinds> names = {
      "not_json", "not_message", "unknown_type", "bad_message", "too_big", "too_many",
      "too_slow", "other_room", "outside_room", "bad_relay", "lobby_full", "watcher"};
  return names[static_cast<std::size_t>(f)];
}

int close_code(Fault f) {
  if (f == Fault::too_big) return 1009;
  if (f == Fault::lobby_full) return 1013;
  return 1008;  // policy violation
}

namespace {

struct Type {
  std::string_view name;
  Kind kind;
};
constexpr std::array<Type, 10> types = {{{"create", Kind::create}, {"join", Kind::join}, {"list", Kind::list},
                                         {"offer", Kind::offer}, {"answer", Kind::answer},
                                         {"candidate", Kind::candidate}, {"path", Kind::path},
                                         {"ping", Kind::ping}, {"leave", Kind::leave}, {"watch", Kind::watch}}};

bool printable(const std::string& s) {
  // Bytes outside ASCII fail whether char is signed (negative, so below the space) or unsigned
  // (above '~'). An empty string passes.
  for (const char c : s)
    if (c < ' ' || c > '~') return false;
  return true;
}

// A string field at most `limit` bytes long; false when it is there and is not.
bool text_field(const json& j, const char* name, std::size_t limit, std::string& out, bool required) {
  const auto it = j.find(name);
  // An absent field leaves `out` untouched. An explicit null counts as there and fails as not a
  // string.
  if (it == j.end()) return !required;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return out.size() <= limit;
}

// A true-or-false field, false when it is not there; false when it is there and is not.
bool flag_field(const json& j, const char* name, bool& out) {
  const auto it = j.find(name);
  // The default in Message stays: false for `listed` and `relay`, but true for `state`.
  if (it == j.end()) return true;
  if (!it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

// Fills the fields of `m` for its kind; the name of the first wrong one.
const char* read_fields(const json& j, Message& m) {
  switch (m.kind) {
    case Kind::create:
      if (!flag_field(j, "listed", m.listed)) return "listed";
      if (!flag_field(j, "relay", m.relay)) return "relay";
      if (!text_field(j, "game", max_game, m.game, false) || !printable(m.game)) return "game";
      return nullptr;
    case Kind::join:
      if (!flag_field(j, "relay", m.relay)) return "relay";
      return text_field(j, "code", 64, m.code, true) ? nullptr : "code";
    case Kind::watch:
      if (!flag_field(j, "state", m.state)) return "state";
      return text_field(j, "code", 64, m.code, true) ? nullptr : "code";
    case Kind::offer:
    case Kind::answer:
      return text_field(j, "sdp", max_sdp, m.sdp, true) ? nullptr : "sdp";
    case Kind::candidate: {
      if (!text_field(j, "candidate", max_candidate, m.candidate, true)) return "candidate";
      std::string mid;
      if (!text_field(j, "mid", max_mid, mid, false)) return "mid";
      // text_field leaves `mid` empty both for a missing field and for "", so presence is asked
      // again. A missing one stays nullopt and signal_json leaves it out.
      if (j.contains("mid")) m.mid = mid;
      const auto mline = j.find("mline");
      if (mline != j.end()) {
        // The range is checked in 64 bits before narrowing, so 4294967296 fails and does not
        // become 0. An unsigned value too big for int64 turns negative and fails too:
        // 18446744073709551615 reads as -1.
        if (!mline->is_number_integer() || mline->get<std::int64_t>() < 0 || mline->get<std::int64_t>() > 15)
          return "mline";
        m.mline = mline->get<int>();
      }
      return nullptr;
    }
    case Kind::path:
      if (!text_field(j, "path", 8, m.path, true)) return "path";
      return m.path == "direct" || m.path == "turn" || m.path == "relay" ? nullptr : "path";
    case Kind::ping: {
      const auto id = j.find("id");
      if (id == j.end()) return nullptr;
      if (!id->is_number_integer()) return "id";
      m.id = id->get<std::int64_t>();
      return nullptr;
    }
    case Kind::list:
    case Kind::leave:
      return nullptr;
  }
  return nullptr;
}

Reading fault(Fault f, std::string why) {
  Reading r;
  r.fault = f;
  r.why = std::move(why);
  return r;
}

}  // namespace

Reading read_message(std::string_view text) {
  bool too_deep = false;
  // The outermost value has depth 0, so the 1 in [[[[1]]]] is at depth 4 and passes, while in
  // [[[[[1]]]]] it is at 5 and sets too_deep. Returning false only drops values; the parser still
  // reads to the end.
  const json::parser_callback_t depth = [&](int d, json::parse_event_t, json&) {
    if (d > max_depth) too_deep = true;
    return !too_deep;
  };
  const json j = json::parse(text, depth, false);
  // Tested before is_discarded(): the callback also refuses the outermost value when it closes, so
  // a text nested too deep would otherwise be reported as not JSON.
  if (too_deep) return fault(Fault::bad_message, "bad message: nested too deep");
  if (j.is_discarded()) return fault(Fault::not_json, "not JSON");
  const auto type = j.is_object() ? j.find("type") : j.end();
  if (!j.is_object() || type == j.end() || !type->is_string())
    return fault(Fault::not_message, "not a message: type missing");
  const std::string name = type->get<std::string>();
  Reading r;
  const auto* known = std::find_if(types.begin(), types.end(), [&](const Type& t) { return t.name == name; });
  if (known == types.end()) {
    // Cut first and cleaned after, so a UTF-8 character split at byte 32 leaves only '?' behind
    // and the text stays plain ASCII.
    std::string shown = name.substr(0, 32);
    for (char& c : shown)
      if (c < ' ' || c > '~') c = '?';
    return fault(Fault::unknown_type, "unknown message type '" + shown + "'");
  }
  r.message.kind = known->kind;
  if (const char* wrong = read_fields(j, r.message)) return fault(Fault::bad_message, std::string("bad message: ") + wrong);
  return r;
}

// Only for candidate, offer and answer: another kind would be written as an answer. dump() throws
// on invalid UTF-8, which strings from read_message cannot hold, since the parser has checked
// them.
std::string signal_json(const Message& m) {
  json j;
  if (m.kind == Kind::candidate) {
    j = {{"type", "candidate"}, {"candidate", m.candidate}};
    if (m.mid) j["mid"] = *m.mid;
    if (m.mline) j["mline"] = *m.mline;
  } else {
    j = {{"type", m.kind == Kind::offer ? "offer" : "answer"}, {"sdp", m.sdp}};
  }
  return j.dump();
}

}  // namespace lobby
