// The transport seam: two z20s (the command run in-process, a child process
// each) play the scripted fight over a transport given to the session, and
// the confirmed traces of both sides equal the replay of the record.
//
// One fixture for every transport: a transport joins it as a Connection
// (made before the sides fork, opened by each side after) in the list at
// the end, and may check there what it did (its losses, say).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "hosts/netplay/enet_transport.h"
#include "hosts/netplay/play.h"
#include "tests/command/fight_set.h"
#include "tests/netplay/machines.h"
#include "tests/netplay/memory_transport.h"

namespace {

// How the two sides of a test are connected.
class Connection {
 public:
  virtual ~Connection() = default;
  // Side 0's (the host's, fighter A's) or side 1's end, in that side's process.
  virtual std::unique_ptr<netplay::Transport> open(int side, std::string& why) = 0;
  // What --host and --join say (the transport given decides where it goes).
  virtual std::string where(int side) const { return side == 0 ? "1" : "127.0.0.1:1"; }
  // After the match: the transport did what the case is about (given each
  // side's messages, their end notes among them).
  virtual void check(const std::string& a_err, const std::string& b_err) const {
    (void)a_err;
    (void)b_err;
  }
};

struct Case {
  const char* name;
  std::function<std::unique_ptr<Connection>()> make;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class MemoryConnection : public Connection {
 public:
  explicit MemoryConnection(const memory::Script& s) : pair_(s), lossy_(s.lose_one_in > 0) {}
  std::unique_ptr<netplay::Transport> open(int side, std::string&) override { return pair_.open(side); }
  void check(const std::string& a_err, const std::string& b_err) const override {
    const memory::Counts c = pair_.counts();
    std::cout << "in memory: " << c.sent << " datagrams, " << c.lost << " lost, " << c.resent << " resent, "
              << c.overtaken << " overtaken\n";
    if (!lossy_) return;
    EXPECT_GT(c.lost, 0u);
    EXPECT_GT(c.overtaken, 0u);
    EXPECT_GT(machines::rollbacks(a_err) + machines::rollbacks(b_err), 0) << a_err << b_err;  // keys came late
  }

 private:
  memory::Pair pair_;
  bool lossy_;
};

class EnetConnection : public Connection {
 public:
  std::unique_ptr<netplay::Transport> open(int side, std::string& why) override {
    return side == 0 ? netplay::enet_listen("127.0.0.1", port_, why) : netplay::enet_dial("127.0.0.1", port_, why);
  }
  std::string where(int) const override { return "127.0.0.1:" + std::to_string(port_); }

 private:
  std::uint16_t port_ = machines::free_port();
};

class TransportMatch : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    fight::write(dir);
    machines::write_fight(dir.path());
  }
  // One side: the command with this side's end of the connection.
  static int play_side(Connection& c, int side) {
    const auto args = machines::side(side == 0 ? "--host" : "--join", c.where(side), side == 0 ? "a.keys" : "b.keys");
    const std::vector<std::string_view> views(args.begin(), args.end());
    const int status = z20cmd::run(views, std::cout, std::cerr, [&c, side](std::string& why) { return c.open(side, why); });
    std::cout.flush();
    std::cerr.flush();
    return status;
  }

  fixture::ScratchDir dir;
};

TEST_P(TransportMatch, BothSidesConfirmTheFightTheRecordReplaysTo) {
  const std::unique_ptr<Connection> c = GetParam().make();
  machines::Process a([&] { return play_side(*c, 0); }, dir.path(), "a");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  machines::Process b([&] { return play_side(*c, 1); }, dir.path(), "b");
  EXPECT_EQ(a.wait(90), 0) << a.err();
  EXPECT_EQ(b.wait(30), 0) << b.err();
  ASSERT_EQ(a.out(), b.out());
  EXPECT_NE(a.out().find("OK!"), std::string::npos);
  machines::expect_same_fight(dir.path());
  c->check(a.err(), b.err());
}

const Case cases[] = {
    // 40 to 120 ms each way, one datagram in twenty lost: what the UDP relay
    // of the two-process tests does, without sockets.
    {"InMemoryDelayedLossyReordered",
     [] { return std::make_unique<MemoryConnection>(memory::Script{40, 80, 20, 7}); }},
    {"Enet", [] { return std::make_unique<EnetConnection>(); }},
};

INSTANTIATE_TEST_SUITE_P(Transports, TransportMatch, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
