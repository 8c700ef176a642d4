/*
 * Carries datagrams between two processes through a block of memory that both map. A sender writes
 * into a free slot of its own direction with the time it is due, and the other side's poll() takes
 * it from there once that time has come. One process-shared mutex guards the block, and one
 * condition variable wakes a side when something in it changes. Delay, jitter and loss are decided
 * at the moment of sending. A Pair has to exist before the fork, and both ends must poll before
 * they count as connected.
 */
#include "tests/netplay/memory_transport.h"

#include <pthread.h>
#include <sys/mman.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "hosts/netplay/protocol.h"

namespace memory {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t slots = 256;  // datagrams in flight, each way

std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

constexpr std::int64_t ms_ns(std::int64_t ms) { return ms * 1'000'000; }

// Holds its bytes in place: a pointer to one process's heap would mean nothing in the other.
struct Slot {
  bool used = false;
  std::int64_t due = 0;    // steady clock, ns: the same clock in both processes
  std::uint64_t sent = 0;  // its number in its direction
  std::uint16_t size = 0;
  std::array<std::uint8_t, netplay::max_packet> bytes{};
};

}  // namespace

// The memory both processes map: a direction per side (what that side sent).
struct Pair::Shared {
  pthread_mutex_t mutex;
  pthread_cond_t changed;
  Script script;
  // A generator for each direction, stepped by that side's own sends, so the draws do not depend
  // on how the two processes interleave.
  std::uint32_t random[2];
  bool open[2] = {false, false};
  bool leaving[2] = {false, false};
  std::int64_t gone_at[2] = {0, 0};        // when the other side sees a leaving side gone
  std::int64_t last_reliable[2] = {0, 0};  // nothing sent after comes before it
  std::int64_t last_due[2] = {0, 0};
  // The count of datagrams queued, and the highest number the other side has taken; an arrival
  // numbered lower was overtaken.
  std::uint64_t sent[2] = {0, 0}, taken_up_to[2] = {0, 0};
  Counts counts;
  std::array<std::array<Slot, slots>, 2> queue;
};

namespace {

// Holds the mutex for a scope. wait_until() gives it up while it sleeps and has it again on
// return.
class Lock {
 public:
  explicit Lock(pthread_mutex_t& m) : m_(m) { pthread_mutex_lock(&m_); }
  ~Lock() { pthread_mutex_unlock(&m_); }

 private:
  pthread_mutex_t& m_;
};

std::uint32_t next_random(std::uint32_t& r) {
  r = r * 1664525u + 1013904223u;
  // The low bits of such a generator repeat after short cycles, so the lowest eight are dropped.
  // The product wraps at 32 bits, as unsigned arithmetic allows.
  return r >> 8;
}

// One side's end. connected_ and closed_ belong to its own process and change in poll() and
// close(), so a side that does not poll does not learn that the other has opened or left.
class End : public netplay::Transport {
 public:
  End(Pair::Shared& s, int side) : s_(s), me_(side), them_(1 - side) {
    Lock l(s_.mutex);
    s_.open[me_] = true;
    pthread_cond_broadcast(&s_.changed);
  }

  void send(std::span<const std::uint8_t> bytes, bool reliable) override;
  void poll(int timeout_ms, const OnBytes& on_bytes) override;
  bool connected() const override { return connected_ && !closed_; }
  bool closed() const override { return closed_; }
  std::uint32_t rtt_ms() const override {
    // Twice the delay plus twice the mean jitter, which is half its maximum: a delay of 40 and a
    // jitter of 20 give 100 ms.
    return connected_ ? static_cast<std::uint32_t>(2 * s_.script.delay_ms + s_.script.jitter_ms) : 0;
  }
  std::string peer() const override { return "the other end in memory"; }
  void close(int linger_ms) override;

 private:
  // Takes every datagram of the other side that is due, earliest first.
  void take_due(std::vector<std::vector<std::uint8_t>>& out);
  std::int64_t next_due() const;
  void wait_until(std::int64_t ns);

  Pair::Shared& s_;
  int me_, them_;
  bool connected_ = false, closed_ = false;
};

void End::send(std::span<const std::uint8_t> bytes, bool reliable) {
  // Before the connection, after the close, or with too many bytes, the datagram is dropped
  // silently and not counted, reliable or not.
  if (!connected() || bytes.size() > netplay::max_packet) return;
  Lock l(s_.mutex);
  const Script& sc = s_.script;
  std::int64_t due = now_ns() + ms_ns(sc.delay_ms);
  // The + 1 makes the full jitter possible: 80 gives 0 to 80 ms more.
  if (sc.jitter_ms > 0) due += ms_ns(next_random(s_.random[me_]) % static_cast<std::uint32_t>(sc.jitter_ms + 1));
  ++s_.counts.sent;
  if (sc.lose_one_in > 0 && next_random(s_.random[me_]) % static_cast<std::uint32_t>(sc.lose_one_in) == 0) {
    if (!reliable) {
      ++s_.counts.lost;
      return;
    }
    ++s_.counts.resent;
    // With a delay of 50 and a jitter of 20 this adds 140 ms, so the datagram comes 190 to 210 ms
    // after it was sent.
    due += ms_ns(2 * sc.delay_ms + sc.jitter_ms + 20);  // the resend after a round trip
  }
  // Keeps reliable datagrams in order: one sent after a resent one waits for it. Unreliable ones
  // are held back as well. Equal times are settled by the sending number in take_due().
  due = std::max(due, s_.last_reliable[me_]);
  auto& q = s_.queue[static_cast<std::size_t>(me_)];
  const auto free = std::find_if(q.begin(), q.end(), [](const Slot& x) { return !x.used; });
  if (free == q.end()) {  // the other side takes nothing (gone): as good as lost
    ++s_.counts.lost;
    return;
  }
  free->used = true;
  free->due = due;
  free->sent = ++s_.sent[me_];
  free->size = static_cast<std::uint16_t>(bytes.size());
  std::memcpy(free->bytes.data(), bytes.data(), bytes.size());
  if (reliable) s_.last_reliable[me_] = due;
  s_.last_due[me_] = std::max(s_.last_due[me_], due);
  pthread_cond_broadcast(&s_.changed);
}

// The caller holds the lock. The bytes are copied out, so the slots are free for the sender before
// anyone handles them.
void End::take_due(std::vector<std::vector<std::uint8_t>>& out) {
  const std::int64_t now = now_ns();
  auto& q = s_.queue[static_cast<std::size_t>(them_)];
  std::vector<Slot*> due;
  for (Slot& x : q)
    if (x.used && x.due <= now) due.push_back(&x);
  std::sort(due.begin(), due.end(), [](const Slot* a, const Slot* b) {
    return a->due != b->due ? a->due < b->due : a->sent < b->sent;
  });
  for (Slot* x : due) {
    // If numbers 1, 3, 2 arrive in that order, 2 is below the 3 already taken and counts as
    // overtaken.
    if (x->sent < s_.taken_up_to[them_]) ++s_.counts.overtaken;
    s_.taken_up_to[them_] = std::max(s_.taken_up_to[them_], x->sent);
    out.emplace_back(x->bytes.begin(), x->bytes.begin() + x->size);
    x->used = false;
  }
  if (!due.empty()) pthread_cond_broadcast(&s_.changed);  // a closing side waits for its queue to empty
}

// INT64_MAX when nothing is on its way; poll() then sleeps to its own deadline. The moment a
// leaving side is gone counts too, or the sleeper would notice it late.
std::int64_t End::next_due() const {
  std::int64_t next = INT64_MAX;
  for (const Slot& x : s_.queue[static_cast<std::size_t>(them_)])
    if (x.used) next = std::min(next, x.due);
  if (s_.leaving[them_]) next = std::min(next, s_.gone_at[them_]);
  return next;
}

// `ns` is a moment on the steady clock, not a length of time. The wait can end early, so callers
// look at their condition again in a loop.
void End::wait_until(std::int64_t ns) {
  timespec t{};
  t.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
  t.tv_nsec = static_cast<long>(ns % 1'000'000'000);
  pthread_cond_timedwait(&s_.changed, &s_.mutex, &t);
}

void End::poll(int timeout_ms, const OnBytes& on_bytes) {
  std::vector<std::vector<std::uint8_t>> got;
  {
    const std::int64_t deadline = now_ns() + ms_ns(std::max(timeout_ms, 0));
    Lock l(s_.mutex);
    for (;;) {
      // Taken before the look at whether the other side is gone, so that one poll can deliver the
      // last datagrams and also report the close.
      if (!closed_) take_due(got);
      connected_ = connected_ || (s_.open[0] && s_.open[1]);
      if (s_.leaving[them_] && now_ns() >= s_.gone_at[them_]) closed_ = true;
      if (!got.empty() || closed_ || now_ns() >= deadline) break;
      wait_until(std::min(deadline, next_due()));
    }
  }
  // Called with the lock released: a handler that sends an answer would otherwise wait for a mutex
  // its own thread holds.
  for (const auto& b : got) on_bytes(b);
}

void End::close(int linger_ms) {
  if (closed_) return;
  Lock l(s_.mutex);
  s_.leaving[me_] = true;
  // The other side sees the end one delay after the last datagram is due: due in 70 ms with a
  // delay of 50 means gone in 120.
  s_.gone_at[me_] = std::max(now_ns(), s_.last_due[me_]) + ms_ns(s_.script.delay_ms);
  pthread_cond_broadcast(&s_.changed);
  // Until the other side has taken what is on its way (or is gone itself).
  const std::int64_t until = now_ns() + ms_ns(linger_ms);
  const auto queued = [&] {
    const auto& q = s_.queue[static_cast<std::size_t>(me_)];
    return std::any_of(q.begin(), q.end(), [](const Slot& x) { return x.used; });
  };
  while (connected_ && !s_.leaving[them_] && queued() && now_ns() < until) wait_until(until);
  closed_ = true;
}

}  // namespace

Pair::Pair(const Script& script) {
  // Shared and without a file: a forked child inherits the mapping at the same address and sees
  // the same memory, not a copy.
  void* m = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) throw std::runtime_error("no shared memory for the pair");
  shared_ = new (m) Shared;
  shared_->script = script;
  shared_->random[0] = script.seed;
  // Makes the two directions draw different numbers from one seed.
  shared_->random[1] = script.seed ^ 0x9E3779B9u;
  pthread_mutexattr_t ma;
  pthread_mutexattr_init(&ma);
  pthread_mutexattr_setpshared(&ma, PTHREAD_PROCESS_SHARED);
  pthread_mutex_init(&shared_->mutex, &ma);
  pthread_mutexattr_destroy(&ma);
  pthread_condattr_t ca;
  pthread_condattr_init(&ca);
  pthread_condattr_setpshared(&ca, PTHREAD_PROCESS_SHARED);
  // Due times come from steady_clock, which is this clock on Linux. Against the default real-time
  // clock they would lie far in the past and each wait would end at once.
  pthread_condattr_setclock(&ca, CLOCK_MONOTONIC);
  pthread_cond_init(&shared_->changed, &ca);
  pthread_condattr_destroy(&ca);
}

Pair::~Pair() {
  pthread_cond_destroy(&shared_->changed);
  pthread_mutex_destroy(&shared_->mutex);
  shared_->~Shared();
  munmap(shared_, sizeof(Shared));
}

// The end keeps a reference to the shared block, so the Pair must outlive it.
std::unique_ptr<netplay::Transport> Pair::open(int side) { return std::make_unique<End>(*shared_, side); }

Counts Pair::counts() const {
  Lock l(shared_->mutex);
  return shared_->counts;
}

}  // namespace memory
