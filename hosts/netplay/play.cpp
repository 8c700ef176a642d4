#include "play.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include "host.h"
#include "link.h"
#include "rollback.h"
#include "view.h"
#include "z20.h"

namespace netplay {

namespace {

constexpr auto silence_limit = std::chrono::seconds(3);
constexpr auto dial_limit = std::chrono::seconds(3);
constexpr std::uint64_t hash_every = 16;  // ticks between two compared states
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

HeldLines* held = nullptr;

// Says goodbye to the other side, reliably: why, and at what tick.
void send_bye(Link& link, Bye reason, std::uint64_t tick = 0) {
  Packet p;
  p.type = Type::bye;
  p.bye = {reason, static_cast<std::uint32_t>(std::min<std::uint64_t>(tick, UINT32_MAX))};
  link.send(p, true);
}

class Session {
 public:
  Session(const Settings& s, Outputs& o, View* view, Link& link, Speaker& speaker, Keys& typed)
      : s_(s), o_(o), view_(view), link_(link), speaker_(speaker), local_(s.hosting ? 0 : 1), pending_(typed) {}

  int run();
  const Rollback& rollback() const { return *rb_; }

 private:
  void on_packet(const Packet& p);
  void send_input();
  void seal(std::uint64_t tick);
  void correct();
  void confirm();
  void title();
  int end(const Ended& e);
  bool silent() const { return Clock::now() - link_.last_heard() > silence_limit; }
  void check_link();

  const Settings& s_;
  Outputs& o_;
  View* view_;
  Link& link_;
  Speaker& speaker_;
  int local_;
  std::optional<Rollback> rb_;
  Keys& pending_;  // the window's keys since the last tick sealed
  std::size_t next_scheduled_ = 0;
  std::uint64_t peer_ack_ = 0, peer_tick_ = 0, recorded_ = 0, hashed_ = 0;
  std::map<std::uint64_t, std::uint64_t> mine_, theirs_;
  std::optional<Ended> ended_;
  bool peer_done_ = false;
  Clock::time_point last_sent_{}, last_title_{};

};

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
    case Type::hash:
      if (p.hash.tick > rb_->start_tick() && theirs_.size() < 64) theirs_[p.hash.tick] = p.hash.hash;
      break;
    case Type::bye:
      switch (p.bye.reason) {
        case Bye::ended: peer_done_ = true; break;
        case Bye::quit:
          if (!ended_) ended_ = Ended{lost_status, "the other player left the match"};
          break;
        case Bye::refused:
          if (!ended_) ended_ = Ended{refused_status, "the other player's z20 refused this one"};
          break;
        case Bye::desync:
          if (!ended_)
            ended_ = Ended{desync_status, "the two machines differ at tick " + std::to_string(p.bye.tick) +
                                              " (desync); the match is stopped"};
          break;
      }
      break;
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
  held->confirm(c);
  for (; recorded_ < c; ++recorded_)
    for (const std::uint8_t b : rb_->merged(recorded_ + 1))
      if (o_.key) o_.key(recorded_ + 1, b);
  for (std::uint64_t t = std::max(hashed_ + 1, c > hash_every * 2 ? c - hash_every * 2 : 1); t <= c; ++t) {
    if (t % hash_every != 0) continue;
    if (const pc::State* st = rb_->state_of(t)) {
      const std::uint64_t h = state_hash(*st);
      mine_[t] = h;
      Packet p;
      p.type = Type::hash;
      p.hash = {static_cast<std::uint32_t>(t), h};
      link_.send(p, true);
    }
  }
  hashed_ = std::max(hashed_, c);
  for (auto it = theirs_.begin(); it != theirs_.end();) {
    const auto m = mine_.find(it->first);
    if (m == mine_.end()) {
      // A tick this side keeps no state of is not compared.
      if (it->first + hash_every * 4 < c) it = theirs_.erase(it);
      else ++it;
      continue;
    }
    if (m->second != it->second && !ended_) {
      ended_ = Ended{desync_status, "the two machines differ at tick " + std::to_string(it->first) +
                                        " (desync); the match is stopped"};
      send_bye(link_, Bye::desync, it->first);
    }
    mine_.erase(m);
    it = theirs_.erase(it);
  }
  while (mine_.size() > 64) mine_.erase(mine_.begin());
}

void Session::title() {
  if (!view_ || Clock::now() - last_title_ < std::chrono::milliseconds(500)) return;
  last_title_ = Clock::now();
  std::ostringstream t;
  t << "z20 - " << (local_ == 0 ? "fighter A" : "fighter B") << ", connected, RTT " << link_.rtt_ms()
    << " ms, rollback " << rb_->last_depth << " (deepest " << rb_->deepest << ")";
  view_->title(t.str());
}

void Session::check_link() {
  if (ended_) return;
  if (link_.closed() && !link_.why().empty())
    ended_ = Ended{lost_status, link_.why()};
  else if (link_.closed() || silent())
    ended_ = Ended{lost_status, "lost the connection to the other player (no packet for 3 s)"};
}

int Session::run() {
  rb_.emplace(local_, s_.rollback, z20::program());
  held->rewind(rb_->tick());
  rb_->on_rewind = [](std::uint64_t t) { held->rewind(t); };
  for (int i = 1; i <= s_.input_delay; ++i) rb_->local(rb_->tick() + static_cast<std::uint64_t>(i), {});
  Clock::time_point origin = Clock::now() - tick_length * rb_->tick();
  const auto on = [this](const Packet& p) { on_packet(p); };
  for (;;) {
    const bool program_over = !pc::running();
    if (program_over && rb_->confirmed() >= rb_->tick() && !ended_) {
      // Every key up to the end is known to both: the end is the same there.
      confirm();
      send_bye(link_, Bye::ended, rb_->tick());
      ended_ = Ended{pc::exit_status(), {}};
    }
    if (ended_) return end(*ended_);

    const std::uint64_t next = rb_->tick() + 1;
    Clock::time_point due = origin + tick_length * next;
    if (Clock::now() > due + tick_length) {  // fell behind: no burst of ticks
      origin = Clock::now() - tick_length * next;
      due = Clock::now();
    }
    const bool ready = !program_over && Clock::now() >= due;
    if (ready) seal(next + static_cast<std::uint64_t>(s_.input_delay));
    if (ready && rb_->can_advance()) {
      rb_->advance();
      send_input();
      // The faster machine waits: each tick it runs more than one ahead of
      // the other (as last heard, half a round trip ago) comes a quarter
      // tick later.
      const std::uint64_t peer_now =
          peer_tick_ + static_cast<std::uint64_t>(link_.rtt_ms()) * 1'000'000ull / tick_length.count() / 2;
      if (rb_->tick() > peer_now + 1) origin += tick_length / 4;
    } else if (ready || program_over) {
      // Waiting for the other machine's keys: for a packet, not for the clock.
      if (Clock::now() - last_sent_ > std::chrono::milliseconds(30)) send_input();
      link_.service(10, on);
    }
    const auto left = due - Clock::now();
    const int ms = ready ? 0 : static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count());
    link_.service(std::clamp(ms, 0, 20), on);
    if (!ready && Clock::now() < due && ms <= 0) std::this_thread::sleep_until(due);
    correct();
    confirm();
    if (view_) {
      try {
        view_->refresh();
      } catch (const pc::ProgramExit& e) {
        send_bye(link_, Bye::quit);
        link_.flush_and_close(300);
        if (pc::running()) pc::stop(e.status);
        pc::finish();
        return e.status;
      }
    }
    title();
    check_link();
  }
}

int Session::end(const Ended& e) {
  if (!e.message.empty()) {
    *o_.err << "z20: " << e.message << "\n";
    if (e.status == lost_status || e.status == desync_status) {
      // The program stops where it stands; the confirmed outputs are kept.
      if (pc::running()) pc::stop(e.status);
    }
    link_.flush_and_close(300);
    pc::finish();
    return e.status;
  }
  // The program's own end: until the other machine holds every key up to
  // it (it needs them to reach the same end), or says it is done too.
  const auto on = [this](const Packet& p) { on_packet(p); };
  const std::uint64_t last = rb_->tick();
  while (!link_.closed() && !silent() && !(peer_ack_ >= std::min(last, rb_->local_known()) && peer_done_)) {
    send_input();
    link_.service(30, on);
    if (view_) {
      try {
        view_->refresh();
      } catch (const pc::ProgramExit&) {
        break;
      }
    }
  }
  link_.flush_and_close(500);
  pc::finish();
  return e.status;
}

}  // namespace

void hold_line(std::string line) {
  if (held) held->add(pc::ticks(), 0, std::move(line));
}

void hold_text(std::string text, bool is_error) {
  if (held) held->add(pc::ticks(), is_error ? 2 : 1, std::move(text));
}

bool active() { return held != nullptr; }

namespace {

struct Activate {
  HeldLines lines;
  explicit Activate(Outputs& o)
      : lines([&o](int channel, const std::string& text) {
          if (channel == 0 && o.trace) o.trace(text);
          if (channel != 0 && o.terminal) o.terminal(text, channel == 2);
        }) {
    held = &lines;
  }
  ~Activate() { held = nullptr; }
};

// Waits for the connection and the other side's hello; the refusal or the
// failure's message and status, or nothing when both sides fit.
std::optional<Ended> handshake(const Settings& s, Link& link, View* view, std::uint32_t fingerprint, Hello& theirs) {
  const auto started = Clock::now();
  const std::string where = link.peer();
  if (view) view->title(s.hosting ? "z20 - waiting for the other player on " + where : "z20 - joining " + where);
  bool sent = false, got = false;
  Clock::time_point connected_at{};
  const auto on = [&](const Packet& p) {
    if (p.type == Type::hello && !got) {
      theirs = p.hello;
      got = true;
    }
  };
  while (!got) {
    link.service(20, on);
    if (view) view->refresh();
    if (link.closed()) {
      // Its hello may come with its refusal and its close in one service:
      // with the hello here, this side judges for itself.
      if (got) break;
      if (!link.why().empty()) return Ended{lost_status, link.why()};
      return Ended{lost_status, "the other player's z20 closed the connection"};
    }
    if (!link.connected()) {
      if (!s.hosting && Clock::now() - started > dial_limit)
        return Ended{lost_status, "no z20 is hosting at " + where + " (no answer in 3 s)"};
      continue;
    }
    if (!sent) {
      Packet p;
      p.type = Type::hello;
      p.hello.fingerprint = fingerprint;
      p.hello.version = s.version;
      link.send(p, true);
      sent = true;
      connected_at = Clock::now();
    }
    if (Clock::now() - connected_at > silence_limit)
      return Ended{lost_status, "the other side did not introduce itself (not a z20?)"};
  }
  if (theirs.protocol != protocol_version || theirs.version != s.version)
    return Ended{refused_status, "the other player runs z20 " + theirs.version + ", this is z20 " + s.version +
                                     "; both need the same version"};
  if (theirs.fingerprint != fingerprint) {
    std::ostringstream m;
    m << "the other player's game files differ from these (fingerprint " << std::hex << theirs.fingerprint
      << ", here " << fingerprint << "); both need the same set";
    return Ended{refused_status, m.str()};
  }
  return std::nullopt;
}

}  // namespace

int play(const Settings& s, Outputs& o, pc::Backend* window) {
  Activate active_lines(o);
  Keys typed;
  auto view = view_of(window, [&typed](std::span<const std::uint8_t> b) { typed.insert(typed.end(), b.begin(), b.end()); });
  Speaker speaker;
  speaker.inner = window;
  pc::attach(&speaker);
  struct Detach {
    ~Detach() { pc::attach(nullptr); }
  } detach;

  // The program runs alone to its first state (its files read): no key
  // reaches it before, so both machines stand the same there.
  if (!start_to_first_state(z20::program())) {  // the game's own refusal (no XMS, a missing file): its message
    active_lines.lines.confirm(pc::ticks());
    pc::finish();
    return pc::exit_status();
  }
  std::string why;
  std::unique_ptr<Transport> transport = s.open ? s.open(why) : nullptr;
  if (!s.open) why = "no way to reach the other player";
  std::unique_ptr<Link> link = transport ? std::make_unique<Link>(std::move(transport), s.hosting ? 1 : 0) : nullptr;
  const auto fail = [&](const Ended& e) {
    *o.err << "z20: " << e.message << "\n";
    pc::stop(e.status);
    pc::finish();
    return e.status;
  };
  if (!link) return fail({lost_status, why});
  Hello theirs;
  try {
    if (auto refused = handshake(s, *link, view.get(), pc::files_fingerprint(), theirs)) {
      if (refused->status == refused_status) {
        send_bye(*link, Bye::refused);
      }
      link->flush_and_close(300);
      return fail(*refused);
    }
  } catch (const pc::ProgramExit& e) {
    pc::stop(e.status);
    pc::finish();
    return e.status;
  }
  typed.clear();  // keys pressed while waiting for the other player count for nothing
  Session session(s, o, view.get(), *link, speaker, typed);
  const int status = session.run();
  if (window) window->program_ended(status);  // the last screen stays up a moment
  *o.err << "z20: netplay: " << session.rollback().rollbacks << " rollbacks (" << session.rollback().ticks_replayed
         << " ticks run again, deepest " << session.rollback().deepest << "), " << link->receiver().dropped()
         << " packets dropped\n";
  return status;
}

}  // namespace netplay
