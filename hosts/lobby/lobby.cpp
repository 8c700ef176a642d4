/*
 * Keeps the rooms and carries out what each connection sends, answering through the sink. Text
 * goes from text() to handle(), or to from_watcher() for a connection that watches; binary frames
 * go from binary() to relay(), which passes game frames to the other player and the creator's
 * keys, hello and state to the watchers. clients_ and rooms_ name each other by number and code,
 * so both sides of a link must change together; end_room() and unwatch() undo them. No lock is
 * taken, so calls must not overlap.
 */
#include "hosts/lobby/lobby.h"

#include <algorithm>
#include <vector>

#include "hosts/lobby/codes.h"
#include "platform/bytes.h"

namespace lobby {

using nlohmann::json;

// Refills by the time passed since the last call, so no timer is needed. Negative tokens mark a
// bucket never used, which starts full. At rate 20, an empty bucket asked after 0.1 s holds 2
// tokens and keeps 1. A refused call still moves `last`, but the fraction gained stays in
// `tokens`.
bool Bucket::take(Clock::time_point now, double rate, double burst) {
  if (tokens < 0) {
    tokens = burst;
    last = now;
  }
  tokens = std::min(burst, tokens + std::chrono::duration<double>(now - last).count() * rate);
  last = now;
  if (tokens < 1) return false;
  tokens -= 1;
  return true;
}

Lobby::Lobby(Config config, Sink sink) : config_(std::move(config)), sink_(std::move(sink)) {}

namespace {

const char* side_name(int side) { return side == 0 ? "a" : "b"; }

std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// 600 s reads "10 minutes", 60 s "1 minute", and 90 s, not a whole number of minutes, "90
// seconds".
std::string idle_text(std::chrono::seconds idle) {
  const auto s = idle.count();
  if (s % 60 == 0) return "the room was idle for " + std::to_string(s / 60) + (s == 60 ? " minute" : " minutes");
  return "the room was idle for " + std::to_string(s) + (s == 1 ? " second" : " seconds");
}

}  // namespace

// A connection refused here never enters clients_, so later calls with its number find nothing and
// return.
void Lobby::opened(Conn c, std::string site, std::string peer) {
  if (clients_.size() >= config_.max_connections) {
    ++closed_[static_cast<int>(Fault::lobby_full)];
    sink_.text(c, json{{"type", "error"}, {"message", "the lobby is full"}, {"fatal", true}}.dump());
    sink_.close(c, close_code(Fault::lobby_full), "the lobby is full", false);
    return;
  }
  Client& client = clients_[c];
  client.site = std::move(site);
  client.peer = std::move(peer);
  sink_.text(c, json{{"type", "welcome"}, {"protocol", welcome_protocol}, {"lobby", "z20-lobby " Z20_VERSION},
                     {"ice_policy", config_.ice.relay_only ? "relay" : "all"}}
                    .dump());
}

// Size and rate are checked before the frame is parsed, so an oversized or excess message costs no
// parsing. A connection that is closing is ignored, as its frames may still arrive until closed().
void Lobby::text(Conn c, std::string_view frame, Clock::time_point now) {
  const auto it = clients_.find(c);
  if (it == clients_.end() || it->second.closing) return;
  Client& client = it->second;
  if (frame.size() > max_text) return fatal(c, client, Fault::too_big, "message too big");
  if (!client.texts.take(now, config_.text_rate, config_.text_burst))
    return fatal(c, client, Fault::too_many, "too many messages");
  const Reading r = read_message(frame);
  if (r.fault) return fatal(c, client, *r.fault, r.why);
  if (!client.watching.empty()) return from_watcher(c, client, r.message);
  handle(c, client, r.message, now);
}

void Lobby::handle(Conn c, Client& client, const Message& m, Clock::time_point now) {
  const bool in_room = !client.room.empty();
  // Any valid message from a player, even a ping, puts off the idle end in sweep(). at() finds the
  // room because end_room() clears the players' `room` before erasing it.
  if (in_room) rooms_.at(client.room).heard = now;
  switch (m.kind) {
    case Kind::create: return create(c, client, m, now);
    case Kind::join: return join(c, client, m, now);
    case Kind::list: return list(c, now);
    case Kind::offer:
    case Kind::answer:
    case Kind::candidate: return signal(c, client, m);
    case Kind::path:
      if (!in_room) return error(c, "you are not in a room");
      rooms_.at(client.room).path = m.path;
      return;
    case Kind::ping: {
      json pong{{"type", "pong"}};
      if (m.id) pong["id"] = *m.id;
      return sink_.text(c, pong.dump());
    }
    case Kind::leave: {
      if (!in_room) return error(c, "you are not in a room");
      // Copied because end_room() clears client.room, and the answer still needs the code. The
      // leaver is passed as `except` and gets its own wording instead.
      const std::string code = client.room;
      end_room(code, "the other player left", c);
      return sink_.text(c, json{{"type", "ended"}, {"code", code}, {"message", "you left the room"}}.dump());
    }
    case Kind::watch: return watch(c, client, m);
  }
}

// The room a join or a watch names, or none, the sender told why.
Lobby::Room* Lobby::room_named(Conn c, const Client& client, const std::string& given) {
  // Only `room` is checked: text() sends a watcher's messages to from_watcher(), so a watching
  // client does not get here.
  if (!client.room.empty()) {
    error(c, "you are in a room already");
    return nullptr;
  }
  const auto code = read_code(given);
  if (!code) {
    error(c, "not a room code");
    return nullptr;
  }
  const auto it = rooms_.find(*code);
  if (it == rooms_.end()) {
    error(c, "no room has the code " + *code);
    return nullptr;
  }
  return &it->second;
}

// The order sent is the "watching" answer, the hello if there is one, then keys. A watcher that
// did not ask for a state gets the kept keys from the start; one that did waits for a state if
// keys are kept already, and otherwise simply follows the keys as they come.
void Lobby::watch(Conn c, Client& client, const Message& m) {
  Room* const named = room_named(c, client, m.code);
  if (!named) return;
  Room& room = *named;
  if (room.watchers.size() >= max_watchers) {
    log_room(room, "refused watcher " + client.peer + ": the room has no seat left");
    return error(c, "the room has no seat left");
  }
  room.watchers.push_back(c);
  client.watching = room.code;
  sink_.text(c, json{{"type", "watching"}, {"code", room.code}}.dump());
  if (!room.hello.empty()) sink_.binary(c, room.hello);
  tell_count(room);
  if (!m.state) {
    for (const auto& f : room.kept) sink_.binary(c, f);
  } else if (!room.kept.empty()) {
    // The match began: the watcher waits for a state of a tick of it.
    if (room.waiting.empty()) {
      // Only the first to wait asks the creator. Later ones share that request and its time limit,
      // which sweep() measures from `asked`.
      sink_.text(room.players[0], json{{"type", "state-wanted"}}.dump());
      room.asked = Clock::now();
    }
    room.waiting.push_back(c);
  }
  log_room(room, "watched by " + client.peer);
}

void Lobby::from_watcher(Conn c, Client& client, const Message& m) {
  if (m.kind == Kind::ping) {
    json pong{{"type", "pong"}};
    if (m.id) pong["id"] = *m.id;
    return sink_.text(c, pong.dump());
  }
  if (m.kind != Kind::leave) return fatal(c, client, Fault::watcher, "a watcher sends only ping and leave");
  // Copied before unwatch() clears client.watching.
  const std::string code = client.watching;
  unwatch(c, client);
  sink_.text(c, json{{"type", "ended"}, {"code", code}, {"message", "you left the room"}}.dump());
}

// The watcher leaves its room's seats; the creator is told the new count.
void Lobby::unwatch(Conn c, Client& client) {
  // Looked up before `watching` is cleared, as the lookup needs the code. The connection must
  // leave `waiting` too, or state() and seat_waiting() would still send it frames.
  const auto it = rooms_.find(client.watching);
  client.watching.clear();
  if (it == rooms_.end()) return;
  std::erase(it->second.watchers, c);
  std::erase(it->second.waiting, c);
  tell_count(it->second);
}

void Lobby::tell_count(const Room& room) {
  // Seat 0 is the creator's from create() until the room is erased, so it is never empty here.
  sink_.text(room.players[0], json{{"type", "watchers"}, {"count", room.watchers.size()}}.dump());
}

// The creator's confirmed keys: kept for the watchers to come, and handed
// to those there.
void Lobby::keys(Room& room, std::span<const std::uint8_t> frame) {
  // A frame that would pass the limit is not stored, but still goes to the watchers present.
  if (room.kept_bytes + frame.size() <= max_kept) {
    room.kept.emplace_back(frame.begin(), frame.end());
    room.kept_bytes += frame.size();
  }
  // Those waiting for a state are passed over: they get the kept frames after it, and a key frame
  // now would arrive ahead of the earlier ones.
  for (const Conn w : room.watchers)
    if (std::find(room.waiting.begin(), room.waiting.end(), w) == room.waiting.end()) sink_.binary(w, frame);
}

// The creator's hello: kept for the watchers to come, each one's first
// frame, and handed to those there (before anything else of the creator's).
void Lobby::hello(Room& room, std::span<const std::uint8_t> frame) {
  room.hello.assign(frame.begin(), frame.end());
  for (const Conn w : room.watchers) sink_.binary(w, frame);
}

// Kind 3: offset (u32), total (u32), the bytes; the frames in order. The
// whole state goes to the watchers waiting, then every key frame kept.
bool Lobby::state(Room& room, std::span<const std::uint8_t> frame) {
  // False means a malformed frame, which relay() treats as a fault; a well-formed frame that is
  // merely out of date is dropped and gives true.
  pc::bytes::Reader in(frame.subspan(relay_header));
  const std::uint32_t offset = in.u32(), total = in.u32();
  const std::size_t n = in.left();
  // Added in 64 bits, since in 32 an offset of 4294967295 plus 2 bytes would wrap to 1 and pass.
  if (!in.ok() || n == 0 || total > max_state || std::uint64_t{offset} + n > total) return false;
  if (offset == 0) {  // a state begins (one asked for again replaces one under way)
    room.state.clear();
    room.state_bytes = 0;
  }
  // Parts must follow on without a gap. With a total of 2500 in parts of 1000, the offsets are 0,
  // 1000 and 2000, and the third part brings state_bytes to 2500 and completes the state.
  if (room.waiting.empty() || offset != room.state_bytes) {
    ++packets_dropped_;  // its watchers went, or the rest of a state replaced
    return true;
  }
  room.state.emplace_back(frame.begin(), frame.end());
  room.state_bytes += n;
  if (room.state_bytes < total) return true;
  for (const Conn w : room.waiting) {
    for (const auto& f : room.state) sink_.binary(w, f);
    for (const auto& f : room.kept) sink_.binary(w, f);
  }
  // From here on keys() sends to these watchers directly. It must be cleared only after the kept
  // frames went out, and the parts are freed as nobody needs them again.
  room.waiting.clear();
  room.state.clear();
  room.state_bytes = 0;
  return true;
}

// Used by sweep() when the creator's state did not come in time. With nobody left waiting, parts
// that still arrive are dropped by state().
void Lobby::seat_waiting(Room& room) {
  for (const Conn w : room.waiting)
    for (const auto& f : room.kept) sink_.binary(w, f);
  room.waiting.clear();
  room.state.clear();
  room.state_bytes = 0;
}

void Lobby::create(Conn c, Client& client, const Message& m, Clock::time_point now) {
  if (!client.room.empty()) return error(c, "you are in a room already");
  if (rooms_.size() >= config_.max_rooms) return error(c, "the lobby has no room left");
  // Drawn again while the code is taken, because rooms_[code] would otherwise return the existing
  // room and overwrite its creator.
  std::string code = new_code();
  while (rooms_.contains(code)) code = new_code();
  Room& room = rooms_[code];
  room.code = code;
  room.game = m.game;
  room.listed = m.listed;
  room.relay[0] = m.relay;
  room.players[0] = c;
  // `heard` starts at the creation, or the next sweep() would find the room idle.
  room.created = room.heard = now;
  client.room = code;
  client.side = 0;
  sink_.text(c, json{{"type", "created"}, {"code", code}, {"link", client.site + "/#join=" + code}, {"side", "a"},
                     {"listed", m.listed}}
                    .dump());
  log_room(room, std::string("created by ") + client.peer + (m.listed ? ", listed" : ""));
}

void Lobby::join(Conn c, Client& client, const Message& m, Clock::time_point now) {
  Room* const named = room_named(c, client, m.code);
  if (!named) return;
  Room& room = *named;
  // 0 marks an empty seat, so no connection may have that number.
  if (room.players[1] != 0) {
    log_room(room, "refused " + client.peer + ": the room is full");
    return error(c, "the room is full");
  }
  room.players[1] = c;
  room.relay[1] = m.relay;
  room.heard = now;
  client.room = room.code;
  client.side = 1;
  // Both players are told, each with its own side and a TURN user name such as CODE-a or CODE-b.
  // "relay" is true for both when either asked for it, so they agree on the way the match goes.
  for (int side = 0; side < 2; ++side)
    sink_.text(room.players[side],
               json{{"type", "paired"}, {"code", room.code}, {"side", side_name(side)},
                    {"ice", ice_json(config_.ice, room.code + "-" + side_name(side), unix_now())},
                    {"relay", room.relay[0] || room.relay[1]}}
                   .dump());
  log_room(room, "joined by " + client.peer);
}

void Lobby::list(Conn c, Clock::time_point now) {
  std::vector<const Room*> waiting;
  for (const auto& [code, room] : rooms_)
    if (room.listed && room.players[1] == 0) waiting.push_back(&room);
  // Sorted before the cut, so of 60 waiting rooms the 50 newest are listed.
  std::sort(waiting.begin(), waiting.end(), [](const Room* x, const Room* y) { return x->created > y->created; });
  if (waiting.size() > max_listed) waiting.resize(max_listed);
  json rooms = json::array();
  for (const Room* room : waiting)
    rooms.push_back({{"code", room->code}, {"game", room->game},
                     {"age_s", std::chrono::duration_cast<std::chrono::seconds>(now - room->created).count()}});
  sink_.text(c, json{{"type", "rooms"}, {"rooms", std::move(rooms)}}.dump());
}

void Lobby::signal(Conn c, Client& client, const Message& m) {
  if (client.room.empty()) return error(c, "you are not in a room");
  const Room& room = rooms_.at(client.room);
  // The sides are 0 and 1, so 1 - side is the other seat.
  const Conn other = room.players[1 - client.side];
  if (other == 0) return error(c, "the other player is not here yet");
  sink_.text(other, signal_json(m));
}

// Unlinks watchers and players, tells them, then erases the room, so references to it are dead
// afterwards. `except` is not told here, as its caller answers it; 0 excludes nobody. Watchers get
// other words when `why` is exactly "the other player left", so callers must keep that text in
// step with the comparison. A code without a room does nothing.
void Lobby::end_room(std::string code, const std::string& why, Conn except) {
  const auto it = rooms_.find(code);
  if (it == rooms_.end()) return;
  // The watchers hear the players' end as the players' own.
  const std::string told = why == "the other player left" ? "a player left" : why;
  for (const Conn w : it->second.watchers) {
    const auto client = clients_.find(w);
    if (client == clients_.end()) continue;
    client->second.watching.clear();
    if (!client->second.closing) sink_.text(w, json{{"type", "ended"}, {"code", code}, {"message", told}}.dump());
  }
  for (const Conn p : it->second.players) {
    if (p == 0) continue;
    const auto client = clients_.find(p);
    if (client != clients_.end()) {
      // Remembered so that binary() can tell a late packet for this room from a packet sent
      // outside any room.
      client->second.last_room = code;
      client->second.room.clear();
      client->second.side = -1;
    }
    if (p != except && client != clients_.end() && !client->second.closing)
      sink_.text(p, json{{"type", "ended"}, {"code", code}, {"message", why}}.dump());
  }
  // Must come before the erase, which destroys the room being logged.
  log_room(it->second, "ended: " + why);
  rooms_.erase(it);
}

// The checks run from cheap to specific: rate, role, header, size, then room. All failures but one
// close the connection; the exception is a late packet for the room that just ended.
void Lobby::binary(Conn c, std::span<const std::uint8_t> frame, Clock::time_point now) {
  const auto it = clients_.find(c);
  if (it == clients_.end() || it->second.closing) return;
  Client& client = it->second;
  if (!client.binaries.take(now, config_.binary_rate, config_.binary_burst))
    return fatal(c, client, Fault::too_many, "too many messages");
  if (!client.watching.empty()) return fatal(c, client, Fault::watcher, "a watcher sends only ping and leave");
  pc::bytes::Reader in(frame);
  const std::uint8_t kind = in.u8();
  // The header is the kind byte and then the room code. A frame with nothing after it, or of a
  // kind with no size limit known, is refused.
  const auto code_bytes = in.take(relay_header - 1);
  if (in.left() == 0 || max_relay_frame(kind) == 0) return fatal(c, client, Fault::bad_relay, "bad relay packet");
  if (frame.size() > max_relay_frame(kind)) return fatal(c, client, Fault::too_big, "message too big");
  const std::string_view code(reinterpret_cast<const char*>(code_bytes.data()), code_bytes.size());
  if (client.room.empty() && code == client.last_room) {
    ++packets_dropped_;  // sent before its sender heard that the room ended
    return;
  }
  if (client.room.empty()) return fatal(c, client, Fault::outside_room, "relay packet outside a room");
  // The code in the frame must match the sender's room, so a packet meant for an earlier room
  // cannot reach the present opponent.
  if (code != client.room) return fatal(c, client, Fault::other_room, "relay packet for another room");
  Room& room = rooms_.at(client.room);
  room.heard = now;
  relay(c, room.players[1 - client.side], client, frame);
}

// The creator's keys, hello and state stop at the lobby, which serves the watchers with them; the
// other player receives only game frames, passed on whole with their header.
void Lobby::relay(Conn c, Conn other, Client& client, std::span<const std::uint8_t> frame) {
  if (frame[0] == kind_keys && client.side == 0) return keys(rooms_.at(client.room), frame);
  if (frame[0] == kind_hello && client.side == 0) return hello(rooms_.at(client.room), frame);
  if (frame[0] == kind_state && client.side == 0) {
    if (!state(rooms_.at(client.room), frame)) fatal(c, client, Fault::bad_relay, "bad relay packet");
    return;
  }
  // The joiner's keys, states and hello are nobody's.
  if (other == 0 || frame[0] != kind_game || client.side < 0) {
    ++packets_dropped_;
    return;
  }
  sink_.binary(other, frame);
  // Counts the payload alone: the header is left out.
  bytes_relayed_ += frame.size() - relay_header;
  ++packets_relayed_;
}

// For mistakes the connection survives; fatal() is for those it does not.
void Lobby::error(Conn c, const std::string& message) {
  sink_.text(c, json{{"type", "error"}, {"message", message}}.dump());
}

// `closing` is set first, so end_room() sends this client nothing and later input is ignored. The
// entry stays in clients_ until closed(), and still counts towards the connection limit. A
// connection that is too slow gets no error text, since its hard close sends nothing more.
void Lobby::fatal(Conn c, Client& client, Fault f, const std::string& why) {
  ++closed_[static_cast<int>(f)];
  sink_.log("connection " + client.peer + " closed: " + why);
  client.closing = true;
  if (!client.room.empty()) end_room(client.room, "the other player left", c);
  if (!client.watching.empty()) unwatch(c, client);
  if (f != Fault::too_slow)
    sink_.text(c, json{{"type", "error"}, {"message", why}, {"fatal", true}}.dump());
  sink_.close(c, close_code(f), why, f == Fault::too_slow);
}

void Lobby::fault(Conn c, Fault f, const std::string& why) {
  const auto it = clients_.find(c);
  if (it == clients_.end() || it->second.closing) return;
  fatal(c, it->second, f, why);
}

// After fatal() the room and the watching are already cleared, so only the entry is removed. A
// repeated call finds no entry and returns.
void Lobby::closed(Conn c) {
  const auto it = clients_.find(c);
  if (it == clients_.end()) return;
  if (!it->second.room.empty()) end_room(it->second.room, "the other player left", c);
  if (!it->second.watching.empty()) unwatch(c, it->second);
  clients_.erase(it);
}

// Has to be called regularly, as nothing else ends idle rooms or the wait for a state. Codes are
// collected first because end_room() erases from rooms_, which would invalidate the loop's
// iterator.
void Lobby::sweep(Clock::time_point now) {
  std::vector<std::string> idle;
  for (const auto& [code, room] : rooms_)
    if (now - room.heard >= config_.idle) idle.push_back(code);
  for (const std::string& code : idle) end_room(code, idle_text(config_.idle), 0);
  // A creator that sends no state (a page's): the watchers play from the start.
  for (auto& [code, room] : rooms_)
    if (!room.waiting.empty() && now - room.asked >= state_wait) seat_waiting(room);
}

// Rooms end before any client is marked closing, so players and watchers still hear why, and only
// then are the connections closed. The entries themselves go in closed().
void Lobby::shutdown() {
  std::vector<std::string> codes;
  for (const auto& [code, room] : rooms_) codes.push_back(code);
  for (const std::string& code : codes) end_room(code, "the lobby is shutting down", 0);
  for (auto& [c, client] : clients_) {
    if (client.closing) continue;
    client.closing = true;
    sink_.close(c, 1001, "the lobby is shutting down", false);
  }
}

void Lobby::log_room(const Room& room, const std::string& event) { sink_.log("room " + room.code + " " + event); }

std::string Lobby::status_json(Clock::time_point now) const {
  std::size_t waiting = 0, listed = 0, players = 0, watchers = 0;
  json paths{{"direct", 0}, {"turn", 0}, {"relay", 0}};
  for (const auto& [code, room] : rooms_) {
    // The comparisons add 0 or 1. A room has at least its creator, so it counts 1 player, or 2
    // once the second seat is taken.
    waiting += room.players[1] == 0;
    listed += room.listed && room.players[1] == 0;
    players += 1 + (room.players[1] != 0);
    watchers += room.watchers.size();
    // The path must be one of the three names set above: any other would give a null here, and
    // get<int>() would throw.
    if (!room.path.empty()) paths[room.path] = paths[room.path].get<int>() + 1;
  }
  json closed = json::object();
  for (int f = 0; f < fault_kinds; ++f) closed[fault_name(static_cast<Fault>(f))] = closed_[f];
  return json{{"lobby", "z20-lobby " Z20_VERSION},
              {"uptime_s", std::chrono::duration_cast<std::chrono::seconds>(now - started_).count()},
              {"connections", clients_.size()}, {"rooms", rooms_.size()}, {"rooms_waiting", waiting},
              {"rooms_listed", listed}, {"players", players}, {"watchers", watchers}, {"paths", paths},
              {"bytes_relayed", bytes_relayed_}, {"packets_relayed", packets_relayed_},
              {"packets_dropped", packets_dropped_}, {"max_rooms", config_.max_rooms}, {"closed", closed}}
      .dump();
}

}  // namespace lobby
