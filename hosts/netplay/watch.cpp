#include "hosts/netplay/watch.h"

#include <algorithm>

#include "hosts/netplay/frames.h"
#include "hosts/netplay/loop.h"
#include "hosts/netplay/protocol.h"
#include "hosts/netplay/rollback.h"
#include "hosts/netplay/transport.h"
#include "match/z20.h"
#include "platform/bytes.h"
#include "platform/host.h"

namespace netplay {

namespace {

constexpr std::size_t max_tick_keys = 2 * max_keys_per_tick;
constexpr int catch_up_speed = 4;

}  // namespace

bool take_key_frame(std::span<const std::uint8_t> payload, std::uint64_t& known, std::vector<Keys>& ahead) {
  pc::bytes::Reader in(payload);
  const std::uint64_t first = in.u32();
  const unsigned count = in.u8();
  if (!in.ok() || count == 0 || first == 0) return false;
  std::vector<Keys> ticks;
  for (unsigned i = 0; i < count; ++i) {
    const std::size_t n = in.u8();
    const auto bytes = in.take(n);
    if (!in.ok() || n > max_tick_keys) return false;
    ticks.emplace_back(bytes.begin(), bytes.end());
  }
  if (!in.done() || first > known + 1) return false;
  for (std::uint64_t t = first; t < first + count; ++t)
    if (t > known) ahead.push_back(std::move(ticks[t - first]));
  known = std::max(known, first + count - 1);
  return true;
}

struct Watch::Parts {
  Parts(const WatchSettings& settings, pc::SteppedWindow* w, bool wait) : s(settings), window(w), waits(wait) {}
  ~Parts() { pc::attach(nullptr); }

  void begin();
  void take(std::span<const std::uint8_t> packet);
  void introduced(std::span<const std::uint8_t> payload);
  void refuse(int code, std::string why);
  void take_state(std::span<const std::uint8_t> part);
  void load_state();
  bool show();
  void tick();
  void title();
  void end(int code, const std::string& message);

  const WatchSettings& s;
  pc::SteppedWindow* window;
  bool waits;
  Speaker speaker;
  std::unique_ptr<Transport> transport;
  std::uint64_t known = 0;  // the keys are known up to this tick
  std::vector<Keys> ahead;  // those of the ticks after the machine's
  std::size_t next = 0;     // in `ahead`, the next tick's
  std::vector<std::uint8_t> state;  // the parts of a state so far
  std::uint64_t start = 0;          // the tick of the first state, where the players' match starts
  Hello ours;                       // this z20's version and game files
  bool checked = false;             // the room's hello said the same
  bool playing = false, fast = false;
  std::string bad;  // what the lobby sent that did not read, or what does not go with this z20
  int bad_status = lost_status;
  Clock::time_point due{}, last_title{};
  std::optional<int> status;
};

// The program runs alone to its first state, where the players' match
// starts too; then the lobby's room.
void Watch::Parts::begin() {
  if (window) window->divert_keys([](std::span<const std::uint8_t>) {});  // the watcher's keys do nothing
  speaker.inner = window;
  pc::attach(&speaker);
  if (!start_to_first_state(z20::program())) {
    pc::finish();
    status = pc::exit_status();
    return;
  }
  known = start = pc::ticks();
  ours.version = s.version;
  ours.fingerprint = pc::files_fingerprint();
  std::string why;
  transport = s.open ? s.open(why) : nullptr;
  if (!transport) return end(lost_status, s.open ? why : "no way to reach the lobby");
  if (window) window->set_title("z20 - watching " + transport->peer());
}

void Watch::Parts::refuse(int code, std::string why) {
  if (!bad.empty()) return;
  bad = std::move(why);
  bad_status = code;
}

// The room's hello comes first: nothing of a room is shown before its
// version and game files are known to be these.
void Watch::Parts::take(std::span<const std::uint8_t> packet) {
  if (!bad.empty() || packet.empty()) return;
  if (packet[0] == kind_hello) return introduced(packet.subspan(1));
  if (!checked)
    return refuse(refused_status, "the room does not say its version and game files (its z20 or the lobby is "
                                  "older than this one); this z20 watches only what it can check");
  if (packet[0] == kind_state) return take_state(packet.subspan(1));
  if (!take_key_frame(packet.subspan(1), known, ahead)) refuse(lost_status, "the lobby sent keys that do not read");
}

void Watch::Parts::introduced(std::span<const std::uint8_t> payload) {
  Hello theirs;
  if (!read_hello_frame(payload, theirs)) return refuse(lost_status, "the lobby sent a room's hello that does not read");
  std::string wrong = misfit(theirs, ours, "the room");
  if (!wrong.empty()) return refuse(refused_status, std::move(wrong));
  checked = true;
}

// The parts of a state in order (frames.h).
void Watch::Parts::take_state(std::span<const std::uint8_t> payload) {
  StatePart part;
  const bool read = read_state_part(payload, part);
  if (read && part.offset == 0) state.clear();
  if (!read || part.offset != state.size()) return refuse(lost_status, "the lobby sent a state that does not read");
  state.insert(state.end(), part.bytes.begin(), part.bytes.end());
  if (state.size() == part.total) load_state();
}

// The room's state of a confirmed tick: the watch goes on from there (a
// watcher who has played ticks already keeps to its own).
void Watch::Parts::load_state() {
  pc::State got;
  std::string why;
  const bool read = pc::decode_state(state, got, &why);
  state.clear();
  if (pc::ticks() != start) return;
  if (read && got.ticks < start) why = "a state from before the match";
  if (!read || got.ticks < start || !pc::load(got, z20::program(), &why))
    return refuse(lost_status, "the room's state does not load here: " + why);
  known = pc::ticks();
  ahead.clear();
  next = 0;
  playing = false;
}

void Watch::Parts::end(int code, const std::string& message) {
  if (!message.empty()) *s.err << "z20: " << message << "\n";
  if (pc::running()) pc::stop(code);
  if (transport) transport->close(waits ? 300 : 0);
  pc::finish();
  status = code;
}

// The frame and the window's events; false once the window was closed.
bool Watch::Parts::show() {
  if (!window) return true;
  try {
    window->refresh();
  } catch (const pc::ProgramExit& e) {
    end(e.status, "");
    return false;
  }
  return true;
}

// The next tick with the players' keys; the clock of the one after: a
// tick's length later, a quarter of it while more than half the delay
// again lies ahead.
void Watch::Parts::tick() {
  const std::uint64_t t = pc::ticks() + 1;
  if (!ahead[next].empty()) pc::schedule_keys(t, ahead[next]);
  ++next;
  if (next >= 256) {
    ahead.erase(ahead.begin(), ahead.begin() + static_cast<std::ptrdiff_t>(next));
    next = 0;
  }
  pc::advance();
  const std::uint64_t lag = known - pc::ticks();
  const auto delay = static_cast<std::uint64_t>(s.delay_ticks);
  if (lag > delay + delay / 2) fast = true;
  if (lag <= delay) fast = false;
  due = std::max(due, Clock::now() - tick_length) + tick_length / (fast ? catch_up_speed : 1);
}

void Watch::Parts::title() {
  if (!window || Clock::now() - last_title < std::chrono::milliseconds(500)) return;
  last_title = Clock::now();
  window->set_title("z20 - watching " + transport->peer() +
                    (fast ? ", catching up" : playing ? "" : ", waiting for the players' keys"));
}

Watch::Watch(const WatchSettings& s, pc::SteppedWindow* window, bool waits)
    : p_(std::make_unique<Parts>(s, window, waits)) {
  p_->begin();
}

Watch::~Watch() = default;

std::optional<int> Watch::step() {
  Parts& p = *p_;
  if (p.status) return std::nullopt;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(p.due - Clock::now()).count();
  const int wait = p.playing ? static_cast<int>(std::clamp<long long>(left, 0, 20)) : 20;
  p.transport->poll(p.waits ? wait : 0, [&p](std::span<const std::uint8_t> b) { p.take(b); });
  if (!p.bad.empty()) return p.end(p.bad_status, p.bad), std::nullopt;
  if (!p.show()) return std::nullopt;
  const std::uint64_t lag = p.known - pc::ticks();
  const bool closed = p.transport->closed();
  if (lag == 0 && closed) {
    const std::string why = p.transport->why();
    return p.end(lost_status, why.empty() ? "the lobby closed the room" : why), std::nullopt;
  }
  // Ticks wait until the delay's worth is known: at the start and after the keys ran out.
  if (lag == 0) p.playing = false;
  if (!p.playing && (lag >= static_cast<std::uint64_t>(p.s.delay_ticks) || closed)) {
    p.playing = true;
    p.due = Clock::now();
  }
  if (p.playing && Clock::now() >= p.due) {
    p.tick();
    if (!pc::running()) {
      if (p.window) p.window->program_ended(pc::exit_status());
      p.end(pc::exit_status(), "");
      return std::nullopt;
    }
  }
  p.title();
  if (p.waits) return 0;
  const auto until = std::chrono::duration_cast<std::chrono::milliseconds>(p.due - Clock::now()).count();
  return p.playing ? static_cast<int>(std::clamp<long long>(until, 0, 20)) : 20;
}

int Watch::status() const { return p_->status.value_or(-1); }

int watch(const WatchSettings& s, pc::SteppedWindow* window) {
  Watch w(s, window, true);
  while (w.step()) {
  }
  return w.status();
}

}  // namespace netplay
