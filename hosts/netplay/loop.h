// The session's loop, once the two machines have met (play.cpp): a tick at
// a time, the network polled, the local keys of the tick due sealed and the
// tick run, the machine corrected where the other side's keys came different
// from those predicted, the ticks both sides know confirmed (their outputs
// handed on, their states compared), the next tick paced.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "hosts/netplay/desync.h"
#include "hosts/netplay/held.h"
#include "hosts/netplay/link.h"
#include "hosts/netplay/rollback.h"
#include "hosts/netplay/settings.h"
#include "platform/machine.h"
#include "platform/media/pacing.h"

namespace netplay {

constexpr auto silence_limit = std::chrono::seconds(3);  // no packet this long: the other side is gone
constexpr auto tick_length = std::chrono::nanoseconds(pc::units_per_tick * 1'000'000'000ull / pc::units_per_second);

// The speaker of the window, held quiet while a correction runs ticks that
// were heard before; then it takes up the corrected present's tone.
struct Speaker : pc::Backend {
  pc::Backend* inner = nullptr;
  bool quiet = false;
  void speaker(unsigned hz) override {
    if (inner && !quiet) inner->speaker(hz);
  }
};

struct Ended {
  int status;
  std::string message;  // empty: the program's own end
};

// Says goodbye to the other side, reliably: why, and at what tick.
void send_bye(Link& link, Bye reason, std::uint64_t tick = 0);

class Session {
 public:
  // `waits`: the session waits on the network and the clock itself (the
  // command's); otherwise each turn returns at once with how long to wait
  // (the page, which runs the turns from its own frames).
  Session(const Settings& s, Outputs& o, Held& held, pc::SteppedWindow* window, Link& link, Speaker& speaker,
          Keys& typed, bool waits = true)
      : s_(s), o_(o), held_(held), window_(window), link_(link), speaker_(speaker), local_(s.hosting ? 0 : 1),
        pending_(typed), waits_(waits) {}

  // Plays the match to its end on both sides; the exit status.
  int run();
  // The rollback over the machine as it stands; before the first turn.
  void begin();
  // One turn of the loop: over, with the exit status; or the ms to wait
  // before the next (0 when the session waited itself).
  struct Turn {
    bool over = false;
    int value = 0;
  };
  Turn turn();
  const Rollback& rollback() const { return *rb_; }

 private:
  Turn ending();
  bool both_done() const;
  void finish_if_over();
  Clock::time_point next_due();
  void advance();
  int wait_for_keys();
  int poll(Clock::time_point due, bool ready);
  std::optional<int> show();
  void on_packet(const Packet& p);
  void on_bye(const Goodbye& b);
  void send_input();
  void seal(std::uint64_t tick);
  void correct();
  void confirm();
  void offer_state();
  void title();
  int stop_now(const Ended& e);
  bool silent() const { return Clock::now() - link_.last_heard() > silence_limit; }
  void check_link();

  const Settings& s_;
  Outputs& o_;
  Held& held_;
  pc::SteppedWindow* window_;
  Link& link_;
  Speaker& speaker_;
  int local_;
  std::optional<Rollback> rb_;
  DesyncCheck desync_;
  Keys& pending_;  // the window's keys since the last tick sealed
  bool waits_;
  std::size_t next_scheduled_ = 0;
  std::uint64_t peer_ack_ = 0, peer_tick_ = 0, recorded_ = 0;
  std::optional<Ended> ended_;
  bool peer_done_ = false;
  pc::media::Pacer pacer_;  // when each tick is due
  Clock::time_point last_sent_{}, last_title_{};
  std::function<void(const Packet&)> on_ = [this](const Packet& p) { on_packet(p); };
};

}  // namespace netplay
