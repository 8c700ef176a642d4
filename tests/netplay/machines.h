// Two z20 processes on loopback, and a relay between them that delays each
// datagram 40 to 120 ms at random (so that some overtake others) and drops
// one in twenty: the network of the tests.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace machines {

// A z20 process with its output in files.
class Process {
 public:
  Process(const std::vector<std::string>& args, const std::filesystem::path& dir, const std::string& name);
  // A child of this process that runs `body` in `dir` (the command run
  // in-process, say, with a transport of the test's) and exits with its status.
  Process(const std::function<int()>& body, const std::filesystem::path& dir, const std::string& name);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  // The exit status, waiting up to `seconds` (then -1, and it is killed).
  int wait(int seconds);
  void kill_now();
  std::string out() const;
  std::string err() const;

 private:
  // Forks; in the child, output to the files and `dir` made current.
  bool forked_child(const std::filesystem::path& dir);

  int pid_ = -1;
  int status_ = -1;
  std::filesystem::path out_, err_;
};

// The fight two machines play in the tests: fighter A strikes from afar
// until B lies at power 0, B walks meanwhile (keys the other side learns
// late). Written to `dir` as a.keys and b.keys beside the fight set.
void write_fight(const std::filesystem::path& dir);
// The arguments of one side ("--host" or "--join", where): its keys, trace
// and record named after its keys' file.
std::vector<std::string> side(const std::string& who, const std::string& where, const std::string& keys);
// Both sides wrote the same trace and record of the fight to the knock-out,
// and the record replays headless, without the network, to that trace.
void expect_same_fight(const std::filesystem::path& dir);

// The count in a session's end note: "netplay: N rollbacks (..."; -1 without one.
long rollbacks(const std::string& err);

// A UDP port free on 127.0.0.1 now.
std::uint16_t free_port();

class Relay {
 public:
  // Listens on a port of its own and forwards to 127.0.0.1:`to`.
  explicit Relay(std::uint16_t to, unsigned seed);
  ~Relay();
  std::uint16_t port() const { return port_; }
  std::uint64_t forwarded() const { return forwarded_; }
  std::uint64_t dropped() const { return dropped_; }

 private:
  void run();
  int outer_ = -1, inner_ = -1;  // the joiner's side, the host's side
  std::uint16_t port_ = 0, to_;
  unsigned seed_;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> forwarded_{0}, dropped_{0};
  std::thread thread_;
};

}  // namespace machines
