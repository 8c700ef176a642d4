#include "hosts/web/online/session.h"

#include <emscripten/emscripten.h>

#include <deque>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include "hosts/common/keys.h"
#include "hosts/netplay/play.h"
#include "hosts/netplay/transport.h"
#include "hosts/web/online/channels.h"

namespace web_online {

namespace {

EM_JS(void, send_to_page, (int path, const std::uint8_t* bytes, int n), {
  if (Module.z20NetSend) Module.z20NetSend(path, HEAPU8.subarray(bytes, bytes + n));
});

// The connection as the session sees it: datagrams the page's script
// carries. It never waits: the page steps the session when time has passed
// or something came. What the script says of the connection takes effect
// at the next poll, as a transport's state changes only there.
struct PageTransport : netplay::Transport {
  explicit PageTransport(const std::string& code) : channels(code), code(code) {}

  void send(std::span<const std::uint8_t> bytes, bool reliable) override {
    if (!connected_ || closed_) return;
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
  void close(int) override { closed_ = close_given = true; }

  Channels channels;
  std::string code;
  std::deque<std::vector<std::uint8_t>> in;
  bool path_given = false, close_given = false;
  std::uint32_t rtt = 0;

 private:
  bool connected_ = false, closed_ = false;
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
  bool over = false;
  int status = -1;
};

std::unique_ptr<Online> current;

std::unique_ptr<netplay::Transport> open_page_transport(const std::string& code) {
  auto t = std::make_unique<PageTransport>(code);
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
  st.open = [code = s.code](std::string&) { return open_page_transport(code); };
  for (const hosts::KeyLine& line : keys.lines) st.schedule.emplace_back(line.tick, line.bytes);
  o.session_outputs.err = &o.messages;
  o.session_outputs.key = o.outputs.key;
  o.held = std::make_unique<netplay::Held>(netplay::Held::Sink{o.outputs.trace, o.outputs.terminal});
  o.match = std::make_unique<netplay::Match>(st, o.session_outputs, *o.held, &o.window);
  return true;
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
  const std::optional<int> wait = current->match->step();
  if (wait) return *wait;
  current->over = true;
  current->status = current->match->status();
  current->transport = nullptr;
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
  std::string message = current->messages.str();
  if (message.rfind("z20: ", 0) == 0) message = message.substr(5);
  if (const auto nl = message.find('\n'); nl != std::string::npos) message.resize(nl);
  j << "{\"on\":" << (current->over ? "false" : "true") << ",\"ended\":" << (current->over ? "true" : "false")
    << ",\"status\":" << current->status << ",\"rollback\":" << current->match->last_depth()
    << ",\"deepest\":" << current->match->deepest() << ",\"rtt_ms\":" << current->match->rtt_ms()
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
}

}  // extern "C"
