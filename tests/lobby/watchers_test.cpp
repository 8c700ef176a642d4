// Watchers of a live room in the real lobby: their seats, the creator's
// hello first and its key frames handed to every watcher and to no player, a watcher who comes
// late, a watcher's faults and its slowness costing the players nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "tests/lobby/lobby_server.h"

namespace {

using lobbytest::Bytes;
using lobbytest::Client;
using lobbytest::json;

// Plays one room with a creator, a joiner and a changing number of watchers, and checks who
// receives which frame and in what order. Frames of kind 1 pass between the players; kinds 2, 3
// and 4 (keys, state, hello) go from the creator to the watchers. Room pairs the players,
// watcher() seats a watcher, and served() shows afterwards that the players noticed nothing.
// Seating or losing a watcher puts a count in the creator's queue, so a test takes it with
// count_is() before it expects any other text there.
constexpr std::uint8_t keys_kind = 2, hello_kind = 4;

// Two players in a room.
struct Room {
  std::unique_ptr<Client> a, b;
  std::string code;

  // The creator goes first because the joiner needs the code from its reply. Taking both "paired"
  // messages leaves the two queues empty, which count_is() and served() rely on.
  explicit Room(std::uint16_t port) : a(std::make_unique<Client>(port)), b(std::make_unique<Client>(port)) {
    a->send({{"type", "create"}, {"relay", true}});
    code = a->next().at("code");
    b->send({{"type", "join"}, {"code", code}, {"relay", true}});
    EXPECT_EQ(a->next().at("type"), "paired");
    EXPECT_EQ(b->next().at("type"), "paired");
  }

  // The creator hears the count of watchers.
  void count_is(int n) { EXPECT_EQ(a->next(), json({{"type", "watchers"}, {"count", n}})); }

  // The players still relay to each other, and nothing else came to the joiner.
  void served(const std::string& after) {
    SCOPED_TRACE("the players, after " + after);
    const Bytes one{'Z', 'N', 2, 1}, two{'Z', 'N', 2, 2};
    a->send_binary(lobbytest::relay_frame(code, one));
    b->send_binary(lobbytest::relay_frame(code, two));
    EXPECT_EQ(b->next_binary(), lobbytest::relay_frame(code, one));
    EXPECT_EQ(a->next_binary(), lobbytest::relay_frame(code, two));
    // The pong works as a marker: the lobby's messages to one connection arrive in order, so any
    // stray text sent to the joiner earlier would be read in its place.
    b->send({{"type", "ping"}, {"id", 3}});
    EXPECT_EQ(b->next(), json({{"type", "pong"}, {"id", 3}}));
  }
};

// A frame of a state: kind 3, the code, offset and total (u32), the bytes.
Bytes state_frame(const std::string& code, std::uint32_t offset, std::uint32_t total, const Bytes& bytes) {
  Bytes payload(8 + bytes.size(), 0);
  // Both numbers are written low byte first. Offset 16384 (0x4000) becomes 00 40 00 00 and total
  // 16484 (0x4064) becomes 64 40 00 00.
  for (int i = 0; i < 4; ++i) {
    payload[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(offset >> (8 * i));
    payload[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(total >> (8 * i));
  }
  std::copy(bytes.begin(), bytes.end(), payload.begin() + 8);
  return lobbytest::relay_frame(code, payload, 3);
}

// Takes the "watching" reply itself, so the first thing a caller reads is room traffic. The count
// sent to the creator is left for the caller to take.
std::unique_ptr<Client> watcher(std::uint16_t port, const std::string& code, int rcvbuf = 0) {
  auto w = std::make_unique<Client>(port, "/lobby", rcvbuf);
  w->send({{"type", "watch"}, {"code", code}});
  EXPECT_EQ(w->next(), json({{"type", "watching"}, {"code", code}}));
  return w;
}

TEST(LobbyWatchers, ThirtyTwoSeatsTheKeysToEachWatcherAndToNoPlayer) {
  lobbytest::Server server;
  Room room(server.port());
  std::vector<std::unique_ptr<Client>> watchers;
  // No keys have been sent yet, so these watchers need no state: the creator hears the counts and
  // no "state-wanted" between them.
  for (int i = 1; i <= 32; ++i) {
    watchers.push_back(watcher(server.port(), room.code));
    room.count_is(i);
  }
  Client refused(server.port());
  refused.send({{"type", "watch"}, {"code", room.code}});
  EXPECT_EQ(refused.next(), json({{"type", "error"}, {"message", "the room has no seat left"}}));
  refused.send({{"type", "ping"}});
  EXPECT_EQ(refused.next().at("type"), "pong") << "a refused watcher may try another room";

  const Bytes first = lobbytest::relay_frame(room.code, {1, 0, 0, 0, 2, 0, 1, 0x1e}, keys_kind);
  room.a->send_binary(first);
  // Keys from the joiner are dropped without a fault: its connection stays open and is used again
  // below.
  room.b->send_binary(lobbytest::relay_frame(room.code, {1, 0, 0, 0, 1, 1, 0x30}, keys_kind));
  room.a->send_binary(lobbytest::relay_frame(room.code, {'Z', 'N'}));  // a game packet: the joiner's alone
  for (auto& w : watchers) EXPECT_EQ(w->next_binary(), first);
  // Silence can only be shown by waiting, so just one watcher is asked, for 300 ms.
  EXPECT_FALSE(watchers.back()->next_binary(300)) << "neither the joiner's keys nor a game packet";
  // The creator's keys were sent before this packet, so had they gone to the joiner too, they
  // would be read here first.
  EXPECT_EQ(room.b->next_binary(), lobbytest::relay_frame(room.code, {'Z', 'N'}));
  json status = json::parse(lobbytest::http_request(server.port(), "GET", "/status").body);
  EXPECT_EQ(status.at("watchers"), 32);
  EXPECT_EQ(status.at("players"), 2);

  // Watchers who close (the one that timed out above) or leave change nothing
  // for the players; a seat is free again.
  watchers.pop_back();
  room.count_is(31);
  watchers[0]->send({{"type", "leave"}});
  EXPECT_EQ(watchers[0]->next(), json({{"type", "ended"}, {"code", room.code}, {"message", "you left the room"}}));
  room.count_is(30);
  room.served("two watchers went");
  // Keys have been sent by now, so this seat makes the lobby ask the creator for a state, after it
  // has told the count.
  auto late = watcher(server.port(), room.code);
  room.count_is(31);
  EXPECT_EQ(room.a->next(), json({{"type", "state-wanted"}}));
  room.a->send_binary(state_frame(room.code, 0, 3, {7, 8, 9}));
  EXPECT_EQ(late->next_binary(), state_frame(room.code, 0, 3, {7, 8, 9}));
  EXPECT_EQ(late->next_binary(), first) << "the keys kept for one who comes later";
  status = json::parse(lobbytest::http_request(server.port(), "GET", "/status").body);
  EXPECT_EQ(status.at("watchers"), 31);

  room.b->send({{"type", "leave"}});
  // Watchers are told "a player left", whichever of the two it was, and lose the room but not the
  // connection.
  EXPECT_EQ(late->next(), json({{"type", "ended"}, {"code", room.code}, {"message", "a player left"}}));
  late->send({{"type", "ping"}});
  EXPECT_EQ(late->next().at("type"), "pong") << "the watcher's connection stays open";
}

// Two watchers come after the first keys and before any state. The lobby asks the creator once,
// holds the keys meanwhile, and then gives both the state followed by every key frame from the
// first on.
TEST(LobbyWatchers, WatchersAfterTheStartGetAStateAskedOnceThenTheKeys) {
  lobbytest::Server server;
  Room room(server.port());
  const Bytes first = lobbytest::relay_frame(room.code, {1, 0, 0, 0, 1, 0}, keys_kind);
  const Bytes second = lobbytest::relay_frame(room.code, {2, 0, 0, 0, 1, 1, 0x1e}, keys_kind);
  const Bytes third = lobbytest::relay_frame(room.code, {3, 0, 0, 0, 1, 0}, keys_kind);
  room.a->send_binary(first);
  auto w1 = watcher(server.port(), room.code);
  room.count_is(1);
  EXPECT_EQ(room.a->next(), json({{"type", "state-wanted"}}));
  auto w2 = watcher(server.port(), room.code);
  room.count_is(2);
  room.a->send_binary(second);  // kept for them, not sent before the state
  // A state in two pieces: 16384 bytes at offset 0, then 100 at offset 16384, which reaches the
  // total of 16484 and completes it.
  const Bytes part1(16384, 5), part2(100, 6);
  room.a->send_binary(state_frame(room.code, 0, 16484, part1));
  room.a->send_binary(state_frame(room.code, 16384, 16484, part2));
  room.a->send_binary(third);
  // The second key frame was sent before the state but must arrive after it, in its old place
  // between the first and the third.
  for (auto* w : {w1.get(), w2.get()}) {
    EXPECT_EQ(w->next_binary(), state_frame(room.code, 0, 16484, part1));
    EXPECT_EQ(w->next_binary(), state_frame(room.code, 16384, 16484, part2));
    EXPECT_EQ(w->next_binary(), first);
    EXPECT_EQ(w->next_binary(), second);
    EXPECT_EQ(w->next_binary(), third);
  }
  // A second "state-wanted" would stand in the queue before this pong.
  room.a->send({{"type", "ping"}});
  EXPECT_EQ(room.a->next().at("type"), "pong") << "asked once for both";
  room.served("a state");

  // A state that does not hold together is the creator's fault: its room ends.
  auto w3 = watcher(server.port(), room.code);
  room.count_is(3);
  EXPECT_EQ(room.a->next(), json({{"type", "state-wanted"}}));
  // Eleven bytes for a total of ten: the piece runs past the end the frame itself declares.
  room.a->send_binary(state_frame(room.code, 0, 10, Bytes(11, 1)));
  EXPECT_EQ(room.a->closed().reason, "bad relay packet");
  EXPECT_EQ(w3->next(), json({{"type", "ended"}, {"code", room.code}, {"message", "a player left"}}));
}

TEST(LobbyWatchers, ALateWatcherWhoseCreatorSendsNoStateGetsTheKeysFromTheStart) {
  lobbytest::Server server;
  Room room(server.port());
  const Bytes first = lobbytest::relay_frame(room.code, {1, 0, 0, 0, 1, 0}, keys_kind);
  room.a->send_binary(first);
  auto w = watcher(server.port(), room.code);
  room.count_is(1);
  EXPECT_EQ(room.a->next(), json({{"type", "state-wanted"}}));  // and never answered
  // The lobby waits a while for the state before it falls back to the kept keys, so this read is
  // given more than the usual 5000 ms.
  EXPECT_EQ(w->next_binary(8000), first);
  Client now(server.port());  // one that takes no state
  // With "state" false there is nothing to wait for, and the keys must come within a second.
  now.send({{"type", "watch"}, {"code", room.code}, {"state", false}});
  EXPECT_EQ(now.next(), json({{"type", "watching"}, {"code", room.code}}));
  EXPECT_EQ(now.next_binary(1000), first);
}

// The creator's hello reaches every watcher before anything else of the
// room's, those seated when it comes and those who come later, whatever they
// asked for; the joiner's is nobody's.
TEST(LobbyWatchers, TheCreatorsHelloIsEachWatchersFirstFrame) {
  lobbytest::Server server;
  Room room(server.port());
  EXPECT_EQ(room.a->welcome().at("protocol"), 2) << "the protocol that carries the hello";
  auto early = watcher(server.port(), room.code);
  room.count_is(1);
  const Bytes hello = lobbytest::relay_frame(room.code, {1, 0, 0x78, 0x56, 0x34, 0x12, 5, '0', '.', '1', '.', '0'}, hello_kind);
  const Bytes keys = lobbytest::relay_frame(room.code, {1, 0, 0, 0, 1, 0}, keys_kind);
  // Sent ahead of the creator's hello, so that one wrongly passed on could show up as a watcher's
  // first frame.
  room.b->send_binary(lobbytest::relay_frame(room.code, {1, 0, 1, 1, 1, 1, 1, 'x'}, hello_kind));
  room.a->send_binary(hello);
  room.a->send_binary(keys);
  EXPECT_EQ(early->next_binary(), hello);
  EXPECT_EQ(early->next_binary(), keys);

  Client from_start(server.port());
  from_start.send({{"type", "watch"}, {"code", room.code}, {"state", false}});
  EXPECT_EQ(from_start.next(), json({{"type", "watching"}, {"code", room.code}}));
  EXPECT_EQ(from_start.next_binary(), hello);
  EXPECT_EQ(from_start.next_binary(), keys);
  // The watcher without a state is counted like the others. The next text is the count for the
  // late one, so no "state-wanted" was sent on its behalf.
  room.count_is(2);

  auto late = watcher(server.port(), room.code);
  room.count_is(3);
  EXPECT_EQ(room.a->next(), json({{"type", "state-wanted"}}));
  // Read before the creator has sent its state, which shows that the hello, unlike the keys, is
  // not held back for it.
  EXPECT_EQ(late->next_binary(), hello) << "before the state it waits for";
  room.a->send_binary(state_frame(room.code, 0, 2, {7, 8}));
  EXPECT_EQ(late->next_binary(), state_frame(room.code, 0, 2, {7, 8}));
  EXPECT_EQ(late->next_binary(), keys);
  room.served("the hellos");
  for (auto* w : {early.get(), &from_start, late.get()}) EXPECT_FALSE(w->next_binary(300)) << "nor the joiner's";
}

// One offence of a watcher: `act` commits it on a seated connection, and `name` labels the case in
// failure output.
struct Fault {
  const char* name;
  std::function<void(Client&, const std::string& code)> act;
};

TEST(LobbyWatchers, AWatcherSendingMoreThanPingAndLeaveIsClosedAndTheRoomPlaysOn) {
  lobbytest::Server server;
  Room room(server.port());
  const std::vector<Fault> cases = {
      {"a relay packet", [](Client& c, auto& code) { c.send_binary(lobbytest::relay_frame(code, {1, 2})); }},
      {"keys of its own",
       [](Client& c, auto& code) { c.send_binary(lobbytest::relay_frame(code, {1, 0, 0, 0, 1, 0}, keys_kind)); }},
      {"a hello of its own",
       [](Client& c, auto& code) { c.send_binary(lobbytest::relay_frame(code, {1, 0, 0, 0, 0, 0, 1, 'x'}, hello_kind)); }},
      {"an offer", [](Client& c, auto&) { c.send({{"type", "offer"}, {"sdp", "v=0"}}); }},
      {"a create", [](Client& c, auto&) { c.send({{"type", "create"}}); }},
      {"a second watch", [](Client& c, auto& code) { c.send({{"type", "watch"}, {"code", code}}); }},
  };
  // Every case seats a new watcher, because the offence costs the last one its connection. The
  // room is the same throughout, so harm done to it by one case would show in the next.
  for (const Fault& bad : cases) {
    SCOPED_TRACE(bad.name);
    auto w = watcher(server.port(), room.code);
    room.count_is(1);
    bad.act(*w, room.code);
    const lobbytest::Closed closed = w->closed();
    // 1008 is WebSocket's code for a policy violation. The same text comes twice, as an "error"
    // message and as the close reason.
    EXPECT_EQ(closed.code, 1008);
    EXPECT_EQ(closed.reason, "a watcher sends only ping and leave");
    EXPECT_EQ(closed.last_error, "a watcher sends only ping and leave");
    room.count_is(0);
    room.served(bad.name);
  }
  const json status = json::parse(lobbytest::http_request(server.port(), "GET", "/status").body);
  // One closed watcher for each case, under a counter of its own.
  EXPECT_EQ(status.at("closed").at("watcher"), static_cast<int>(cases.size()));
  EXPECT_EQ(status.at("rooms"), 1);
}

// The watcher takes a small receive buffer and stops reading, so frames pile up until the lobby
// gives it up. How many the system's buffers swallow first varies, so the test sends until it sees
// the drop instead of after a fixed number.
TEST(LobbyWatchers, ASlowWatcherIsDroppedAndThePlayersPlayOn) {
  lobbytest::Server server;
  Room room(server.port());
  auto slow = watcher(server.port(), room.code, 4096);  // never reads again
  room.count_is(1);
  bool dropped = false;
  // The limit is 3000 frames of 1200 bytes, about 3.6 MB. The first 200 go out at once to fill the
  // buffers, the rest 10 ms apart, so the lobby has time to act between them.
  for (int i = 0; i < 3000 && !dropped; ++i) {
    room.a->send_binary(lobbytest::relay_frame(room.code, Bytes(1200, 7), keys_kind));
    std::this_thread::sleep_for(std::chrono::milliseconds(i < 200 ? 0 : 10));
    if (i % 50 == 0) {
      room.a->send({{"type", "ping"}});
      // Reads everything queued up to the pong; a count of 0 among it is the sign of the drop.
      // Emptying the queue here also leaves nothing of the creator's unread before served().
      for (json m = room.a->next(); m.at("type") != "pong"; m = room.a->next())
        dropped = dropped || m == json({{"type", "watchers"}, {"count", 0}});
    }
  }
  EXPECT_TRUE(dropped);
  room.served("a slow watcher");
  const json status = json::parse(lobbytest::http_request(server.port(), "GET", "/status").body);
  // The drop is counted as slowness and the room is still there: only the watcher paid for it.
  EXPECT_EQ(status.at("closed").at("too_slow"), 1);
  EXPECT_EQ(status.at("watchers"), 0);
  EXPECT_EQ(status.at("rooms"), 1);
}

}  // namespace
