#include "hosts/netplay/play.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "hosts/netplay/link.h"
#include "hosts/netplay/loop.h"
#include "hosts/netplay/rollback.h"
#include "match/z20.h"
#include "platform/host.h"

namespace netplay {

namespace {

// The two sides' introductions, a turn at a time: the connection waited for,
// this side's hello sent, the other's awaited and judged.
struct Handshake {
  enum class Met { not_yet, fits, failed };

  Handshake(const Settings& settings, Link& l, std::uint32_t files) : s(settings), link(l) {
    ours.fingerprint = files;
    ours.version = s.version;
  }

  Met turn(int wait_ms);
  Met fail(Ended e) {
    failure = std::move(e);
    return Met::failed;
  }
  Met judge();

  const Settings& s;
  Link& link;
  Hello ours;
  Clock::time_point started = Clock::now();
  Clock::time_point connected_at{};
  bool sent = false, got = false;
  Hello theirs;
  Ended failure{0, {}};
};

Handshake::Met Handshake::turn(int wait_ms) {
  link.service(wait_ms, [&](const Packet& p) {
    if (p.type == Type::hello && !got) {
      theirs = p.hello;
      got = true;
    }
  });
  if (link.closed()) {
    // Its hello may come with its refusal and its close in one service:
    // with the hello here, this side judges for itself.
    if (got) return judge();
    if (!link.why().empty()) return fail({lost_status, link.why()});
    return fail({lost_status, "the other player's z20 closed the connection"});
  }
  if (!link.connected()) {
    if (!s.hosting && Clock::now() - started > std::chrono::seconds(s.dial_seconds))
      return fail({lost_status, "no z20 is hosting at " + link.peer() + " (no answer in " +
                                    std::to_string(s.dial_seconds) + " s)"});
    return Met::not_yet;
  }
  if (!sent) {
    Packet p;
    p.type = Type::hello;
    p.hello = ours;
    link.send(p, true);
    sent = true;
    connected_at = Clock::now();
  }
  if (Clock::now() - connected_at > std::max<Clock::duration>(silence_limit, std::chrono::seconds(s.dial_seconds)))
    return fail({lost_status, "the other side did not introduce itself (not a z20?)"});
  return got ? judge() : Met::not_yet;
}

Handshake::Met Handshake::judge() {
  const std::string wrong = misfit(theirs, ours, "the other player");
  return wrong.empty() ? Met::fits : fail({refused_status, wrong});
}

}  // namespace

struct Match::Parts {
  Parts(const Settings& settings, Outputs& outputs, Held& held_lines, pc::SteppedWindow* w, bool wait)
      : s(settings), o(outputs), held(held_lines), window(w), waits(wait) {}
  ~Parts() { pc::attach(nullptr); }

  void begin();
  std::optional<int> meet();
  std::optional<int> play();
  int over(int status);
  int fail(const Ended& e);

  const Settings& s;
  Outputs& o;
  Held& held;
  pc::SteppedWindow* window;
  bool waits;
  Keys typed;
  Speaker speaker;
  std::unique_ptr<Link> link;
  std::optional<Handshake> handshake;
  std::optional<Session> session;
  std::optional<int> status;
};

// The program runs alone to its first state (its files read): no key
// reaches it before, so both machines stand the same there. Then the
// connection is opened.
void Match::Parts::begin() {
  if (window) window->divert_keys([this](std::span<const std::uint8_t> b) { typed.insert(typed.end(), b.begin(), b.end()); });
  speaker.inner = window;
  pc::attach(&speaker);
  if (!start_to_first_state(z20::program())) {  // the game's own refusal (no XMS, a missing file): its message
    held.confirm(pc::ticks());
    pc::finish();
    status = pc::exit_status();
    return;
  }
  std::string why;
  std::unique_ptr<Transport> transport = s.open ? s.open(why) : nullptr;
  if (!s.open) why = "no way to reach the other player";
  if (!transport) {
    status = fail({lost_status, why});
    return;
  }
  link = std::make_unique<Link>(std::move(transport), s.hosting ? 1 : 0);
  const std::string where = link->peer();
  if (window) window->set_title(s.hosting ? "z20 - waiting for the other player on " + where : "z20 - joining " + where);
  handshake.emplace(s, *link, pc::files_fingerprint());
  link->introduce(handshake->ours);  // for a room's watchers
}

int Match::Parts::fail(const Ended& e) {
  *o.err << "z20: " << e.message << "\n";
  pc::stop(e.status);
  pc::finish();
  return e.status;
}

// A turn of the introductions; the ms to wait, or nothing once the match
// plays or the session is over (`status`).
std::optional<int> Match::Parts::meet() {
  Handshake::Met met = Handshake::Met::not_yet;
  try {
    met = handshake->turn(waits ? 20 : 0);
    if (window) window->refresh();
  } catch (const pc::ProgramExit& e) {
    pc::stop(e.status);
    pc::finish();
    status = e.status;
    return std::nullopt;
  }
  if (met == Handshake::Met::not_yet) return waits ? 0 : 20;
  if (met == Handshake::Met::failed) {
    if (handshake->failure.status == refused_status) send_bye(*link, Bye::refused);
    link->flush_and_close(waits ? 300 : 0);
    status = fail(handshake->failure);
    return std::nullopt;
  }
  typed.clear();  // keys pressed while waiting for the other player count for nothing
  session.emplace(s, o, held, window, *link, speaker, typed, waits);
  session->begin();
  return 0;
}

std::optional<int> Match::Parts::play() {
  const Session::Turn t = session->turn();
  if (!t.over) return t.value;
  status = over(t.value);
  return std::nullopt;
}

int Match::Parts::over(int code) {
  if (window) window->program_ended(code);  // the last screen stays up a moment
  const Rollback& rb = session->rollback();
  *o.err << "z20: netplay: " << rb.rollbacks << " rollbacks (" << rb.ticks_replayed << " ticks run again, deepest "
         << rb.deepest << "), " << link->receiver().dropped() << " packets dropped\n";
  return code;
}

Match::Match(const Settings& s, Outputs& o, Held& held, pc::SteppedWindow* window, bool waits)
    : p_(std::make_unique<Parts>(s, o, held, window, waits)) {
  p_->begin();
}

Match::~Match() = default;

std::optional<int> Match::step() {
  if (p_->status) return std::nullopt;
  return p_->session ? p_->play() : p_->meet();
}

int Match::status() const { return p_->status.value_or(-1); }
int Match::last_depth() const { return p_->session ? p_->session->rollback().last_depth : 0; }
int Match::deepest() const { return p_->session ? p_->session->rollback().deepest : 0; }
std::uint32_t Match::rtt_ms() const { return p_->link ? p_->link->rtt_ms() : 0; }

int play(const Settings& s, Outputs& o, Held& held, pc::SteppedWindow* window) {
  Match match(s, o, held, window, true);
  while (match.step()) {
  }
  return match.status();
}

}  // namespace netplay
