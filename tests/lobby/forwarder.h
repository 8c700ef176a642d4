// A slow TCP forwarder of the tests' own on 127.0.0.1, in front of the
// lobby: every chunk it carries waits 20 to 60 ms, and one in `stall_one_in`
// waits 250 ms more (a lost segment resent, as TCP does), order kept.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace lobbytest {

class Forwarder {
 public:
  Forwarder(std::uint16_t to, unsigned seed, int stall_one_in = 40);
  ~Forwarder();
  Forwarder(const Forwarder&) = delete;
  Forwarder& operator=(const Forwarder&) = delete;
  std::uint16_t port() const { return port_; }
  std::uint64_t chunks() const { return chunks_; }
  std::uint64_t stalls() const { return stalls_; }
  // Breaks every connection it carries, as a network gone.
  void cut();

 private:
  void accept_loop();
  void pump(int from, int to, unsigned seed);

  int listener_ = -1;
  std::uint16_t port_ = 0, to_;
  unsigned seed_;
  int stall_one_in_;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> chunks_{0}, stalls_{0};
  std::mutex mutex_;
  std::vector<int> sockets_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

}  // namespace lobbytest
