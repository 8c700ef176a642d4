#include "hosts/netplay/play.h"

#include <memory>
#include <optional>
#include <sstream>

#include "hosts/netplay/link.h"
#include "hosts/netplay/loop.h"
#include "hosts/netplay/rollback.h"
#include "match/z20.h"
#include "platform/host.h"

namespace netplay {

namespace {

constexpr auto dial_limit = std::chrono::seconds(3);

// Waits for the connection and the other side's hello; the refusal or the
// failure's message and status, or nothing when both sides fit.
std::optional<Ended> handshake(const Settings& s, Link& link, pc::SteppedWindow* window, std::uint32_t fingerprint,
                               Hello& theirs) {
  const auto started = Clock::now();
  const std::string where = link.peer();
  if (window) window->set_title(s.hosting ? "z20 - waiting for the other player on " + where : "z20 - joining " + where);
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
    if (window) window->refresh();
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

int play(const Settings& s, Outputs& o, Held& held, pc::SteppedWindow* window) {
  Keys typed;
  if (window) window->divert_keys([&typed](std::span<const std::uint8_t> b) { typed.insert(typed.end(), b.begin(), b.end()); });
  Speaker speaker;
  speaker.inner = window;
  pc::attach(&speaker);
  struct Detach {
    ~Detach() { pc::attach(nullptr); }
  } detach;

  // The program runs alone to its first state (its files read): no key
  // reaches it before, so both machines stand the same there.
  if (!start_to_first_state(z20::program())) {  // the game's own refusal (no XMS, a missing file): its message
    held.confirm(pc::ticks());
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
    if (auto refused = handshake(s, *link, window, pc::files_fingerprint(), theirs)) {
      if (refused->status == refused_status) send_bye(*link, Bye::refused);
      link->flush_and_close(300);
      return fail(*refused);
    }
  } catch (const pc::ProgramExit& e) {
    pc::stop(e.status);
    pc::finish();
    return e.status;
  }
  typed.clear();  // keys pressed while waiting for the other player count for nothing
  Session session(s, o, held, window, *link, speaker, typed);
  const int status = session.run();
  if (window) window->program_ended(status);  // the last screen stays up a moment
  *o.err << "z20: netplay: " << session.rollback().rollbacks << " rollbacks (" << session.rollback().ticks_replayed
         << " ticks run again, deepest " << session.rollback().deepest << "), " << link->receiver().dropped()
         << " packets dropped\n";
  return status;
}

}  // namespace netplay
