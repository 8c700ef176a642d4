// Rooms in the real lobby: a match's whole way through it (create, list,
// join, signalling, relay, leave), TURN credentials coturn accepts, the idle
// end, the end at SIGTERM, the page's files and /status.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "hosts/lobby/codes.h"
#include "tests/lobby/lobby_server.h"

namespace {

namespace fs = std::filesystem;
using lobbytest::Bytes;
using lobbytest::Client;
using lobbytest::json;

// Drives a running lobby through WebSocket messages, binary relay frames and plain HTTP, and
// checks its replies field by field. Each test starts a Server of its own, so rooms, limits and
// counters begin from nothing. A connection's messages are read in the order they arrive, so one
// that does not matter to a test still has to be taken with next() before the one that does. The
// TURN test adds a second process, Coturn, to judge the credentials handed out at pairing, and the
// site test builds a folder on disk and asks for its files.
TEST(LobbyRooms, AMatchFromCreateToLeave) {
  lobbytest::Server server;
  // Clients are declared after the server, so they are destroyed, and their connections closed,
  // before it stops. The looker never enters a room: that is why /status below shows 3 connections
  // but 2 players.
  Client a(server.port()), b(server.port()), looker(server.port());
  EXPECT_EQ(a.welcome().at("type"), "welcome");
  EXPECT_EQ(a.welcome().at("ice_policy"), "all");
  a.send({{"type", "create"}, {"listed", true}, {"game", "z20 0.1.0 1a2b3c4d"}});
  const json created = a.next();
  const std::string code = created.at("code");
  EXPECT_TRUE(lobby::read_code(code)) << code;
  EXPECT_EQ(created.at("link"), "http://127.0.0.1:" + std::to_string(server.port()) + "/#join=" + code);
  EXPECT_EQ(created.at("side"), "a");

  looker.send({{"type", "list"}});
  const json listed = looker.next().at("rooms");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].at("code"), code);
  EXPECT_EQ(listed[0].at("game"), "z20 0.1.0 1a2b3c4d");

  // The joiner sends the code in lower case, and "paired" must answer with the code as it was
  // created, so the lobby matches it whatever the case.
  std::string typed = code;
  for (char& c : typed) c = static_cast<char>(std::tolower(c));
  b.send({{"type", "join"}, {"code", typed}});
  const json pa = a.next(), pb = b.next();
  EXPECT_EQ(pa.at("type"), "paired");
  EXPECT_EQ(pa.at("side"), "a");
  EXPECT_EQ(pb.at("side"), "b");
  EXPECT_EQ(pb.at("code"), code);
  EXPECT_EQ(pb.at("ice"), json({{"servers", json::array()}, {"policy", "all"}}));
  EXPECT_EQ(pa.at("relay"), false) << "two pages try WebRTC first";
  looker.send({{"type", "list"}});
  EXPECT_TRUE(looker.next().at("rooms").empty()) << "a full room is not listed";

  // Signalling passes with the checked fields only.
  a.send({{"type", "offer"}, {"sdp", "v=0 offer"}, {"extra", "dropped"}});
  // The whole object is compared, so an "extra" field that slipped through would fail here even
  // though the sdp is right.
  EXPECT_EQ(b.next(), json({{"type", "offer"}, {"sdp", "v=0 offer"}}));
  b.send({{"type", "answer"}, {"sdp", "v=0 answer"}});
  EXPECT_EQ(a.next(), json({{"type", "answer"}, {"sdp", "v=0 answer"}}));
  b.send({{"type", "candidate"}, {"candidate", "candidate:1 1 udp 1 127.0.0.1 9 typ relay"}, {"mid", "0"},
          {"mline", 0}});
  EXPECT_EQ(a.next(), json({{"type", "candidate"}, {"candidate", "candidate:1 1 udp 1 127.0.0.1 9 typ relay"},
                            {"mid", "0"}, {"mline", 0}}));

  // The relay, both ways, frame for frame.
  a.send({{"type", "path"}, {"path", "relay"}});
  // All 40 frames go out before any is read, so the lobby and the sockets have to hold them in
  // order. Each payload is filled with its round's number, so a lost, doubled or swapped frame
  // shows as a mismatch.
  for (std::uint8_t i = 0; i < 20; ++i) {
    a.send_binary(lobbytest::relay_frame(code, Bytes(100, i)));
    b.send_binary(lobbytest::relay_frame(code, Bytes(1200, i)));
  }
  for (std::uint8_t i = 0; i < 20; ++i) {
    EXPECT_EQ(b.next_binary(), lobbytest::relay_frame(code, Bytes(100, i)));
    EXPECT_EQ(a.next_binary(), lobbytest::relay_frame(code, Bytes(1200, i)));
  }
  // Asked only after the last frame has arrived, so the relay's counters already include all of
  // them.
  json status = json::parse(lobbytest::http_request(server.port(), "GET", "/status").body);
  EXPECT_EQ(status.at("rooms"), 1);
  EXPECT_EQ(status.at("players"), 2);
  EXPECT_EQ(status.at("connections"), 3);
  EXPECT_EQ(status.at("paths").at("relay"), 1);
  // Only payloads count, not the kind and code in front: 20 rounds of 100 + 1200 bytes are 26000.
  EXPECT_EQ(status.at("bytes_relayed"), 20 * 1300);
  EXPECT_EQ(status.at("packets_relayed"), 40);

  // Each side gets its own wording of the same end. Reading both messages first also makes sure
  // that the room is gone before /status and the log are looked at.
  b.send({{"type", "leave"}});
  EXPECT_EQ(b.next(), json({{"type", "ended"}, {"code", code}, {"message", "you left the room"}}));
  EXPECT_EQ(a.next(), json({{"type", "ended"}, {"code", code}, {"message", "the other player left"}}));
  status = json::parse(lobbytest::http_request(server.port(), "GET", "/status").body);
  EXPECT_EQ(status.at("rooms"), 0);
  const std::string log = server.log();
  EXPECT_NE(log.find("room " + code + " created by 127.0.0.1:"), std::string::npos) << log;
  EXPECT_NE(log.find("room " + code + " joined by 127.0.0.1:"), std::string::npos) << log;
  EXPECT_NE(log.find("room " + code + " ended: the other player left"), std::string::npos) << log;
}

// With a limit of two rooms, a and c fill the lobby and d is refused. The refusal leaves d's
// connection open, and d uses it again once a room has ended.
TEST(LobbyRooms, AClosedConnectionEndsItsRoomAndAFreshCodeIsGivenEachTime) {
  lobbytest::Server server({"--max-rooms", "2"});
  Client a(server.port()), c(server.port()), d(server.port());
  a.send({{"type", "create"}});
  c.send({{"type", "create"}});
  const std::string first = a.next().at("code"), second = c.next().at("code");
  EXPECT_NE(first, second);
  d.send({{"type", "create"}});
  EXPECT_EQ(d.next(), json({{"type", "error"}, {"message", "the lobby has no room left"}}));
  {
    // The inner scope is what ends this connection: b sends no "leave", its destructor just
    // closes.
    Client b(server.port());
    b.send({{"type", "join"}, {"code", first}, {"relay", true}});  // a native z20: no WebRTC
    EXPECT_EQ(b.next().at("relay"), true);
    EXPECT_EQ(a.next().at("relay"), true) << "the page beside a native z20 takes the relay at once";
  }  // b's connection closes
  // Waiting for this message matters: it proves the room has ended before d asks again. A create
  // sent earlier could still meet a full lobby.
  EXPECT_EQ(a.next(), json({{"type", "ended"}, {"code", first}, {"message", "the other player left"}}));
  d.send({{"type", "create"}});
  EXPECT_EQ(d.next().at("type"), "created");
}

TEST(LobbyRooms, AnIdleRoomEnds) {
  lobbytest::Server server({"--idle-seconds", "1"});
  Client a(server.port());
  a.send({{"type", "create"}});
  const std::string code = a.next().at("code");
  // The wait is four times the idle limit, which leaves the lobby time to notice; next() throws if
  // nothing comes.
  EXPECT_EQ(a.next(4000), json({{"type", "ended"}, {"code", code}, {"message", "the room was idle for 1 second"}}));
}

TEST(LobbyRooms, SigtermTellsEveryoneAndExits) {
  lobbytest::Server server;
  Client a(server.port()), b(server.port());
  a.send({{"type", "create"}});
  const std::string code = a.next().at("code");
  b.send({{"type", "join"}, {"code", code}});
  // Both "paired" messages are taken here, so that the next thing each client reads is what the
  // shutdown sent.
  a.next();
  b.next();
  // Returns once the process has exited, so what the clients read below was sent before its end.
  // Status 0 means it handled the signal and left in order.
  EXPECT_EQ(server.stop(), 0);
  for (Client* c : {&a, &b}) {
    EXPECT_EQ(c->next(), json({{"type", "ended"}, {"code", code}, {"message", "the lobby is shutting down"}}));
    const lobbytest::Closed closed = c->closed();
    EXPECT_EQ(closed.code, 1001);
    EXPECT_EQ(closed.reason, "the lobby is shutting down");
  }
}

// Finds a port by letting the kernel choose: the address is zeroed, so bind sees port 0 and picks
// a free one, and getsockname reads it back in network byte order. The socket is closed before
// returning so that turnserver can bind the number itself.
std::uint16_t free_udp_port() {
  const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at);
  socklen_t n = sizeof at;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&at), &n);
  ::close(s);
  return ntohs(at.sin_port);
}

// Debian's coturn on 127.0.0.1 with a shared secret, for as long as it lives.
struct Coturn {
  pid_t pid = -1;
  std::uint16_t port = free_udp_port();
  // The process id in the name keeps test processes that run at the same time out of each other's
  // folder.
  fs::path dir = fs::temp_directory_path() / ("z20-coturn-" + std::to_string(::getpid()));
  explicit Coturn(const std::string& secret) {
    // The folder must exist before run(), whose child opens its output files in it.
    fs::create_directories(dir);
    // With the shared secret, coturn keeps no list of users: it works out the password from the
    // user name, as the lobby must do too. Loopback peers have to be allowed because both ends of
    // a test allocation are on 127.0.0.1.
    const std::vector<std::string> args = {
        "turnserver", "-n", "--listening-ip", "127.0.0.1", "--relay-ip", "127.0.0.1", "--listening-port",
        std::to_string(port), "--allow-loopback-peers", "--no-cli", "--no-tls", "--no-dtls", "--use-auth-secret",
        "--static-auth-secret=" + secret, "--realm", "z20", "--userdb", (dir / "turndb").string(), "--pidfile",
        (dir / "turn.pid").string(), "--log-file", (dir / "turn.log").string(), "--simple-log"};
    // Not waited for, since the server runs on; the destructor needs the pid to stop it and to
    // collect its status. The folder goes last, when nothing writes to it any more.
    pid = run(args, false);
  }
  ~Coturn() {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    fs::remove_all(dir);
  }
  // Runs a program with its output in the folder; waits when `wait`: its status.
  pid_t run(const std::vector<std::string>& args, bool wait) const {
    const pid_t p = ::fork();
    // Only the child goes in here, and it never returns to the test: either execvp replaces it or
    // _exit ends it. Output is appended, so repeated runs of one program share a file.
    if (p == 0) {
      const std::string out = (dir / (args[0] + ".out")).string();
      std::freopen(out.c_str(), "a", stdout);
      std::freopen(out.c_str(), "a", stderr);
      // execvp wants an array that ends in a null pointer. The pointers lead into the strings of
      // `args`, which live until the program is replaced.
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execvp(argv[0], argv.data());
      ::_exit(127);
    }
    if (!wait) return p;
    int st = 0;
    ::waitpid(p, &st, 0);
    // A program that could not be started gives 127 and one killed by a signal 128, so neither can
    // pass for the 0 that allocates() takes as success.
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128;
  }
  // Whether coturn gives two clients allocations with these credentials.
  bool allocates(const std::string& user, const std::string& password) const {
    return run({"turnutils_uclient", "-y", "-n", "1", "-m", "1", "-u", user, "-w", password, "-p",
                std::to_string(port), "127.0.0.1"},
               true) == 0;
  }
};

TEST(LobbyRooms, TurnCredentialsAreTheOnesCoturnAccepts) {
  if (std::system("command -v turnserver >/dev/null && command -v turnutils_uclient >/dev/null") != 0)
    GTEST_SKIP() << "coturn is not installed";
  Coturn turn("loopback-secret");
  const std::string url = "turn:127.0.0.1:" + std::to_string(turn.port) + "?transport=udp";
  // The order of the --ice options is the order of "servers" in the reply, which the checks below
  // index: stun at 0, turn at 1.
  lobbytest::Server server({"--ice", "stun:127.0.0.1:" + std::to_string(turn.port), "--ice", url, "--ice-policy",
                            "relay", "--turn-secret", "loopback-secret"});
  Client a(server.port()), b(server.port());
  EXPECT_EQ(a.welcome().at("ice_policy"), "relay");
  a.send({{"type", "create"}});
  const std::string code = a.next().at("code");
  b.send({{"type", "join"}, {"code", code}});
  const json ice = b.next().at("ice");
  a.next();
  EXPECT_EQ(ice.at("policy"), "relay");
  // An ASSERT, because the lines below index both entries.
  ASSERT_EQ(ice.at("servers").size(), 2u);
  // Compared whole, so the stun entry must carry no user name or credential; only the turn entry
  // gets them.
  EXPECT_EQ(ice.at("servers")[0], json({{"urls", {"stun:127.0.0.1:" + std::to_string(turn.port)}}}));
  const json& server_b = ice.at("servers")[1];
  EXPECT_EQ(server_b.at("urls"), json({url}));
  const std::string user = server_b.at("username"), password = server_b.at("credential");
  // The user name is the expiry in Unix seconds, a colon, the room's code and the side. Handed out
  // at 1700000000 to the joiner it would be 1700086400, ":", the code and "-b".
  const auto colon = user.find(':');
  ASSERT_NE(colon, std::string::npos);
  EXPECT_EQ(user.substr(colon + 1), code + "-b");
  const long expiry = std::stol(user.substr(0, colon));
  const long now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch()).count();
  // A day is 86400 seconds; the 60 of tolerance cover the time between the lobby's clock reading
  // and this one.
  EXPECT_NEAR(expiry - now, 24 * 3600, 60);
  // coturn needs a moment to listen; then it takes these and refuses others.
  bool ok = false;
  // Up to 20 tries with 250 ms between them give coturn about five seconds to come up, and the
  // loop stops at the first success.
  for (int i = 0; i < 20 && !ok; ++i) {
    ok = turn.allocates(user, password);
    if (!ok) std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  EXPECT_TRUE(ok) << "coturn refused the lobby's credentials";
  // Comes after a run that succeeded, so a failure here means a refusal and not a server that is
  // still starting. The changed password keeps its length.
  EXPECT_FALSE(turn.allocates(user, password.substr(1) + "A")) << "coturn took a wrong password";
  EXPECT_FALSE(turn.allocates("1000:" + code + "-b", password)) << "coturn took an expired user name";
}

TEST(LobbySite, ServesTheFolderSafelyWithItsTypes) {
  const fs::path root = fs::temp_directory_path() / ("z20-lobby-site-" + std::to_string(::getpid()));
  // The served folder is one level below the root, which leaves a place beside it for a file that
  // must not be reachable.
  fs::create_directories(root / "site" / "set");
  auto write = [&](const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; };
  write(root / "site" / "index.html", "<!doctype html>page");
  write(root / "site" / "page.js", "js");
  // The length is given because the text starts with a zero byte, where a plain C string would end
  // at once.
  write(root / "site" / "z20-module.wasm", std::string("\0asm", 4));
  write(root / "site" / "set" / "back.pcx", "pcx");
  write(root / "secret.txt", "secret");
  // A link inside the folder whose target is outside: its path looks harmless, so only a check of
  // where it leads can refuse it.
  fs::create_symlink(root / "secret.txt", root / "site" / "leak.txt");
  lobbytest::Server server({"--site", (root / "site").string()});
  struct Case {
    const char* method;
    const char* target;
    int status;
    const char* type;  // null: not checked
    // Null skips the check, while "" demands an empty body, as the HEAD case does.
    const char* body;
  };
  // A path with ".." gets 404 even when it would end at a file in the folder, as /set/../page.js
  // does. The encoded cases ask the same after decoding: %2e is a dot, %5c a backslash, %00 a zero
  // byte. A query after "?" does not change which file is served.
  const std::vector<Case> cases = {
      {"GET", "/", 200, "text/html; charset=utf-8", "<!doctype html>page"},
      {"GET", "/index.html?x=1", 200, "text/html; charset=utf-8", "<!doctype html>page"},
      {"GET", "/page.js", 200, "text/javascript", "js"},
      {"GET", "/z20-module.wasm", 200, "application/wasm", nullptr},
      {"GET", "/set/back.pcx", 200, "application/octet-stream", "pcx"},
      {"GET", "/set/../page.js", 404, nullptr, nullptr},
      {"GET", "/%2e%2e/secret.txt", 404, nullptr, nullptr},
      {"GET", "/leak.txt", 404, nullptr, nullptr},
      {"GET", "/set%5c..%5cpage.js", 404, nullptr, nullptr},
      {"GET", "/nothing.html", 404, nullptr, nullptr},
      {"GET", "/page.js%00.html", 404, nullptr, nullptr},
      {"HEAD", "/page.js", 200, "text/javascript", ""},
      {"POST", "/status", 405, nullptr, nullptr},
      {"GET", "/status", 200, "application/json", nullptr},
      {"GET", "/lobby", 404, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    const lobbytest::Reply r = lobbytest::http_request(server.port(), c.method, c.target);
    EXPECT_EQ(r.status, c.status);
    if (c.type) {
      // The "\r" ties the match to the end of the header line, so a type with something added
      // after it would fail.
      EXPECT_NE(r.headers.find(std::string("Content-Type: ") + c.type + "\r"), std::string::npos) << r.headers;
    }
    if (c.body) {
      EXPECT_EQ(r.body, c.body);
    }
    // Checked outside the conditions, so error replies need the header as well.
    EXPECT_NE(r.headers.find("X-Content-Type-Options: nosniff"), std::string::npos);
  }
  // The constructor does the WebSocket handshake and throws when it is refused; /lobby is the path
  // the other clients use.
  EXPECT_THROW(Client(server.port(), "/elsewhere"), std::exception);
  fs::remove_all(root);
}

}  // namespace
