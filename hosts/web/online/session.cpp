#include "hosts/web/online/session.h"

#include <emscripten/emscripten.h>

#include <deque>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include "hosts/common/keys.h"
#include "hosts/netplay/frames.h"
#include "hosts/netplay/play.h"
#include "hosts/netplay/transport.h"
#include "hosts/netplay/watch.h"
#include "hosts/web/online/channels.h"
#include "platform/bytes.h"
#include "platform/host.h"

namespace web_online {

namespace {

EM_JS(void, send_to_page, (int path, const std::uint8_t* bytes, int n), {
  if (Module.z20NetSend) Module.z20NetSend(path, HEAPU8.subarray(bytes, bytes + n));
});
// A state file whose payload the page packs, or unpacks, with the browser's
// zlib, then hands back by z20_web_net_state_sealed or z20_web_watch_state.
EM_JS(void, pack_in_page, (const std::uint8_t* bytes, int n), {
  if (Module.z20PackState) Module.z20PackState(HEAPU8.slice(bytes, bytes + n));
});
EM_JS(void, unpack_in_page, (const std::uint8_t* bytes, int n), {
  if (Module.z20UnpackState) Module.z20UnpackState(HEAPU8.slice(bytes, bytes + n));
});

// The connection as the session sees it: datagrams the page's script
// carries. It never waits: the page steps the session when time has passed
// or something came. What the script says of the connection takes effect
// at the next poll, as a transport's state changes only there.
struct PageTransport : netplay::Transport {
  PageTransport(const std::string& room, bool creator) : channels(room), code(room), hosting(creator) {}

  void send(std::span<const std::uint8_t> bytes, bool reliable) override {
    if (!connected_ || closed_) return;
    if (reliable) send_keys();  // the watchers' keys before the goodbye
    const Datagram d = channels.wrap(bytes, reliable);
    send_to_page(static_cast<int>(d.path), d.bytes.data(), static_cast<int>(d.bytes.size()));
  }
  void poll(int, const OnBytes& on_bytes) override {
    connected_ = connected_ || path_given;
    closed_ = closed_ || close_given;
    while (!in.empty()) {
      const std::vector<std::uint8_t> b = std::move(in.front());
      in.pop_front();
      if (!closed_) on_bytes(b);
    }
  }
  bool connected() const override { return connected_; }
  bool closed() const override { return closed_; }
  std::uint32_t rtt_ms() const override { return rtt; }
  std::string peer() const override { return "room " + code; }
  void close(int) override {
    send_keys();
    closed_ = close_given = true;
  }
  // The room's creator hands the lobby the confirmed keys for its watchers
  // (docs/LOBBY.md, Watchers): kind 2 by the lobby's WebSocket, a few ticks
  // a frame, whichever way the match itself goes.
  void confirmed(std::uint64_t tick, std::span<const std::uint8_t> keys) override {
    if (hosting && !closed_) to_lobby(key_frames.add(code, tick, keys));
  }
  void send_keys() { to_lobby(key_frames.flush(code)); }
  // The creator's hello, which its watchers get first (the page's script
  // holds it back from a lobby older than the frame).
  void introduce(const netplay::Hello& hello) override {
    if (hosting) to_lobby(netplay::hello_frame(code, hello));
  }
  // And a state of a confirmed tick for a watcher who came late, once the
  // lobby asks for one: the page packs its payload (the module has no zlib)
  // and seals it by state_sealed.
  bool state_wanted() const override { return state_asked && !closed_; }
  void send_state(std::span<const std::uint8_t> file) override {
    state_asked = false;
    if (closed_) return;
    send_keys();
    state_out.assign(file.begin(), file.end());
    pack_in_page(state_out.data(), static_cast<int>(state_out.size()));
  }
  void to_lobby(const netplay::Frame& frame) {
    if (!frame.empty() && !closed_) send_to_page(static_cast<int>(Path::relay), frame.data(), static_cast<int>(frame.size()));
  }

  Channels channels;
  std::string code;
  bool hosting;
  netplay::KeyFrames key_frames;  // the confirmed ticks' keys not sent yet
  bool state_asked = false;
  std::vector<std::uint8_t> state_out;  // the state being packed by the page
  std::deque<std::vector<std::uint8_t>> in;
  bool path_given = false, close_given = false;
  std::uint32_t rtt = 0;

 private:
  bool connected_ = false, closed_ = false;
};

// A watcher's connection: the lobby's frames of kinds 4, 2 and 3 for the room,
// each handed on as its kind and what follows the code (watch.h). A state's
// parts are gathered here first: the page unpacks its payload (the module
// has no zlib), and the watch takes the state whole, its payload stored as
// this build stores it, before the frames that came after it.
struct WatchTransport : netplay::Transport {
  explicit WatchTransport(const std::string& room) : code(room) {}
  void send(std::span<const std::uint8_t>, bool) override {}
  void poll(int, const OnBytes& on_bytes) override {
    closed_ = closed_ || close_given;
    while (!in.empty()) {
      const std::vector<std::uint8_t> b = std::move(in.front());
      in.pop_front();
      on_bytes(b);
    }
  }
  bool connected() const override { return true; }
  bool closed() const override { return closed_; }
  std::uint32_t rtt_ms() const override { return 0; }
  std::string peer() const override { return "room " + code; }
  void close(int) override { closed_ = close_given = true; }
  std::string why() const override { return closed_ ? (refused.empty() ? "the lobby ended the room" : refused) : ""; }

  void take(std::vector<std::uint8_t> packet) {
    netplay::StatePart part;
    if (unpacking) {
      later.push_back(std::move(packet));
    } else if (packet[0] != netplay::kind_state || !netplay::read_state_part(std::span(packet).subspan(1), part) ||
               (part.offset != 0 && part.offset != state.size())) {
      in.push_back(std::move(packet));  // the watch says what does not read
    } else {
      if (part.offset == 0) state.clear();
      state.insert(state.end(), part.bytes.begin(), part.bytes.end());
      if (state.size() < part.total) return;
      unpacking = true;
      unpack_in_page(state.data(), static_cast<int>(state.size()));
    }
  }
  // The page unpacked the state's payload (none when it could not).
  void unpacked(std::span<const std::uint8_t> payload) {
    if (!unpacking) return;
    unpacking = false;
    pc::State got;
    std::string bad;
    if (pc::decode_state_unpacked(state, payload, got, &bad)) {
      const std::vector<std::uint8_t> stored = pc::encode_state(got);
      std::vector<std::uint8_t> whole{netplay::kind_state};
      pc::bytes::Writer out(whole);
      out.u32(0);
      out.u32(static_cast<std::uint32_t>(stored.size()));
      out.bytes(stored);
      in.push_back(std::move(whole));
    } else {
      refused = "the room's state does not load here: " + bad;
      close_given = true;
    }
    state.clear();
    for (auto& p : later) in.push_back(std::move(p));
    later.clear();
  }

  std::string code;
  std::deque<std::vector<std::uint8_t>> in, later;
  std::vector<std::uint8_t> state;  // the parts of a state so far
  bool unpacking = false, close_given = false;
  std::string refused;

 private:
  bool closed_ = false;
};

// The page as the session's window: it paints after each step by itself,
// so showing a tick is nothing here; the title is the status's.
struct PageWindow : pc::SteppedWindow {
  pc::Backend* speaker_to = nullptr;
  std::function<void(std::span<const std::uint8_t>)> keys_to;
  std::string title_now;
  void speaker(unsigned hz) override {
    if (speaker_to) speaker_to->speaker(hz);
  }
  void refresh() override {}
  void set_title(const std::string& t) override { title_now = t; }
  void divert_keys(std::function<void(std::span<const std::uint8_t>)> to) override { keys_to = std::move(to); }
};

struct Online {
  Outputs outputs;
  netplay::Settings settings;
  netplay::Outputs session_outputs;
  std::ostringstream messages;
  std::unique_ptr<netplay::Held> held;
  PageWindow window;
  PageTransport* transport = nullptr;  // the match's, while it lives
  std::unique_ptr<netplay::Match> match;
  netplay::WatchSettings watch_settings;
  WatchTransport* watch_transport = nullptr;
  std::unique_ptr<netplay::Watch> watch;  // instead of a match
  std::vector<std::uint8_t> state_payload;  // a state's, from the page
  bool over = false;
  int status = -1;
};

std::unique_ptr<Online> current;

std::unique_ptr<netplay::Transport> open_page_transport(const std::string& code, bool hosting) {
  auto t = std::make_unique<PageTransport>(code, hosting);
  if (current) current->transport = t.get();
  return t;
}

std::string quoted(const std::string& s) {
  std::string q = "\"";
  for (const char c : s) {
    if (c == '"' || c == '\\') q += '\\';
    if (static_cast<unsigned char>(c) >= 0x20) q += c;
  }
  return q + "\"";
}

}  // namespace

bool start(const Start& s, Outputs outputs, std::string& why) {
  const hosts::ParsedKeys keys = hosts::parse_keys(s.schedule, "schedule");
  if (!keys.error.empty()) {
    why = keys.error;
    return false;
  }
  current = std::make_unique<Online>();
  Online& o = *current;
  o.outputs = std::move(outputs);
  o.window.speaker_to = o.outputs.speaker;
  netplay::Settings& st = o.settings;
  st.hosting = s.hosting;
  st.input_delay = s.input_delay;
  st.rollback = s.rollback;
  st.version = s.version;
  st.dial_seconds = 15;  // the page's script gives up on ICE and takes the relay after 5 s
  st.open = [code = s.code, hosting = s.hosting](std::string&) { return open_page_transport(code, hosting); };
  for (const hosts::KeyLine& line : keys.lines) st.schedule.emplace_back(line.tick, line.bytes);
  o.session_outputs.err = &o.messages;
  o.session_outputs.key = o.outputs.key;
  o.held = std::make_unique<netplay::Held>(netplay::Held::Sink{o.outputs.trace, o.outputs.terminal});
  o.match = std::make_unique<netplay::Match>(st, o.session_outputs, *o.held, &o.window);
  return true;
}

void start_watch(const std::string& code, pc::Backend* speaker) {
  current = std::make_unique<Online>();
  Online& o = *current;
  o.window.speaker_to = speaker;
  o.watch_settings.err = &o.messages;
  o.watch_settings.version = Z20_VERSION;
  o.watch_settings.open = [code](std::string&) -> std::unique_ptr<netplay::Transport> {
    auto t = std::make_unique<WatchTransport>(code);
    if (current) current->watch_transport = t.get();
    return t;
  };
  o.watch = std::make_unique<netplay::Watch>(o.watch_settings, &o.window);
}

void stop() { current.reset(); }

bool active() { return current && !current->over; }
netplay::Held* held() { return active() ? current->held.get() : nullptr; }

bool divert(std::span<const std::uint8_t> keys) {
  if (!active()) return false;
  if (current->window.keys_to) current->window.keys_to(keys);
  return true;
}

}  // namespace web_online

using web_online::current;

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* z20_web_version() { return Z20_VERSION; }

// Runs what is due of the online match; the ms until it wants to run again,
// or -1 once it is over.
EMSCRIPTEN_KEEPALIVE int z20_web_online_step() {
  if (!current || current->over) return -1;
  const std::optional<int> wait = current->match ? current->match->step() : current->watch->step();
  if (wait) return *wait;
  current->over = true;
  current->status = current->match ? current->match->status() : current->watch->status();
  current->transport = nullptr;
  current->watch_transport = nullptr;
  return -1;
}

// What the match is doing, as JSON: {"on", "ended", "status", "rollback",
// "deepest", "rtt_ms", "message", "title"}.
EMSCRIPTEN_KEEPALIVE const char* z20_web_online_status() {
  static std::string out;
  std::ostringstream j;
  if (!current) {
    out = "{}";
    return out.c_str();
  }
  const netplay::Match* m = current->match.get();
  std::string message = current->messages.str();
  if (message.rfind("z20: ", 0) == 0) message = message.substr(5);
  if (const auto nl = message.find('\n'); nl != std::string::npos) message.resize(nl);
  j << "{\"on\":" << (current->over ? "false" : "true") << ",\"ended\":" << (current->over ? "true" : "false")
    << ",\"status\":" << current->status << ",\"rollback\":" << (m ? m->last_depth() : 0)
    << ",\"deepest\":" << (m ? m->deepest() : 0) << ",\"rtt_ms\":" << (m ? m->rtt_ms() : 0)
    << ",\"message\":" << web_online::quoted(message) << ",\"title\":" << web_online::quoted(current->window.title_now) << "}";
  out = j.str();
  return out.c_str();
}

// A datagram from the other player by `path` (channels.h's numbers).
EMSCRIPTEN_KEEPALIVE void z20_web_net_in(int path, const std::uint8_t* bytes, int n) {
  if (!current || !current->transport || n <= 0 || n > 4096 || path < 1 || path > 3) return;
  web_online::PageTransport& t = *current->transport;
  t.channels.take(static_cast<web_online::Path>(path), std::span<const std::uint8_t>(bytes, static_cast<std::size_t>(n)),
                  [&t](std::span<const std::uint8_t> packet) { t.in.emplace_back(packet.begin(), packet.end()); });
}

// The page found its way to the other player: 1 the data channels, 2 the
// lobby's relay.
EMSCRIPTEN_KEEPALIVE void z20_web_net_path(int path) {
  if (!current || !current->transport || (path != 1 && path != 2)) return;
  current->transport->channels.use(path == 2);
  current->transport->path_given = true;
}

EMSCRIPTEN_KEEPALIVE void z20_web_net_rtt(int ms) {
  if (current && current->transport && ms >= 0 && ms < 60000) current->transport->rtt = static_cast<std::uint32_t>(ms);
}

// The other player or the lobby is gone.
EMSCRIPTEN_KEEPALIVE void z20_web_net_close() {
  if (current && current->transport) current->transport->close_given = true;
  if (current && current->watch_transport) current->watch_transport->close_given = true;
}

// A frame of the lobby for a watcher: kind, the room's code, what follows.
EMSCRIPTEN_KEEPALIVE void z20_web_watch_in(const std::uint8_t* bytes, int n) {
  using netplay::relay_header;
  if (!current || !current->watch_transport || n <= static_cast<int>(relay_header) ||
      n > static_cast<int>(netplay::max_relay_frame(netplay::kind_state)))
    return;
  web_online::WatchTransport& t = *current->watch_transport;
  const std::uint8_t kind = bytes[0];
  if ((kind != netplay::kind_keys && kind != netplay::kind_state && kind != netplay::kind_hello) ||
      static_cast<std::size_t>(n) > netplay::max_relay_frame(kind) ||
      std::string(reinterpret_cast<const char*>(bytes) + 1, relay_header - 1) != t.code)
    return;
  std::vector<std::uint8_t> packet(bytes + relay_header, bytes + n);
  packet.insert(packet.begin(), bytes[0]);
  t.take(std::move(packet));
}

// The lobby asked the room's creator for a state for a watcher who came late.
EMSCRIPTEN_KEEPALIVE void z20_web_net_state_wanted() {
  if (current && current->transport && current->transport->hosting) current->transport->state_asked = true;
}

// A buffer of `n` bytes (at most a state's largest payload) for the page to
// write a state's payload into, packed or unpacked; null when out of range.
EMSCRIPTEN_KEEPALIVE std::uint8_t* z20_web_net_state_buffer(int n) {
  if (!current || n <= 0 || n > (96 << 20)) return nullptr;
  current->state_payload.assign(static_cast<std::size_t>(n), 0);
  return current->state_payload.data();
}

// The creator's state with its payload packed by the page (in the buffer):
// sealed and sent to the lobby for the watchers who wait.
EMSCRIPTEN_KEEPALIVE void z20_web_net_state_sealed() {
  if (!current || !current->transport) return;
  web_online::PageTransport& t = *current->transport;
  const std::vector<std::uint8_t> file = pc::repack_state(t.state_out, current->state_payload);
  t.state_out.clear();
  for (const netplay::Frame& f : netplay::state_frames(t.code, file)) t.to_lobby(f);
}

// The watcher's state with its payload unpacked by the page (in the buffer;
// `n` 0 when it could not be unpacked).
EMSCRIPTEN_KEEPALIVE void z20_web_watch_state(int n) {
  if (!current || !current->watch_transport) return;
  if (n == 0) current->state_payload.clear();
  current->watch_transport->unpacked(current->state_payload);
}

}  // extern "C"
