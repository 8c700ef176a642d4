#include "hosts/netplay/loop.h"

#include <algorithm>
#include <sstream>
#include <thread>

#include "match/z20.h"
#include "platform/host.h"

namespace netplay {

namespace {

std::string desync_message(std::uint64_t tick) {
  return "the two machines differ at tick " + std::to_string(tick) + " (desync); the match is stopped";
}

}  // namespace

void send_bye(Link& link, Bye reason, std::uint64_t tick) {
  Packet p;
  p.type = Type::bye;
  p.bye = {reason, static_cast<std::uint32_t>(std::min<std::uint64_t>(tick, UINT32_MAX))};
  link.send(p, true);
}

int Session::run() {
  begin();
  for (;;)
    if (const Turn t = turn(); t.over) return t.value;
}

Session::Turn Session::turn() {
  if (!ended_) finish_if_over();
  if (ended_) return ending();
  const bool program_over = !pc::running();
  const Clock::time_point due = next_due();
  const bool ready = !program_over && Clock::now() >= due;
  int wait = 0;
  if (ready) seal(rb_->tick() + 1 + static_cast<std::uint64_t>(s_.input_delay));
  if (ready && rb_->can_advance()) advance();
  else if (ready || program_over) wait = wait_for_keys();
  wait = std::max(wait, poll(due, ready));
  correct();
  confirm();
  if (link_.state_wanted()) offer_state();
  if (const auto quit = show()) return {true, *quit};
  title();
  check_link();
  return {false, wait};
}

// The first ticks' keys of the input delay (none), the clock set to the
// tick the machine stands at.
void Session::begin() {
  rb_.emplace(local_, s_.rollback, z20::program());
  held_.rewind(rb_->tick());
  rb_->on_rewind = [this](std::uint64_t t) { held_.rewind(t); };
  for (int i = 1; i <= s_.input_delay; ++i) rb_->local(rb_->tick() + static_cast<std::uint64_t>(i), {});
  pacer_.restart();
}

// The session's end when it has come: the program's own (every key up to it
// known to both, so that the end is the same there).
void Session::finish_if_over() {
  if (pc::running() || rb_->confirmed() < rb_->tick()) return;
  confirm();
  send_bye(link_, Bye::ended, rb_->tick());
  ended_ = Ended{pc::exit_status(), {}};
}

// When the next tick is due by the clock (started at the tick the machine
// stands at); the clock set back when this machine has fallen behind it (no
// burst of ticks to catch up).
Clock::time_point Session::next_due() {
  return pacer_.deadline(pc::tick_time(rb_->tick() + 1), pc::tick_time(rb_->tick()), Clock::now());
}

// The keys pressed since the last tick sealed, for `tick`: only those of
// this player's fighter, Space and Esc, as the peer accepts them.
void Session::seal(std::uint64_t tick) {
  if (rb_->local_known() >= tick) return;
  while (next_scheduled_ < s_.schedule.size() && s_.schedule[next_scheduled_].first + s_.input_delay <= tick) {
    const Keys& k = s_.schedule[next_scheduled_++].second;
    pending_.insert(pending_.end(), k.begin(), k.end());
  }
  Keys keys;
  for (const std::uint8_t b : pending_)
    if (own_key(local_, b) && keys.size() < max_keys_per_tick) keys.push_back(b);
  pending_.clear();
  rb_->local(tick, std::move(keys));
}

// Runs the next tick and sends the keys. The faster machine waits: each
// tick it runs more than one ahead of the other (as last heard, half a
// round trip ago) comes a quarter tick later.
void Session::advance() {
  rb_->advance();
  send_input();
  const std::uint64_t peer_now =
      peer_tick_ + static_cast<std::uint64_t>(link_.rtt_ms()) * 1'000'000ull / tick_length.count() / 2;
  if (rb_->tick() > peer_now + 1) pacer_.delay(tick_length / 4);
}

// Waiting for the other machine's keys: for a packet, not for the clock.
// The ms still to wait.
int Session::wait_for_keys() {
  if (Clock::now() - last_sent_ > std::chrono::milliseconds(30)) send_input();
  link_.service(waits_ ? 10 : 0, on_);
  return waits_ ? 0 : 4;
}

// The network until the next tick is due (at most 20 ms; not at all when a
// tick is ready), then the rest of the wait asleep; the ms still to wait.
int Session::poll(Clock::time_point due, bool ready) {
  const auto left = due - Clock::now();
  const int ms = ready ? 0 : static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count());
  link_.service(waits_ ? std::clamp(ms, 0, 20) : 0, on_);
  if (!waits_) return ready ? 0 : std::clamp(ms, 1, 20);
  if (!ready && Clock::now() < due && ms <= 0) std::this_thread::sleep_until(due);
  return 0;
}

void Session::correct() {
  speaker_.quiet = true;
  const int depth = rb_->correct();
  speaker_.quiet = false;
  if (depth > 0 && speaker_.inner) speaker_.inner->speaker(pc::speaker_hz());
  if (depth < 0 && !ended_) ended_ = Ended{desync_status, "cannot go back to a tick's state (rollback failed)"};
}

// Confirmed ticks: their trace lines and keys written, their states compared.
void Session::confirm() {
  const std::uint64_t c = rb_->confirmed();
  held_.confirm(c);
  for (; recorded_ < c; ++recorded_) {
    const std::uint64_t t = recorded_ + 1;
    const Keys keys = rb_->merged(t);
    if (o_.key)
      for (const std::uint8_t b : keys) o_.key(t, b);
    if (t > rb_->start_tick()) link_.confirmed(t, keys);
  }
  for (const Hash& h : desync_.hash_confirmed(*rb_, c)) {
    Packet p;
    p.type = Type::hash;
    p.hash = h;
    link_.send(p, true);
  }
  if (const auto differ = desync_.compare(c); differ && !ended_) {
    ended_ = Ended{desync_status, desync_message(*differ)};
    send_bye(link_, Bye::desync, *differ);
  }
}

// The state of the newest confirmed tick, for the lobby's late watchers;
// when the machine runs too far ahead to hold it, a later turn sends one.
void Session::offer_state() {
  if (const pc::State* s = rb_->state_of(rb_->confirmed())) link_.send_state(pc::encode_state(*s));
}

// The window's frame and events; its close ends the session (the status).
std::optional<int> Session::show() {
  if (!window_) return std::nullopt;
  try {
    window_->refresh();
  } catch (const pc::ProgramExit& e) {
    send_bye(link_, Bye::quit);
    link_.flush_and_close(waits_ ? 300 : 0);
    if (pc::running()) pc::stop(e.status);
    pc::finish();
    return e.status;
  }
  return std::nullopt;
}

void Session::title() {
  if (!window_ || Clock::now() - last_title_ < std::chrono::milliseconds(500)) return;
  last_title_ = Clock::now();
  std::ostringstream t;
  t << "z20 - " << (local_ == 0 ? "fighter A" : "fighter B") << ", connected, RTT " << link_.rtt_ms()
    << " ms, rollback " << rb_->last_depth << " (deepest " << rb_->deepest << ")";
  window_->set_title(t.str());
}

void Session::check_link() {
  if (ended_) return;
  if (link_.closed() && !link_.why().empty())
    ended_ = Ended{lost_status, link_.why()};
  else if (link_.closed() || silent())
    ended_ = Ended{lost_status, "lost the connection to the other player (no packet for 3 s)"};
}

// The session ends: at once for a reason to stop; at the program's own
// end, once the other machine holds every key up to it (it needs them to
// reach the same end), or says it is done too.
Session::Turn Session::ending() {
  const Ended& e = *ended_;
  if (!e.message.empty()) return {true, stop_now(e)};
  if (!both_done()) {
    send_input();
    link_.service(waits_ ? 30 : 0, on_);
    bool closed = false;
    if (window_) {
      try {
        window_->refresh();
      } catch (const pc::ProgramExit&) {
        closed = true;
      }
    }
    if (!closed) return {false, waits_ ? 0 : 30};
  }
  link_.flush_and_close(waits_ ? 500 : 0);
  pc::finish();
  return {true, e.status};
}

bool Session::both_done() const {
  const std::uint64_t last = rb_->tick();
  return link_.closed() || silent() || (peer_ack_ >= std::min(last, rb_->local_known()) && peer_done_);
}

int Session::stop_now(const Ended& e) {
  *o_.err << "z20: " << e.message << "\n";
  if (e.status == lost_status || e.status == desync_status) {
    // The program stops where it stands; the confirmed outputs are kept.
    if (pc::running()) pc::stop(e.status);
  }
  link_.flush_and_close(waits_ ? 300 : 0);
  pc::finish();
  return e.status;
}

void Session::on_packet(const Packet& p) {
  switch (p.type) {
    case Type::hello: break;  // only the first counts (the handshake's)
    case Type::input: {
      peer_ack_ = std::max<std::uint64_t>(peer_ack_, std::min<std::uint64_t>(p.input.ack, rb_->local_known()));
      peer_tick_ = std::max<std::uint64_t>(peer_tick_, p.input.sender_tick);
      for (std::size_t i = 0; i < p.input.ticks.size(); ++i) {
        const std::uint64_t t = std::uint64_t{p.input.first_tick} + i;
        if (t != rb_->remote_known() + 1) continue;  // known already, or after a gap
        if (!rb_->remote(p.input.ticks[i])) break;
      }
      break;
    }
    case Type::hash: desync_.theirs(p.hash, rb_->start_tick()); break;
    case Type::bye: on_bye(p.bye); break;
  }
}

void Session::on_bye(const Goodbye& b) {
  if (b.reason == Bye::ended) {
    peer_done_ = true;
    return;
  }
  if (ended_) return;
  switch (b.reason) {
    case Bye::quit: ended_ = Ended{lost_status, "the other player left the match"}; break;
    case Bye::refused: ended_ = Ended{refused_status, "the other player's z20 refused this one"}; break;
    case Bye::desync: ended_ = Ended{desync_status, desync_message(b.tick)}; break;
    case Bye::ended: break;
  }
}

void Session::send_input() {
  Packet p;
  p.type = Type::input;
  const std::uint64_t last = rb_->local_known();
  std::uint64_t first = std::max(peer_ack_ + 1, rb_->start_tick() + 1);
  if (last + 1 - first > max_ticks_per_input) first = last + 1 - max_ticks_per_input;
  if (first > last) first = last;  // at least one tick: the packet is also a sign of life
  if (first <= rb_->start_tick()) {
    first = rb_->start_tick() + 1;
    if (last < first) return;
  }
  p.input.first_tick = static_cast<std::uint32_t>(first);
  p.input.ack = static_cast<std::uint32_t>(rb_->remote_known());
  p.input.sender_tick = static_cast<std::uint32_t>(rb_->tick());
  for (std::uint64_t t = first; t <= last; ++t) p.input.ticks.push_back(rb_->local_keys(t));
  link_.send(std::move(p), false);
  last_sent_ = Clock::now();
}

}  // namespace netplay
