// Two z20 processes meet in a room of the real lobby and play the scripted
// fight through its relay, behind a slow TCP forwarder of the tests' own;
// both confirmed traces and records are the same, and the record replays
// natively to that trace. A lobby stopped mid-match ends a relayed match on
// both sides with a message. A watcher checks the room's version and game
// files before it plays a tick of it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "hosts/netplay/frames.h"
#include "hosts/netplay/settings.h"

#include "tests/command/fight_set.h"
#include "tests/lobby/forwarder.h"
#include "tests/lobby/lobby_server.h"
#include "tests/netplay/machines.h"

namespace {

using machines::Process;

class Rooms : public ::testing::Test {
 protected:
  void SetUp() override {
    fight::write(dir);
    machines::write_fight(dir.path());
  }
  static std::vector<std::string> side(const std::string& url, const std::string& room, const std::string& keys) {
    std::vector<std::string> args = {"--headless", "--lobby", url};
    if (room.empty()) {
      args.push_back("--host-room");
    } else {
      args.push_back("--join-room");
      args.push_back(room);
    }
    for (const std::string& a : std::vector<std::string>{"--keys", keys, "--trace", keys + ".jsonl", "--record", keys + ".rec"})
      args.push_back(a);
    return args;
  }
  // The code the host prints as its first line.
  static std::string room_of(const Process& host) {
    for (int i = 0; i < 500; ++i) {
      const std::string out = host.out();
      if (const auto nl = out.find('\n'); nl != std::string::npos) {
        EXPECT_TRUE(out.starts_with("room ")) << out;
        return out.substr(5, nl - 5);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "the host printed no room: " << host.err();
    return {};
  }
  static std::string url(std::uint16_t port) { return "ws://127.0.0.1:" + std::to_string(port) + "/lobby"; }

  fixture::ScratchDir dir;
};

TEST_F(Rooms, FightThroughTheLobbysRelayBehindASlowForwarder) {
  lobbytest::Server lobby;
  lobbytest::Forwarder slow(lobby.port(), 7);
  Process a(side(url(slow.port()), "", "a.keys"), dir.path(), "a");
  const std::string code = room_of(a);
  ASSERT_EQ(code.size(), 8u);
  Process b(side("http://127.0.0.1:" + std::to_string(slow.port()), code, "b.keys"), dir.path(), "b");
  EXPECT_EQ(a.wait(120), 0) << a.err();
  EXPECT_EQ(b.wait(30), 0) << b.err();
  // The host's output is its room's line and then the game's, the same on both sides.
  EXPECT_EQ(a.out(), "room " + code + "\n" + b.out());
  machines::expect_same_fight(dir.path());
  EXPECT_GT(slow.stalls(), 0u);
  const std::string log = lobby.log();
  EXPECT_NE(log.find("room " + code + " joined"), std::string::npos) << log;
  std::cout << "rollbacks: host " << machines::rollbacks(a.err()) << ", joiner " << machines::rollbacks(b.err())
            << "; the forwarder held back " << slow.stalls() << " of " << slow.chunks() << " chunks\n";
}

TEST_F(Rooms, AWatcherFromTheStartPlaysThePlayersConfirmedMatch) {
  lobbytest::Server lobby;
  Process a(side(url(lobby.port()), "", "a.keys"), dir.path(), "a");
  const std::string code = room_of(a);
  std::string typed = code;
  for (char& c : typed) c = static_cast<char>(std::tolower(c));
  Process w({"--headless", "--lobby", url(lobby.port()), "--watch-room", typed, "--trace", "w.jsonl"}, dir.path(), "w");
  Process b(side(url(lobby.port()), code, "b.keys"), dir.path(), "b");
  EXPECT_EQ(a.wait(120), 0) << a.err();
  EXPECT_EQ(b.wait(30), 0) << b.err();
  EXPECT_EQ(w.wait(30), 0) << w.err();
  machines::expect_same_fight(dir.path());
  EXPECT_EQ(fight::read(dir.path() / "w.jsonl"), fight::read(dir.path() / "a.keys.jsonl"));
  EXPECT_EQ(w.out(), b.out());
  EXPECT_NE(lobby.log().find("room " + code + " watched by"), std::string::npos) << lobby.log();
}

TEST_F(Rooms, AWatcherJoiningMidMatchPlaysOnFromTheHostsStateOfAConfirmedTick) {
  lobbytest::Server lobby;
  Process a(side(url(lobby.port()), "", "a.keys"), dir.path(), "a");
  const std::string code = room_of(a);
  Process b(side(url(lobby.port()), code, "b.keys"), dir.path(), "b");
  // About the middle of the fight: a third of the host's trace written.
  for (int i = 0; i < 600 && fight::read(dir.path() / "a.keys.jsonl").size() < 10000; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  Process w({"--headless", "--lobby", url(lobby.port()), "--watch-room", code, "--trace", "w.jsonl"}, dir.path(), "w");
  EXPECT_EQ(a.wait(120), 0) << a.err();
  EXPECT_EQ(b.wait(30), 0) << b.err();
  EXPECT_EQ(w.wait(30), 0) << w.err() << a.err() << lobby.log();
  machines::expect_same_fight(dir.path());
  // The watcher's trace is the players' from the state's tick on.
  const std::string players = fight::read(dir.path() / "a.keys.jsonl"), watched = fight::read(dir.path() / "w.jsonl");
  const auto all = fight::lines(players), seen = fight::lines(watched);
  ASSERT_GT(seen.size(), 20u);
  EXPECT_LT(seen.size(), all.size() * 3 / 4) << "it came late";
  EXPECT_TRUE(players.ends_with(watched));
}

TEST_F(Rooms, AWatcherWhoLosesTheLobbySaysSoAndThePlayersPlayOn) {
  lobbytest::Server lobby;
  lobbytest::Forwarder to_watcher(lobby.port(), 0);
  Process a(side(url(lobby.port()), "", "a.keys"), dir.path(), "a");
  const std::string code = room_of(a);
  auto w = std::make_unique<Process>(
      std::vector<std::string>{"--headless", "--lobby", url(to_watcher.port()), "--watch-room", code}, dir.path(), "w");
  Process b(side(url(lobby.port()), code, "b.keys"), dir.path(), "b");
  std::this_thread::sleep_for(std::chrono::seconds(3));  // the fight is under way, watched
  to_watcher.cut();
  EXPECT_EQ(w->wait(20), 4) << w->err();
  EXPECT_NE(w->err().find("z20: the lobby's connection was lost"), std::string::npos) << w->err();
  EXPECT_EQ(a.wait(120), 0) << a.err();
  EXPECT_EQ(b.wait(30), 0) << b.err();
  machines::expect_same_fight(dir.path());
}

// The room's host plays on a copy of the set with one fighter's move
// changed; the watcher has the set as it was.
TEST_F(Rooms, AWatcherWithOtherGameFilesThanTheRoomsIsRefusedBeforeATick) {
  namespace fs = std::filesystem;
  fs::create_directory(dir.path() / "other");
  for (const auto& e : fs::directory_iterator(dir.path()))
    if (e.path().extension() == ".act" || e.path().extension() == ".pcx") fs::copy(e.path(), dir.path() / "other");
  fs::copy(dir.path() / "a3.act", dir.path() / "other" / "a2.act", fs::copy_options::overwrite_existing);
  lobbytest::Server lobby;
  std::vector<std::string> host = side(url(lobby.port()), "", "a.keys");
  host.insert(host.begin() + 1, {"--data", "other"});
  Process a(host, dir.path(), "a");
  const std::string code = room_of(a);
  Process w({"--headless", "--lobby", url(lobby.port()), "--watch-room", code, "--trace", "w.jsonl"}, dir.path(), "w");
  EXPECT_EQ(w.wait(20), netplay::refused_status) << w.err();
  EXPECT_NE(w.err().find("z20: the room's game files differ from these (fingerprint "), std::string::npos) << w.err();
  EXPECT_NE(w.err().find("); both need the same set"), std::string::npos) << w.err();
  EXPECT_EQ(fight::read(dir.path() / "w.jsonl"), "") << "no pass shown";
  EXPECT_EQ(a.wait(0), -1) << "the host waits on for its joiner: " << a.err();
}

// A room's creator of the test's own: one of an older z20, which says
// nothing of its version and game files, and one of another version.
TEST_F(Rooms, AWatcherOfARoomThatIsNotOfThisVersionOrDoesNotSayIsRefused) {
  const netplay::Hello older{1, 0x1234, "0.0.1"};
  struct Case {
    const char* what;
    bool says;
    const char* told;
  };
  const std::vector<Case> cases = {
      {"an older z20's room", false, "z20: the room does not say its version and game files"},
      {"another version's room", true, "z20: the room runs z20 0.0.1, this is z20 "},
  };
  lobbytest::Server lobby;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lobbytest::Client creator(lobby.port());
    creator.send({{"type", "create"}, {"relay", true}});
    const std::string code = creator.next().at("code");
    Process w({"--headless", "--lobby", url(lobby.port()), "--watch-room", code, "--trace", "w.jsonl"}, dir.path(), "w");
    creator.next();  // the count of watchers: it sits
    if (c.says) creator.send_binary(netplay::hello_frame(code, older));
    creator.send_binary(lobbytest::relay_frame(code, {1, 0, 0, 0, 1, 0}, netplay::kind_keys));
    EXPECT_EQ(w.wait(20), netplay::refused_status) << w.err();
    EXPECT_NE(w.err().find(c.told), std::string::npos) << w.err();
    EXPECT_EQ(fight::read(dir.path() / "w.jsonl"), "") << "no pass shown";
  }
}

TEST_F(Rooms, TheLobbyStoppedMidMatchEndsARelayedMatchWithAMessage) {
  auto lobby = std::make_unique<lobbytest::Server>();
  Process a(side(url(lobby->port()), "", "a.keys"), dir.path(), "a");
  const std::string code = room_of(a);
  Process b(side(url(lobby->port()), code, "b.keys"), dir.path(), "b");
  std::this_thread::sleep_for(std::chrono::seconds(3));  // the fight is under way
  EXPECT_EQ(lobby->stop(), 0);
  lobby.reset();
  for (Process* p : {&a, &b}) {
    EXPECT_EQ(p->wait(20), 4) << p->err();
    EXPECT_NE(p->err().find("z20: the lobby"), std::string::npos) << p->err();
  }
}

TEST_F(Rooms, ACodeThatIsNoRoomEndsTheJoinerWithTheLobbysMessage) {
  lobbytest::Server lobby;
  Process b(side(url(lobby.port()), "ZZZZZZZZ", "b.keys"), dir.path(), "b");
  EXPECT_EQ(b.wait(20), 4);
  EXPECT_NE(b.err().find("z20: no room has the code ZZZZZZZZ"), std::string::npos) << b.err();
}

}  // namespace
