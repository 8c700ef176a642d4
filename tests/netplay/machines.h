// Two z20 processes on loopback, and a relay between them that delays each
// datagram 40 to 120 ms at random (so that some overtake others) and drops
// one in twenty: the network of the tests.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace machines {

// A z20 process with its output in files.
class Process {
 public:
  Process(const std::vector<std::string>& args, const std::filesystem::path& dir, const std::string& name);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  // The exit status, waiting up to `seconds` (then -1, and it is killed).
  int wait(int seconds);
  void kill_now();
  std::string out() const;
  std::string err() const;

 private:
  int pid_ = -1;
  int status_ = -1;
  std::filesystem::path out_, err_;
};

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
