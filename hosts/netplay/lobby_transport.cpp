/*
 * Connects to a lobby over a WebSocket, opens, joins or watches a room there, and then serves as
 * the session's Transport. JSON text messages steer the room and measure the round trip; binary
 * frames carry the packets, keys and states. Reads and writes are asynchronous, but their handlers
 * run only while run_until or poll drives io_, so the members need no lock. Incoming payloads wait
 * in arrived_ until poll hands them on, and outgoing messages wait in out_ for their turn.
 * lobby_room returns a Relay only after open has succeeded.
 */
#include "hosts/netplay/lobby_transport.h"

#include <chrono>
#include <deque>
#include <utility>  // before Asio 1.74, whose awaitable.hpp needs std::exchange
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <nlohmann/json.hpp>

#include "hosts/netplay/frames.h"
#include "hosts/netplay/protocol.h"
#include "platform/bytes.h"

namespace netplay {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr auto open_limit = std::chrono::seconds(5);
constexpr auto ping_every = std::chrono::seconds(1);

class Relay : public Transport {
 public:
  Relay() : ws_(io_) {}
  ~Relay() override {
    beast::error_code ec;
    // The overload with an error code is used so that closing a socket that is already closed
    // cannot throw from the destructor.
    beast::get_lowest_layer(ws_).socket().close(ec);
  }

  // Connects, opens or joins the room; false with `why`.
  bool open(const LobbyRoom& room, std::string& why);

  void send(std::span<const std::uint8_t> bytes, bool reliable) override {
    // Before the pairing and after the end, packets are dropped rather than kept for later.
    if (!connected() || bytes.size() > max_packet) return;
    // The keys confirmed so far go before a reliable packet (the goodbye
    // above all): the watchers have them before the room can end.
    if (reliable) send_keys();
    // The fill value 1 is the frame's kind; the code and the payload then overwrite the bytes
    // after it. WebSocket messages keep their order, so reliable changes nothing more here.
    std::string frame(relay_header + bytes.size(), '\1');
    code_.copy(frame.data() + 1, relay_header - 1);
    std::copy(bytes.begin(), bytes.end(), frame.begin() + relay_header);
    queue(false, std::move(frame));
  }
  void poll(int timeout_ms, const OnBytes& on_bytes) override;
  bool connected() const override { return paired_ && !closed_; }
  bool closed() const override { return closed_; }
  std::uint32_t rtt_ms() const override { return rtt_ms_; }
  std::string peer() const override { return "room " + code_; }
  void close(int linger_ms) override;
  std::string why() const override { return why_; }
  // The creator's confirmed keys, a few ticks a frame, for the room's watchers.
  void confirmed(std::uint64_t tick, std::span<const std::uint8_t> keys) override {
    // add gives an empty frame until enough ticks are gathered, and queue_frame skips an empty
    // one.
    if (create_ && !closed_) queue_frame(keys_.add(code_, tick, keys));
  }
  // The creator's hello, for the watchers, first of all it hands them; not
  // to a lobby older than the frame (which would close the connection).
  void introduce(const Hello& hello) override {
    // lobby_protocol_ is 0 until a welcome names a number, so the hello is held back from a lobby
    // that named none.
    if (create_ && !closed_ && lobby_protocol_ >= hosts::hello_protocol) queue_frame(hello_frame(code_, hello));
  }
  bool state_wanted() const override { return state_wanted_ && !closed_; }
  void send_state(std::span<const std::uint8_t> file) override;

 private:
  void send_keys() { queue_frame(keys_.flush(code_)); }
  void queue_frame(const Frame& frame) {
    if (!frame.empty()) queue(false, std::string(frame.begin(), frame.end()));
  }
  void read();
  void on_text(const std::string& text);
  void on_binary(std::span<const std::uint8_t> frame);
  void queue(bool text, std::string bytes);
  void write_next();
  void end(std::string why);
  // Runs the network for up to `limit` or until `done()`.
  template <class Done>
  bool run_until(Clock::duration limit, Done done);

  // Declared before ws_, which is built on it and must be destroyed first.
  asio::io_context io_{1};
  websocket::stream<beast::tcp_stream> ws_;
  beast::flat_buffer in_;
  // Each entry is a text flag and the message. The front one is the buffer of the write under way,
  // so it must stay until that write completes; adding at the back of a deque does not move it.
  std::deque<std::pair<bool, std::string>> out_;
  bool writing_ = false, paired_ = false, closed_ = false, reading_ = false;
  bool create_ = false, watch_ = false, state_wanted_ = false;
  KeyFrames keys_;
  std::string code_, why_, refused_;
  // Payloads that were read but not yet handed to the session, oldest first.
  std::deque<std::vector<std::uint8_t>> arrived_;
  // Stays 0 until the first pong that matches.
  std::uint32_t rtt_ms_ = 0;
  std::int64_t ping_id_ = 0, lobby_protocol_ = 0;
  Clock::time_point ping_sent_{}, last_ping_{};
};

// Checks done() again after each handler that ran. A false result means the time ran out, or the
// connection ended with the condition still unmet.
template <class Done>
bool Relay::run_until(Clock::duration limit, Done done) {
  const auto until = Clock::now() + limit;
  while (!done() && !closed_) {
    const auto left = until - Clock::now();
    if (left <= Clock::duration::zero()) return false;
    // An io_context that ran out of work stays stopped, and would run nothing more without this.
    io_.restart();
    io_.run_one_for(left);
  }
  return done();
}

// Keeps one read outstanding: the handler deals with the message and then starts the next read,
// until the connection is closed.
void Relay::read() {
  reading_ = true;
  ws_.async_read(in_, [this](beast::error_code ec, std::size_t) {
    reading_ = false;
    // The lobby's own reason is preferred when it sent one with its close. If end() already ran
    // here, this second call changes nothing.
    if (ec) return end(ec == websocket::error::closed && !ws_.reason().reason.empty()
                           ? "the lobby closed the connection: " + std::string(ws_.reason().reason)
                           : "the lobby's connection was lost");
    const auto data = in_.cdata();
    const auto* p = static_cast<const std::uint8_t*>(data.data());
    if (ws_.got_text())
      on_text(std::string(p, p + data.size()));
    else
      on_binary({p, data.size()});
    // async_read appends to the buffer, so a message left in it would be read again in front of
    // the next one.
    in_.consume(in_.size());
    if (!closed_) read();
  });
}

void Relay::on_text(const std::string& text) {
  // With exceptions turned off, bad JSON gives a discarded value, which is no object and so is
  // dropped on the next line.
  const json m = json::parse(text, nullptr, false);
  if (!m.is_object() || !m.contains("type") || !m["type"].is_string()) return;
  const std::string type = m["type"];
  const auto field = [&](const char* name) {
    return m.contains(name) && m[name].is_string() ? m[name].get<std::string>() : std::string();
  };
  if (type == "welcome") {
    if (m.contains("protocol") && m["protocol"].is_number_integer()) lobby_protocol_ = m["protocol"].get<std::int64_t>();
  } else if (type == "created") {
    code_ = field("code");
  } else if (type == "paired" || (type == "watching" && watch_)) {
    paired_ = true;
    if (!field("code").empty()) code_ = field("code");  // as the lobby spells it
  } else if (type == "state-wanted" && create_) {
    state_wanted_ = true;
  } else if (type == "pong" && m.contains("id") && m["id"] == ping_id_) {
    rtt_ms_ = static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - ping_sent_).count());
  } else if (type == "ended") {
    end("the lobby ended the room: " + field("message"));
  } else if (type == "error") {
    refused_ = field("message");
    // Before the pairing an error means the request failed, so it ends the connection; afterwards
    // only one marked fatal does.
    if (m.contains("fatal") || !paired_) end(refused_);
  }
}

void Relay::on_binary(std::span<const std::uint8_t> frame) {
  pc::bytes::Reader in(frame);
  const std::uint8_t kind = in.u8();
  const auto code = in.take(relay_header - 1);
  // A watcher takes keys, states and hellos, a player only game packets; other kinds are dropped.
  const bool wanted = watch_ ? kind == kind_keys || kind == kind_state || kind == kind_hello : kind == kind_game;
  if (!wanted || in.left() == 0 || frame.size() > max_relay_frame(kind) ||
      std::string_view(reinterpret_cast<const char*>(code.data()), code.size()) != code_)
    return;  // not this room's: dropped, as a packet that does not read
  const auto payload = in.take(in.left());
  // A watcher's packets keep their kind: the hello, key frames and parts of a state.
  arrived_.emplace_back(payload.begin(), payload.end());
  // The watcher's side needs the kind to tell the payloads apart, so it becomes the first byte. A
  // player's payload goes on as it is.
  if (watch_) arrived_.back().insert(arrived_.back().begin(), kind);
}

void Relay::send_state(std::span<const std::uint8_t> file) {
  // Cleared before the file is looked at, so one request gets at most one answer, even if the file
  // gives no frames.
  state_wanted_ = false;
  const std::vector<Frame> frames = state_frames(code_, file);
  if (frames.empty()) return;
  send_keys();  // every tick's keys up to the state's before it
  for (const Frame& f : frames) queue_frame(f);
}

void Relay::queue(bool text, std::string bytes) {
  if (closed_) return;
  out_.emplace_back(text, std::move(bytes));
  write_next();
}

// A WebSocket stream allows one write at a time. The first message starts at once; later ones
// wait, and each completion starts the next.
void Relay::write_next() {
  if (writing_ || out_.empty() || closed_) return;
  writing_ = true;
  ws_.text(out_.front().first);
  ws_.async_write(asio::buffer(out_.front().second), [this](beast::error_code ec, std::size_t) {
    writing_ = false;
    if (ec) return end("the lobby's connection was lost");
    out_.pop_front();
    write_next();
  });
}

void Relay::end(std::string why) {
  // The first reason is kept. Closing the socket below makes pending operations fail, and their
  // handlers come here again.
  if (closed_) return;
  closed_ = true;
  why_ = std::move(why);
  beast::error_code ec;
  beast::get_lowest_layer(ws_).socket().close(ec);
}

void Relay::poll(int timeout_ms, const OnBytes& on_bytes) {
  if (!closed_ && Clock::now() - last_ping_ >= ping_every) {
    // The round trip to the lobby, and a sign of life for the room.
    last_ping_ = ping_sent_ = Clock::now();
    queue(true, json{{"type", "ping"}, {"id", ++ping_id_}}.dump());
  }
  // Waits only when nothing is in hand, and stops at the first arrival instead of using up the
  // whole timeout.
  if (arrived_.empty() && timeout_ms > 0)
    run_until(std::chrono::milliseconds(timeout_ms), [this] { return !arrived_.empty(); });
  io_.restart();
  io_.poll();  // what came meanwhile, without waiting
  while (!arrived_.empty()) {
    // Taken out of the queue before the call, so on_bytes never sees the queue with its own packet
    // still in it. The loop does not look at closed_: what arrived before the end is still
    // delivered.
    const std::vector<std::uint8_t> bytes = std::move(arrived_.front());
    arrived_.pop_front();
    on_bytes(bytes);
  }
}

void Relay::close(int linger_ms) {
  if (closed_) return;
  send_keys();  // the last ticks' keys, for the watchers
  // The queue is emptied before the closing handshake starts. Both waits have the full limit, so a
  // linger_ms of 300 can take up to 600 ms.
  run_until(std::chrono::milliseconds(linger_ms), [this] { return out_.empty(); });
  if (!closed_) {
    bool done = false;
    ws_.async_close(websocket::close_code::normal, [&done](beast::error_code) { done = true; });
    run_until(std::chrono::milliseconds(linger_ms), [&done] { return done; });
  }
  end("");
}

bool Relay::open(const LobbyRoom& room, std::string& why) {
  LobbyAddress at;
  if (!parse_lobby_url(room.url, at, why)) return false;
  tcp::resolver resolver(io_);
  beast::error_code ec;
  const auto found = resolver.resolve(at.host, at.port, ec);
  if (ec) return why = "cannot find the lobby " + at.host + ": " + ec.message(), false;
  auto& stream = beast::get_lowest_layer(ws_);
  // This one deadline covers the connect and the handshake together: if the connect takes 3 s, 2 s
  // are left for the handshake.
  stream.expires_after(open_limit);
  bool connected = false;
  stream.async_connect(found, [&](beast::error_code e, const tcp::endpoint&) {
    ec = e;
    connected = true;
  });
  // The flag is also set when the attempt failed, so ec has to be checked as well.
  if (!run_until(open_limit, [&] { return connected; }) || ec)
    return why = "cannot reach the lobby at " + at.host + ":" + at.port, false;
  // Small packets go out at once instead of being gathered into larger segments.
  stream.socket().set_option(tcp::no_delay(true), ec);
  bool shaken = false;
  ws_.async_handshake(at.host + ":" + at.port, at.path, [&](beast::error_code e) {
    ec = e;
    shaken = true;
  });
  if (!run_until(open_limit, [&] { return shaken; }) || ec)
    return why = "no lobby answers at " + room.url + (ec ? ": " + ec.message() : ""), false;
  // Without this the deadline from the connect would still stand and cut off a later read or
  // write.
  stream.expires_never();
  // A longer message makes the read fail, which ends the connection.
  ws_.read_message_max(64 * 1024);
  // No handler runs before the run_until below, so create_ and watch_ are set before the first
  // message is handled.
  read();
  create_ = room.create;
  watch_ = room.watch;
  if (room.watch)
    queue(true, json{{"type", "watch"}, {"code", room.code}}.dump());
  else if (room.create)
    queue(true, json{{"type", "create"}, {"listed", false}, {"game", room.game}, {"relay", true}}.dump());
  else
    queue(true, json{{"type", "join"}, {"code", room.code}, {"relay", true}}.dump());
  // A creator is ready once the room has its code, with the other player perhaps still to come; a
  // joiner or watcher waits until it is let in.
  if (!run_until(open_limit, [&] { return room.create ? !code_.empty() : paired_; })) {
    why = !why_.empty() ? why_ : "the lobby did not answer";
    return false;
  }
  // The lobby may confirm a join without naming the code; the one asked for then stands, as frames
  // are checked against it.
  if (code_.empty()) code_ = room.code;
  if (room.create && room.on_created) room.on_created(code_);
  return true;
}

}  // namespace

bool parse_lobby_url(const std::string& url, LobbyAddress& out, std::string& why) {
  std::string rest;
  bool site = false;
  if (url.starts_with("ws://")) {
    rest = url.substr(5);
  } else if (url.starts_with("http://")) {
    rest = url.substr(7);
    site = true;
  } else if (url.starts_with("wss://") || url.starts_with("https://")) {
    why = "this z20 speaks to a lobby over ws:// only (" + url + "): give it the lobby's own port";
    return false;
  } else {
    why = "'" + url + "' is not a lobby's address (ws://HOST:PORT/lobby or http://HOST:PORT)";
    return false;
  }
  const auto slash = rest.find('/');
  const std::string authority = rest.substr(0, slash);
  out.path = slash == std::string::npos ? "/" : rest.substr(slash);
  if (site || out.path == "/") out.path = (out.path.ends_with('/') ? out.path : out.path + "/") + "lobby";
  const auto colon = authority.rfind(':');
  const bool bracketed = authority.starts_with('[');
  // A colon inside the brackets belongs to an IPv6 address: [::1] has no port and gets 80, while
  // [::1]:9000 is split at the last colon.
  if (colon != std::string::npos && (!bracketed || colon > authority.find(']'))) {
    out.host = authority.substr(0, colon);
    out.port = authority.substr(colon + 1);
  } else {
    out.host = authority;
    out.port = "80";
  }
  if (bracketed && out.host.size() >= 2) out.host = out.host.substr(1, out.host.size() - 2);
  // The length and digit checks come before std::stoi, which then sees at most 99999 and cannot
  // throw.
  const bool port_ok = !out.port.empty() && out.port.size() <= 5 &&
                       out.port.find_first_not_of("0123456789") == std::string::npos && std::stoi(out.port) > 0 &&
                       std::stoi(out.port) <= 65535;
  if (out.host.empty() || !port_ok) {
    why = "'" + url + "' is not a lobby's address (ws://HOST:PORT/lobby or http://HOST:PORT)";
    return false;
  }
  return true;
}

std::unique_ptr<Transport> lobby_room(const LobbyRoom& room, std::string& why) {
  auto relay = std::make_unique<Relay>();
  // A failed open destroys the Relay here, and its destructor closes the socket.
  if (!relay->open(room, why)) return nullptr;
  return relay;
}

}  // namespace netplay
