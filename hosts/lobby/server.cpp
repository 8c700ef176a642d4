/*
 * Accepts connections on one port and keeps the WebSocket ones by id. An accepted connection goes
 * to serve_http; upgrade turns a stream into a Socket, and the Lobby answers through the Sink,
 * which looks the id up in sockets_. A one-second timer drives the lobby's sweep, the sockets'
 * timeouts and the end of a stop. listen starts both the accept loop and the timer, so it must
 * succeed before the io_context runs. The state has no locks, so all handlers must stay on one
 * thread.
 */
#include "hosts/lobby/server.h"

#include <iostream>

namespace lobby {

namespace {

Config config_of(const Options& o) {
  Config c;
  c.max_rooms = o.max_rooms;
  // The default of 4000 rooms gives 16256 connections. accept() uses twice the same sum, so change
  // both together.
  c.max_connections = 4 * o.max_rooms + 256;
  c.idle = std::chrono::seconds(o.idle_seconds);
  c.ice = o.ice;
  return c;
}

// Allows names and addresses with a port, such as "[::1]:8080". The Host comes from the client and
// becomes part of a link, so a slash, quote or space must not get in.
bool host_ok(std::string_view host) {
  if (host.empty() || host.size() > 255) return false;
  for (const char c : host)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != ':' && c != '[' && c != ']')
      return false;
  return true;
}

}  // namespace

// Relies on the order of the members: options_ is built before lobby_, which reads it. sockets_ is
// built after lobby_, so the sink's functions must not be called from the Lobby's constructor.
Server::Server(asio::io_context& io, Options options)
    : io_(io), options_(std::move(options)), acceptor_(io), timer_(io), lobby_(config_of(options_), sink()) {}

Sink Server::sink() {
  Sink s;
  s.text = [this](Conn c, std::string text) {
    if (const auto it = sockets_.find(c); it != sockets_.end()) it->second->send(true, std::move(text));
  };
  s.binary = [this](Conn c, std::span<const std::uint8_t> frame) {
    // The frame is only a view, so its bytes are copied for a write that ends after this call.
    if (const auto it = sockets_.find(c); it != sockets_.end())
      it->second->send(false, std::string(reinterpret_cast<const char*>(frame.data()), frame.size()));
  };
  s.close = [this](Conn c, int code, const std::string& reason, bool hard) {
    if (const auto it = sockets_.find(c); it != sockets_.end()) it->second->close(code, reason, hard);
  };
  s.log = [](const std::string& line) { std::cerr << "z20-lobby: " << line << '\n'; };
  return s;
}

bool Server::listen(std::string& why) {
  beast::error_code ec;
  const auto address = asio::ip::make_address(options_.bind, ec);
  if (ec) return why = "--bind: '" + options_.bind + "' is not an address", false;
  const tcp::endpoint at(address, options_.port);
  acceptor_.open(at.protocol(), ec);
  // Each step runs only if the one before it worked, so `ec` still holds the first error for the
  // message below.
  if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor_.bind(at, ec);
  if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return why = "cannot listen on " + options_.bind + " port " + std::to_string(options_.port) + ": " + ec.message(), false;
  accept();
  sweep();
  return true;
}

void Server::accept() {
  acceptor_.async_accept([this](beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || stopping_) return;
    if (!ec) {
      // Beyond the connections a full lobby holds, a connection is closed at once.
      if (http_sessions_ + sockets_.size() < 2 * (4 * options_.max_rooms + 256)) {
        // A fixed send buffer: what waits for a slow reader stays in the
        // lobby's own bounded queue, and the kernel holds little per room.
        socket.set_option(asio::socket_base::send_buffer_size(send_buffer), ec);
        socket.set_option(tcp::no_delay(true), ec);
        serve_http(*this, std::move(socket));
      }
    }
    // The loop goes on after a failed accept or a refused connection; a refused socket is closed
    // by its destructor.
    accept();
  });
}

void Server::upgrade(beast::tcp_stream&& stream, Request request) {
  if (stopping_) return;
  beast::error_code ec;
  // Read while the stream still owns the socket. It fails if the peer has already gone, hence the
  // "?".
  const auto remote = stream.socket().remote_endpoint(ec);
  const std::string peer = ec ? "?" : remote.address().to_string() + ":" + std::to_string(remote.port());
  const std::string site = site_base(request);
  const Conn id = next_++;
  auto socket = std::make_shared<Socket>(*this, id, stream.release_socket());
  // Entered before start(), since the sink finds a socket only through this map. The entry stays
  // until finish() calls socket_done.
  sockets_[id] = socket;
  socket->start(std::move(request), site, peer);
}

std::string Server::site_base(const Request& request) const {
  if (!options_.public_url.empty()) return options_.public_url;
  const std::string_view host = request[http::field::host];
  const bool https = request["X-Forwarded-Proto"] == "https";
  if (host_ok(host)) return (https ? "https://" : "http://") + std::string(host);
  beast::error_code ec;
  const auto at = acceptor_.local_endpoint(ec);
  return "http://" + at.address().to_string() + ":" + std::to_string(at.port());
}

void Server::sweep() {
  timer_.expires_after(std::chrono::seconds(1));
  timer_.async_wait([this](beast::error_code ec) {
    if (ec) return;
    const auto now = Clock::now();
    // A stop waits for the sockets to close, but not much beyond three seconds; the test runs once
    // a second.
    if (stopping_ && (sockets_.empty() || now - stop_started_ > std::chrono::seconds(3))) {
      io_.stop();
      return;
    }
    lobby_.sweep(now);
    // A copy, so that the loop does not depend on sockets_ staying unchanged while check() calls
    // into the lobby.
    std::vector<std::shared_ptr<Socket>> all;
    for (const auto& [id, socket] : sockets_) all.push_back(socket);
    for (const auto& socket : all) socket->check(now);
    sweep();
  });
}

void Server::stop() {
  if (stopping_) return;
  stopping_ = true;
  stop_started_ = Clock::now();
  beast::error_code ec;
  acceptor_.close(ec);
  lobby_.shutdown();
  // With sockets still open, the timer in sweep() ends the run instead.
  if (sockets_.empty()) io_.stop();
}

}  // namespace lobby
