// The lobby's network side on Boost.Beast and Boost.Asio: one port for the
// HTTP requests (the site's files, /status) and the WebSocket /lobby, all
// on one thread. What the frames mean is the Lobby's (lobby.h).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>  // before Asio 1.74, whose awaitable.hpp needs std::exchange

#include <boost/asio.hpp>
#include <boost/beast.hpp>

#include "hosts/lobby/lobby.h"
#include "hosts/lobby/options.h"

namespace lobby {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Request = http::request<http::empty_body>;

constexpr std::size_t max_waiting_bytes = 1 << 20;  // sent to one connection and not yet taken
constexpr int send_buffer = 64 * 1024;             // the kernel's, for each connection
constexpr auto max_write_time = std::chrono::seconds(10);

class Server;

// One WebSocket connection of /lobby.
class Socket : public std::enable_shared_from_this<Socket> {
 public:
  Socket(Server& server, Conn id, tcp::socket&& socket);
  void start(Request request, std::string site, std::string peer);
  void send(bool text, std::string bytes);
  void close(int code, const std::string& reason, bool hard);
  // Closes the connection when a send has waited too long.
  void check(Clock::time_point now);

 private:
  void read();
  void on_read(beast::error_code ec);
  void write_next();
  void finish();

  Server& server_;
  Conn id_;
  websocket::stream<tcp::socket> ws_;  // the WebSocket's own timeouts (no per-operation timer)
  beast::flat_buffer buffer_;
  struct Out {
    bool text;
    std::string bytes;
  };
  std::deque<Out> queue_;
  std::size_t waiting_ = 0;
  bool writing_ = false, close_sent_ = false, finished_ = false;
  Clock::time_point write_started_{}, close_asked_{};
  std::optional<websocket::close_reason> closing_;
};

class Server {
 public:
  Server(asio::io_context& io, Options options);
  // Listens on --bind and --port; false with `why`.
  bool listen(std::string& why);
  tcp::endpoint endpoint() const { return acceptor_.local_endpoint(); }
  // Tells every connection the lobby stops, and stops once they are closed.
  void stop();

  Lobby& lobby() { return lobby_; }
  const Options& options() const { return options_; }
  // A WebSocket connection for a request to /lobby.
  void upgrade(beast::tcp_stream&& stream, Request request);
  void socket_done(Conn id) { sockets_.erase(id); }
  // The start of a room's link for a request: --public-url, else its Host.
  std::string site_base(const Request& request) const;
  std::size_t& http_sessions() { return http_sessions_; }
  bool stopping() const { return stopping_; }

 private:
  void accept();
  void sweep();
  Sink sink();

  asio::io_context& io_;
  Options options_;
  tcp::acceptor acceptor_;
  asio::steady_timer timer_;
  Lobby lobby_;
  std::unordered_map<Conn, std::shared_ptr<Socket>> sockets_;
  Conn next_ = 1;
  std::size_t http_sessions_ = 0;
  bool stopping_ = false;
  Clock::time_point stop_started_{};
};

// Serves one accepted connection's HTTP requests (http.cpp).
void serve_http(Server& server, tcp::socket socket);

}  // namespace lobby
