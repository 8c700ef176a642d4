/*
 * Listens on a loopback port, opens a connection to the target port for each one it accepts, and
 * carries the bytes both ways with added delay. Each connection has two pumps, one per direction,
 * and each pump reads on its own thread while a second thread sends the chunks when they are due.
 * The socket and thread lists are shared under one mutex and only grow until the destructor.
 * Sockets are shut down to wake the pumps, but closed only after every pump has been joined.
 */
#include "tests/lobby/forwarder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <algorithm>
#include <deque>
#include <random>
#include <stdexcept>

namespace lobbytest {

using Clock = std::chrono::steady_clock;

namespace {

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  return a;
}

}  // namespace

Forwarder::Forwarder(std::uint16_t to, unsigned seed, int stall_one_in)
    : to_(to), seed_(seed), stall_one_in_(stall_one_in) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = loopback(0);
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 16) != 0)
    throw std::runtime_error("forwarder: cannot listen");
  // Port 0 let the system choose, so the real port is read back before the acceptor starts.
  socklen_t n = sizeof a;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &n);
  port_ = ntohs(a.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

void Forwarder::cut() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Shut down, not closed: the blocked reads return and the pumps end, while the descriptor
  // numbers stay taken until the destructor. New connections are still accepted afterwards.
  for (const int s : sockets_) ::shutdown(s, SHUT_RDWR);
}

Forwarder::~Forwarder() {
  stop_ = true;
  ::shutdown(listener_, SHUT_RDWR);
  // The acceptor goes first. Once it has ended, neither list can grow, so the joins and closes
  // below need no lock.
  acceptor_.join();
  {
    std::lock_guard lock(mutex_);
    for (const int s : sockets_) ::shutdown(s, SHUT_RDWR);
  }
  for (std::thread& t : threads_) t.join();
  for (const int s : sockets_) ::close(s);
  ::close(listener_);
}

void Forwarder::accept_loop() {
  unsigned n = 0;
  while (!stop_) {
    pollfd p{listener_, POLLIN, 0};
    // The wait ends after 100 ms at the latest, so stop_ is looked at even when nobody connects.
    if (::poll(&p, 1, 100) <= 0) continue;
    const int outer = ::accept(listener_, nullptr, nullptr);
    if (outer < 0) continue;
    const int inner = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(to_);
    if (::connect(inner, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(outer);
      ::close(inner);
      continue;
    }
    // Small chunks leave at once instead of being gathered by TCP, so the delay is the one set in
    // pump().
    const int one = 1;
    ::setsockopt(outer, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(inner, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::lock_guard lock(mutex_);
    sockets_.push_back(outer);
    sockets_.push_back(inner);
    // Each direction has its own seed: with seed_ 5, the first connection uses 5 and 6, the second
    // 7 and 8.
    threads_.emplace_back([this, outer, inner, s = seed_ + 2 * n] { pump(outer, inner, s); });
    threads_.emplace_back([this, outer, inner, s = seed_ + 2 * n + 1] { pump(inner, outer, s); });
    ++n;
  }
}

// Carries `from` to `to`, each chunk released at its time; ends both ways
// when either side ends.
void Forwarder::pump(int from, int to, unsigned seed) {
  std::mt19937 rng(seed);
  std::mutex m;
  std::condition_variable wake;
  std::deque<std::pair<Clock::time_point, std::vector<char>>> held;
  bool ended = false;
  std::thread sender([&] {
    Clock::time_point last{};
    for (;;) {
      std::unique_lock lock(m);
      wake.wait(lock, [&] { return ended || !held.empty(); });
      // The wait ends with an empty queue only after `ended`, so chunks already read are still
      // sent before the sender stops.
      if (held.empty()) break;
      auto [due, bytes] = std::move(held.front());
      held.pop_front();
      lock.unlock();
      due = std::max(due, last);  // a stream: nothing overtakes
      // A chunk stalled until 300 ms holds back the next one, due at 50 ms, which then leaves at
      // 300 ms too.
      last = due;
      std::this_thread::sleep_until(due);
      if (::send(to, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) break;
    }
    ::shutdown(to, SHUT_RDWR);
  });
  std::vector<char> buffer(16384);
  for (;;) {
    const ssize_t n = ::recv(from, buffer.data(), buffer.size(), 0);
    if (n <= 0 || stop_) break;
    // The remainder is 0 to 40, which gives 20 to 60 ms. A stall_one_in_ of 0 turns the longer
    // stalls off.
    auto due = Clock::now() + std::chrono::milliseconds(20 + rng() % 41);
    ++chunks_;
    if (stall_one_in_ > 0 && rng() % static_cast<unsigned>(stall_one_in_) == 0) {
      due += std::chrono::milliseconds(250);
      ++stalls_;
    }
    std::lock_guard lock(m);
    held.emplace_back(due, std::vector<char>(buffer.begin(), buffer.begin() + n));
    wake.notify_one();
  }
  {
    // Set under the lock, so the sender cannot miss it between testing its condition and going to
    // sleep.
    std::lock_guard lock(m);
    ended = true;
    wake.notify_one();
  }
  // The sender uses this function's locals by reference, so it must end before they do.
  sender.join();
  ::shutdown(from, SHUT_RDWR);
}

}  // namespace lobbytest
