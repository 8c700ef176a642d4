// Two z20 processes play a scripted fight to the knock-out over loopback,
// each with its own player's keys: both write the same trace and the same
// record, and the record replays headless, without the network, to that
// trace. Once directly, once through a relay that delays, reorders and
// drops. Then the ways a session is refused or ends early.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "hosts/netplay/enet_transport.h"
#include "hosts/netplay/link.h"
#include "hosts/netplay/play.h"
#include "tests/command/fight_set.h"
#include "tests/netplay/machines.h"

namespace {

namespace fs = std::filesystem;
using machines::Process;

// Every test gets its own scratch directory, filled in SetUp with the game files and the scripted
// fight, and starts its processes there under the tags "a" and "b". The full fights go through
// fight_through, which waits for both sides and keeps their error text; only after it can
// expect_same_fight look at the files left behind and rollbacks read its counts. The other tests
// start processes themselves and judge them by exit status and error text.
class TwoMachines : public ::testing::Test {
 protected:
  void SetUp() override {
    fight::write(dir);
    machines::write_fight(dir.path());
  }
  std::string read(const std::string& name) { return fight::read(dir.path() / name); }
  static std::vector<std::string> side(const std::string& who, const std::string& where, const std::string& keys) {
    return machines::side(who, where, keys);
  }
  // Plays the fight with B joining at `port` (the host's or a relay's).
  void fight_through(std::uint16_t host_port, std::uint16_t join_port) {
    Process a(side("--host", "127.0.0.1:" + std::to_string(host_port), "a.keys"), dir.path(), "a");
    // The host must be listening before the joiner dials. Nothing signals that moment, so a fixed
    // pause stands in for it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Process b(side("--join", "127.0.0.1:" + std::to_string(join_port), "b.keys"), dir.path(), "b");
    // The first wait spans the whole fight, hence 90 seconds. Once the host is done the joiner
    // should be nearly done too, so 30 more are enough.
    EXPECT_EQ(a.wait(90), 0) << a.err();
    EXPECT_EQ(b.wait(30), 0) << b.err();
    // Copied out before the assertion below, which on failure returns from this helper only: the
    // calling test goes on and still uses both texts.
    a_err = a.err();
    b_err = b.err();
    ASSERT_EQ(a.out(), b.out());
    EXPECT_NE(a.out().find("OK!"), std::string::npos);
  }
  void expect_same_fight() { machines::expect_same_fight(dir.path()); }
  static long rollbacks(const std::string& err) { return machines::rollbacks(err); }

  fixture::ScratchDir dir;
  std::string a_err, b_err;
};

TEST_F(TwoMachines, FightToTheKnockOutOnLoopback) {
  const std::uint16_t port = machines::free_port();
  fight_through(port, port);
  expect_same_fight();
}

TEST_F(TwoMachines, FightThroughASlowLossyRelay) {
  const std::uint16_t port = machines::free_port();
  machines::Relay relay(port, 20);
  // The host listens on its own port while the joiner dials the relay's, so the traffic between
  // them has to pass through the relay.
  fight_through(port, relay.port());
  expect_same_fight();
  const long a = rollbacks(a_err), b = rollbacks(b_err);
  // The sum is checked, not each side, because timing decides which side has to roll back. Without
  // a rollback and a dropped datagram the equal traces would prove nothing about a bad line.
  EXPECT_GT(a + b, 0) << a_err << b_err;
  EXPECT_GT(relay.dropped(), 0u);
  RecordProperty("rollbacks_host", static_cast<int>(a));
  RecordProperty("rollbacks_joiner", static_cast<int>(b));
  std::cout << "rollbacks: host " << a << ", joiner " << b << "; the relay dropped " << relay.dropped() << " of "
            << relay.forwarded() + relay.dropped() << " datagrams\n";
}

TEST_F(TwoMachines, OtherGameFilesAreRefusedOnBothSides) {
  fs::create_directory(dir.path() / "other");
  for (const auto& e : fs::directory_iterator(dir.path()))
    if (e.path().extension() == ".act" || e.path().extension() == ".pcx") fs::copy(e.path(), dir.path() / "other");
  // All names stay present and only the content of a2.act changes. The loop has already copied
  // that file, so without overwrite_existing this copy would throw.
  fs::copy(dir.path() / "a3.act", dir.path() / "other" / "a2.act", fs::copy_options::overwrite_existing);
  const std::uint16_t port = machines::free_port();
  Process a({"--headless", "--host", std::to_string(port)}, dir.path(), "a");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Process b({"--headless", "--data", "other", "--join", "127.0.0.1:" + std::to_string(port)}, dir.path(), "b");
  EXPECT_EQ(a.wait(10), netplay::refused_status);
  EXPECT_EQ(b.wait(10), netplay::refused_status);
  EXPECT_NE(a.err().find("game files differ"), std::string::npos) << a.err();
  EXPECT_NE(b.err().find("game files differ"), std::string::npos) << b.err();
}

// The other side here is the test, speaking the protocol with another version.
TEST_F(TwoMachines, AnotherVersionIsRefused) {
  const std::uint16_t port = machines::free_port();
  Process a({"--headless", "--host", "127.0.0.1:" + std::to_string(port)}, dir.path(), "a");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::string why;
  auto transport = netplay::enet_dial("127.0.0.1", port, why);
  ASSERT_TRUE(transport) << why;
  auto link = std::make_unique<netplay::Link>(std::move(transport), 0);
  bool refused = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  bool sent = false;
  // Three things end the loop: the refusal, a closed link, or five seconds gone. The hello goes
  // out once, in the first pass that finds the link connected, and the answer is picked up by a
  // later service call.
  while (!refused && !link->closed() && std::chrono::steady_clock::now() < until) {
    link->service(20, [&](const netplay::Packet& p) {
      // Or-ing with the old value keeps a refusal once seen; a later packet cannot clear it.
      refused = refused || (p.type == netplay::Type::bye && p.bye.reason == netplay::Bye::refused);
    });
    if (link->connected() && !sent) {
      netplay::Packet hello;
      hello.type = netplay::Type::hello;
      hello.hello.version = "0.0.1-other";
      link->send(hello, true);
      sent = true;
    }
  }
  EXPECT_TRUE(refused);
  EXPECT_EQ(a.wait(10), netplay::refused_status);
  EXPECT_NE(a.err().find("z20 0.0.1-other"), std::string::npos) << a.err();
}

TEST_F(TwoMachines, NoHostThereEndsWithinSeconds) {
  const auto start = std::chrono::steady_clock::now();
  Process b({"--headless", "--join", "127.0.0.1:" + std::to_string(machines::free_port())}, dir.path(), "b");
  EXPECT_EQ(b.wait(10), netplay::lost_status);
  // Tighter than the 10 seconds of the wait above, and it includes the start of the process.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
  EXPECT_NE(b.err().find("no z20 is hosting"), std::string::npos) << b.err();
}

TEST_F(TwoMachines, APeerVanishingMidMatchEndsTheOther) {
  const std::uint16_t port = machines::free_port();
  Process a(side("--host", std::to_string(port), "a.keys"), dir.path(), "a");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Process b(side("--join", "127.0.0.1:" + std::to_string(port), "b.keys"), dir.path(), "b");
  // Long enough for some passes to be confirmed, yet it must stay shorter than the fight: had B
  // finished by itself, the host would not end with lost_status.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  b.kill_now();
  EXPECT_EQ(a.wait(10), netplay::lost_status);
  EXPECT_NE(a.err().find("lost the connection"), std::string::npos) << a.err();
  // What was confirmed before is kept: a trace of the passes played.
  EXPECT_GT(fight::lines(read("a.keys.jsonl")).size(), 10u);
}

}  // namespace
