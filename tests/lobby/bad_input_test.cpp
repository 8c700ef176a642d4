// Bad input from one connection gets its answer, and the room beside it
// plays on: a table of bad messages against the real lobby.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "tests/lobby/lobby_server.h"

namespace {

using lobbytest::Bytes;
using lobbytest::Client;
using lobbytest::json;

// Two players in a room, relaying a packet each way.
struct Room {
  std::unique_ptr<Client> a, b;
  std::string code;

  // Each step waits for the lobby's answer, since b can join only once a's reply has given the
  // code. Both "paired" messages are taken here, so the next text either client reads belongs to a
  // later request.
  explicit Room(std::uint16_t port) : a(std::make_unique<Client>(port)), b(std::make_unique<Client>(port)) {
    a->send({{"type", "create"}});
    code = a->next().at("code");
    b->send({{"type", "join"}, {"code", code}});
    EXPECT_EQ(a->next().at("type"), "paired");
    EXPECT_EQ(b->next().at("type"), "paired");
  }

  // Both players are still served.
  void served(const std::string& after) {
    // Both packets are sent before either is read, so the two directions are in flight together.
    // The receiver must get the frame exactly as sent, kind byte and code included. next() returns
    // the oldest queued text, so the pong with id 7 also shows that nothing else was sent to
    // player a in the meantime.
    SCOPED_TRACE("the room beside, after " + after);
    const Bytes one{'Z', 'N', 2, 1}, two{'Z', 'N', 2, 2};
    a->send_binary(lobbytest::relay_frame(code, one));
    b->send_binary(lobbytest::relay_frame(code, two));
    EXPECT_EQ(b->next_binary(), lobbytest::relay_frame(code, one));
    EXPECT_EQ(a->next_binary(), lobbytest::relay_frame(code, two));
    a->send({{"type", "ping"}, {"id", 7}});
    EXPECT_EQ(a->next(), json({{"type", "pong"}, {"id", 7}}));
  }
};

// A message that costs the sender its connection. `act` gets the code of the room beside, for the
// cases that aim a packet at a room the client is not in.
struct Fatal {
  const char* name;
  std::function<void(Client&, const std::string& other_room)> act;
  int code;             // 0: any close
  const char* message;  // null: the close frame's code alone says it
};

// Built once, on the first call, and returned by reference, so the test can also use its size for
// the relay count at the end. The order in which the lobby checks shows in the expected answers:
// the oversized packet comes from a client in no room, yet the answer is "message too big" and not
// "relay packet outside a room".
const std::vector<Fatal>& fatal_cases() {
  static const std::vector<Fatal> cases = {
      {"malformed JSON", [](Client& c, auto&) { c.send_text("{\"type\":"); }, 1008, "not JSON"},
      {"invalid UTF-8", [](Client& c, auto&) { c.send_text("{\"type\":\"ping\",\"x\":\"\xff\xfe\"}"); }, 1007, nullptr},
      {"not an object", [](Client& c, auto&) { c.send_text("[1,2]"); }, 1008, "not a message: type missing"},
      {"no type", [](Client& c, auto&) { c.send({{"kind", "create"}}); }, 1008, "not a message: type missing"},
      {"unknown type", [](Client& c, auto&) { c.send({{"type", "dance"}}); }, 1008, "unknown message type 'dance'"},
      {"a field of the wrong kind", [](Client& c, auto&) { c.send({{"type", "join"}, {"code", 7}}); }, 1008,
       "bad message: code"},
      {"a flag that is not true or false",
       [](Client& c, auto&) { c.send({{"type", "create"}, {"relay", "yes"}}); }, 1008, "bad message: relay"},
      {"an SDP too long",
       [](Client& c, auto&) {
         // The client opens a room first, so the offer is not answered with "you are not in a
         // room". No second player has joined, and the length is still what closes the connection.
         c.send({{"type", "create"}});
         c.next();
         c.send({{"type", "offer"}, {"sdp", std::string(13000, 'v')}});
       },
       1008, "bad message: sdp"},
      {"nested too deep", [](Client& c, auto&) { c.send_text(R"({"type":"ping","x":[[[[[[1]]]]]]})"); }, 1008,
       "bad message: nested too deep"},
      {"an oversized text frame",
       [](Client& c, auto&) { c.send({{"type", "ping"}, {"pad", std::string(17000, 'x')}}); }, 1009,
       "message too big"},
      {"an oversized relay packet",
       [](Client& c, const std::string& other) { c.send_binary(lobbytest::relay_frame(other, Bytes(1201, 0))); },
       1009, "message too big"},
      {"an oversized hello",
       [](Client& c, auto&) {
         // The client's own room and code are used, so only the size is wrong: 65 bytes is too
         // much for kind 4, though far below the 1201 that the case above needs.
         c.send({{"type", "create"}});
         const std::string code = c.next().at("code");
         c.send_binary(lobbytest::relay_frame(code, Bytes(65, 0x30), 4));
       },
       1009, "message too big"},
      // Closed while it still sends: the close frame may be lost to the reset.
      {"a frame beyond any limit", [](Client& c, auto&) { c.send_binary(Bytes(70000, 1)); }, 0, nullptr},
      {"a flood",
       [](Client& c, auto&) {
         // The pongs are left unread here. closed() queues them while it reads on to the close
         // frame.
         for (int i = 0; i < 60; ++i) c.send({{"type", "ping"}});
       },
       1008, "too many messages"},
      {"a relay packet outside a room",
       [](Client& c, const std::string& other) { c.send_binary(lobbytest::relay_frame(other, {1, 2})); }, 1008,
       "relay packet outside a room"},
      {"a relay packet for another room",
       [](Client& c, const std::string& other) {
         // Being in a room of its own sets this case apart from the one above: the packet is
         // refused for its code, not for the lack of a room.
         c.send({{"type", "create"}});
         c.next();
         c.send_binary(lobbytest::relay_frame(other, {1, 2}));
       },
       1008, "relay packet for another room"},
      {"a relay packet too short", [](Client& c, auto&) { c.send_binary({1, 'A', 'B'}); }, 1008,
       "bad relay packet"},
      {"a relay packet of an unknown kind",
       [](Client& c, const std::string& other) { c.send_binary(lobbytest::relay_frame(other, {1}, 9)); }, 1008,
       "bad relay packet"},
  };
  return cases;
}

TEST(LobbyBadInput, EachFaultClosesItsConnectionWithItsReasonAndTheRoomBesidePlaysOn) {
  lobbytest::Server server;
  Room room(server.port());
  for (const Fatal& bad : fatal_cases()) {
    SCOPED_TRACE(bad.name);
    // A new connection for each case, since the one before was closed by its fault.
    Client c(server.port());
    bad.act(c, room.code);
    const lobbytest::Closed closed = c.closed();
    // Without a fixed code, any end will do except -1, which closed() returns when its time runs
    // out. A connection reset before a close frame was read gives 0 and passes.
    if (bad.code) {
      EXPECT_EQ(closed.code, bad.code);
    } else {
      EXPECT_NE(closed.code, -1) << "still open";
    }
    // The reason must arrive twice: in an error message before the close, and in the close frame
    // itself.
    if (bad.message) {
      EXPECT_EQ(closed.reason, bad.message);
      EXPECT_EQ(closed.last_error, bad.message);
    }
    room.served(bad.name);
  }
  // The rooms that some cases created must be gone with their connections, which leaves the one
  // beside. The four too big are the three cases closed with 1009 and the 70000-byte frame. Each
  // case is followed by served(), which relays two packets, so 18 cases make at least 36.
  const json status = json::parse(lobbytest::http_request(server.port(), "GET", "/status").body);
  EXPECT_EQ(status.at("rooms"), 1);
  EXPECT_EQ(status.at("closed").at("not_json"), 2);
  EXPECT_EQ(status.at("closed").at("too_big"), 4);
  EXPECT_EQ(status.at("closed").at("other_room"), 1);
  EXPECT_GE(status.at("packets_relayed"), 2 * fatal_cases().size());
}

// A message that is answered with an error while the connection stays usable. A case that first
// creates a room must take that reply itself, because the test expects the error as the next text.
struct Refusal {
  const char* name;
  std::function<void(Client&, const std::string& other_room)> act;
  const char* message;
};

TEST(LobbyBadInput, RefusalsAreAnsweredAndTheConnectionStaysOpen) {
  lobbytest::Server server;
  Room room(server.port());
  // The unknown code is sent in small letters and comes back in capitals, so the lobby changes the
  // case before it looks the code up.
  const std::vector<Refusal> cases = {
      {"a third joiner", [](Client& c, auto& other) { c.send({{"type", "join"}, {"code", other}}); },
       "the room is full"},
      {"a code that does not exist", [](Client& c, auto&) { c.send({{"type", "join"}, {"code", "zzzzzzzz"}}); },
       "no room has the code ZZZZZZZZ"},
      {"not a code", [](Client& c, auto&) { c.send({{"type", "join"}, {"code", "0O1I0O1I"}}); }, "not a room code"},
      {"a signal outside a room", [](Client& c, auto&) { c.send({{"type", "offer"}, {"sdp", "v=0"}}); },
       "you are not in a room"},
      {"a leave outside a room", [](Client& c, auto&) { c.send({{"type", "leave"}}); }, "you are not in a room"},
      {"a signal before the joiner",
       [](Client& c, auto&) {
         c.send({{"type", "create"}});
         c.next();
         c.send({{"type", "candidate"}, {"candidate", ""}});
       },
       "the other player is not here yet"},
      {"a second room",
       [](Client& c, auto&) {
         c.send({{"type", "create"}});
         c.next();
         c.send({{"type", "create"}});
       },
       "you are in a room already"},
      {"a player watching",
       [](Client& c, auto& other) {
         c.send({{"type", "create"}});
         c.next();
         c.send({{"type", "watch"}, {"code", other}});
       },
       "you are in a room already"},
      {"a watch of a code that does not exist",
       [](Client& c, auto&) { c.send({{"type", "watch"}, {"code", "zzzzzzzz"}}); }, "no room has the code ZZZZZZZZ"},
  };
  for (const Refusal& bad : cases) {
    SCOPED_TRACE(bad.name);
    Client c(server.port());
    bad.act(c, room.code);
    // The whole object is compared, so a field beside type and message would fail too. The ping
    // after it shows that the connection is still served.
    EXPECT_EQ(c.next(), json({{"type", "error"}, {"message", bad.message}}));
    c.send({{"type", "ping"}});
    EXPECT_EQ(c.next().at("type"), "pong");
    room.served(bad.name);
  }
}

// One end of a room stops reading while the other keeps sending, until the lobby drops the slow
// one and tells its partner. The room beside must not notice.
TEST(LobbyBadInput, ASlowReaderIsClosedAndItsSenderPlaysOn) {
  lobbytest::Server server;
  Room room(server.port());
  // A player who never reads, with a small receive buffer, and a partner
  // who relays full packets at the rate allowed.
  Client slow(server.port(), "/lobby", 4096);
  Client fast(server.port());
  slow.send({{"type", "create"}});
  const std::string code = slow.next().at("code");
  fast.send({{"type", "join"}, {"code", code}});
  EXPECT_EQ(fast.next().at("type"), "paired");
  bool ended = false;
  // The first 200 packets go out without a pause, 240000 bytes of payload to fill the buffers.
  // After that one goes every 10 ms, so the loop gives up after about 28 seconds of pauses.
  for (int i = 0; i < 3000 && !ended; ++i) {
    fast.send_binary(lobbytest::relay_frame(code, Bytes(1200, 7)));
    std::this_thread::sleep_for(std::chrono::milliseconds(i < 200 ? 0 : 10));
    // Every 50 packets a ping is sent and the texts are read up to its pong. An "ended" message
    // sent before the pong is found on the way, without waiting on a timeout that would mark the
    // client closed.
    if (i % 50 == 0) {
      fast.send({{"type", "ping"}});
      for (json m = fast.next(); m.at("type") != "pong"; m = fast.next())
        if (m.at("type") == "ended") ended = m.at("message") == "the other player left";
    }
  }
  EXPECT_TRUE(ended);
  room.served("a slow reader");
  const json status = json::parse(lobbytest::http_request(server.port(), "GET", "/status").body);
  EXPECT_EQ(status.at("closed").at("too_slow"), 1);
  EXPECT_NE(server.log().find("closed: too slow to read"), std::string::npos);
}

}  // namespace
