/*
 * Runs the command in child processes, feeds two of them the keys of a fight, and checks that both
 * wrote the same trace and record. Each child's output goes to files named before the fork, which
 * the parent reads back through out() and err(). A relay thread can stand between two sides: it
 * holds datagrams in a queue ordered by due time and passes them on when their moment comes.
 * Sockets here are bound to loopback, and a child that was not waited for is killed when its
 * Process goes.
 */
#include "tests/netplay/machines.h"

#include "tests/command/fight_set.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <fstream>
#include <iostream>
#include <queue>
#include <random>
#include <sstream>
#include <stdexcept>

namespace machines {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Port 0 lets the system choose a free one; getsockname then tells which, and `bound` receives it
// in host byte order. Pass null when the number is of no interest.
int udp_socket(std::uint16_t port, std::uint16_t* bound) {
  const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) throw std::runtime_error("socket");
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("bind");
  socklen_t n = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  if (bound) *bound = ntohs(a.sin_port);
  return s;
}

}  // namespace

Process::Process(const std::vector<std::string>& args, const fs::path& dir, const std::string& name)
    : out_(dir / (name + ".out")), err_(dir / (name + ".err")) {
  std::vector<char*> argv;
  std::vector<std::string> all = {Z20_COMMAND};
  all.insert(all.end(), args.begin(), args.end());
  // The pointers are taken once `all` is complete, because a growing vector moves its strings.
  // `all` must stay alive and unchanged until execv has copied them.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The parent returns here. The child goes on to execv, which comes back only on failure, and
  // then exits with 127.
  if (!forked_child(dir)) return;
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

Process::Process(const std::function<int()>& body, const fs::path& dir, const std::string& name)
    : out_(dir / (name + ".out")), err_(dir / (name + ".err")) {
  if (!forked_child(dir)) return;
  // Stays the exit status when `body` throws, since the catch below swallows the exception: it
  // must not unwind into the parent's code copied by the fork.
  int status = 125;
  try {
    status = body();
  } catch (...) {
  }
  // _exit writes out no stdio buffers, so what `body` printed has to be flushed first.
  std::fflush(nullptr);
  ::_exit(status);  // nothing of the test's own (its atexit, its report) runs twice
}

// True in the child alone. The parent gets false, and so does a failed fork, which leaves pid_ at
// -1.
bool Process::forked_child(const fs::path& dir) {
  std::cout.flush();
  std::fflush(nullptr);  // nothing buffered before comes out twice
  pid_ = ::fork();
  if (pid_ != 0) return false;
  // The files are opened before the chdir: a relative `dir` would otherwise be looked up inside
  // itself.
  const int o = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int e = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::dup2(o, 1);
  ::dup2(e, 2);
  if (::chdir(dir.c_str()) != 0) ::_exit(126);
  return true;
}

// A status still below 0 means the child was not reaped: it is killed and then waited for, so that
// neither a running process nor a zombie is left.
Process::~Process() {
  if (pid_ > 0 && status_ < 0) {
    kill_now();
    wait(5);
  }
}

// Asks every 20 ms without blocking, so that the time limit can be kept. Once a status is known it
// is returned again without asking the system, as the pid is no longer ours after reaping.
int Process::wait(int seconds) {
  if (status_ >= 0 || pid_ <= 0) return status_;
  const auto until = Clock::now() + std::chrono::seconds(seconds);
  int st = 0;
  for (;;) {
    const pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == pid_) break;
    if (Clock::now() > until) {
      kill_now();
      ::waitpid(pid_, &st, 0);
      // Outside what a real exit can give, and not negative, so the destructor leaves the reaped
      // pid alone. This call returns -1, a later one 1000.
      status_ = 1000;  // hung
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // A child ended by a signal counts as 128 plus its number, as in a shell: SIGKILL, 9, gives 137.
  status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return status_;
}

void Process::kill_now() {
  if (pid_ > 0) ::kill(pid_, SIGKILL);
}

std::string Process::out() const { return fight::read(out_); }
std::string Process::err() const { return fight::read(err_); }

namespace {

const char* const a_keys = "1 39 13\n160 93\n";
const char* const b_keys = "3 4f\n5 cf\n12 51\n14 d1\n21 4f\n22 cf\n30 51\n31 d1\n40 4f\n42 cf\n";

}  // namespace

void write_fight(const fs::path& dir) {
  // The stream is a temporary, closed at the end of the statement, so the file is complete before
  // a process is started on it.
  std::ofstream(dir / "a.keys") << a_keys;
  std::ofstream(dir / "b.keys") << b_keys;
}

// With "a.keys" the trace is a.keys.jsonl and the record a.keys.rec, the names expect_same_fight()
// reads. They are relative, so the process must run in the fight's directory.
std::vector<std::string> side(const std::string& who, const std::string& where, const std::string& keys) {
  return {"--headless", who, where, "--keys", keys, "--trace", keys + ".jsonl", "--record", keys + ".rec"};
}

void expect_same_fight(const fs::path& dir) {
  const std::string trace = fight::read(dir / "a.keys.jsonl"), record = fight::read(dir / "a.keys.rec");
  EXPECT_EQ(trace, fight::read(dir / "b.keys.jsonl"));
  EXPECT_EQ(record, fight::read(dir / "b.keys.rec"));
  const auto lines = fight::lines(trace);
  // Two empty traces would be equal too; this rules them out and keeps lines.back() valid. A
  // failed ASSERT leaves this function but not the test that called it.
  ASSERT_GT(lines.size(), 100u);
  EXPECT_EQ(fight::field(lines.back(), "pwr", "B"), 0);  // the knock-out
  // Both players' keys are in the record: A's R and B's walks.
  EXPECT_NE(record.find(" 13"), std::string::npos);
  EXPECT_NE(record.find(" 4f"), std::string::npos);
  const auto replay = fight::run({"--headless", "--max-ticks", "5000", "--keys", (dir / "a.keys.rec").string(),
                                  "--trace", (dir / "replay.jsonl").string()});
  ASSERT_EQ(replay.status, 0) << replay.err;
  EXPECT_EQ(fight::read(dir / "replay.jsonl"), trace);
}

// stol stops at the first character that is no digit: "netplay: 12 rollbacks" gives 12. The first
// note in the text is the one read.
long rollbacks(const std::string& err) {
  const std::string note = "netplay: ";
  const auto at = err.find(note);
  return at == std::string::npos ? -1 : std::stol(err.substr(at + note.size()));
}

// The socket is closed before the number is returned so that the caller can bind it. Nothing
// reserves the port meanwhile.
std::uint16_t free_port() {
  std::uint16_t p = 0;
  ::close(udp_socket(0, &p));
  return p;
}

Relay::Relay(std::uint16_t to, unsigned seed) : to_(to), seed_(seed) {
  // The joiner sends to the outer socket. The host sees the inner one as its peer and answers
  // there, so the socket a datagram arrives on tells its direction.
  outer_ = udp_socket(0, &port_);
  inner_ = udp_socket(0, nullptr);
  // Started last, because run() uses both sockets and the seed.
  thread_ = std::thread([this] { run(); });
}

Relay::~Relay() {
  // run() looks at the flag at least about every 20 ms. The sockets are closed after the join, as
  // the thread still polls them until then; datagrams still held are dropped.
  stop_ = true;
  thread_.join();
  ::close(outer_);
  ::close(inner_);
}

void Relay::run() {
  struct Held {
    Clock::time_point due;
    bool to_host;
    std::vector<std::uint8_t> bytes;
    // With std::greater the queue's top is the datagram due first, not last.
    bool operator>(const Held& o) const { return due > o.due; }
  };
  std::priority_queue<Held, std::vector<Held>, std::greater<>> queue;
  std::mt19937 random(seed_);
  std::uniform_int_distribution<int> delay(40, 120), hundred(0, 99);
  sockaddr_in joiner{}, host{};
  bool joiner_known = false;
  host.sin_family = AF_INET;
  host.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  host.sin_port = htons(to_);
  std::vector<std::uint8_t> buffer(65536);
  while (!stop_) {
    int timeout = 20;
    if (!queue.empty()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(queue.top().due - Clock::now()).count();
      // A datagram already due gives a negative time, which poll would take as waiting without
      // end, hence the 0. The upper limit keeps stop_ noticed on a quiet line.
      timeout = static_cast<int>(std::clamp<long long>(left, 0, 20));
    }
    pollfd fds[2] = {{outer_, POLLIN, 0}, {inner_, POLLIN, 0}};
    ::poll(fds, 2, timeout);
    for (int i = 0; i < 2; ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      sockaddr_in from{};
      socklen_t n = sizeof from;
      const ssize_t got = ::recvfrom(fds[i].fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &n);
      if (got < 0) continue;
      if (i == 0) {
        // Answers go to wherever the joiner last sent from; its port is not known beforehand.
        joiner = from;
        joiner_known = true;
      }
      // The numbers 0 to 4 of 0 to 99 are dropped: one in twenty.
      if (hundred(random) < 5) {
        ++dropped_;
        continue;
      }
      // Each datagram draws its own delay: one arriving at 0 ms with 120 is overtaken by one
      // arriving at 10 ms with 40, due at 50.
      queue.push({Clock::now() + std::chrono::milliseconds(delay(random)), i == 0,
                  std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + got)});
    }
    while (!queue.empty() && queue.top().due <= Clock::now()) {
      // A reference into the queue, so the pop has to come after the last use of it.
      const Held& h = queue.top();
      if (h.to_host) {
        ::sendto(inner_, h.bytes.data(), h.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&host), sizeof host);
      } else if (joiner_known) {
        ::sendto(outer_, h.bytes.data(), h.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&joiner), sizeof joiner);
      }
      ++forwarded_;
      queue.pop();
    }
  }
}

}  // namespace machines
