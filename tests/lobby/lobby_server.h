// The real z20-lobby as a process of the tests, on 127.0.0.1 and a free port,
// and a small WebSocket client to talk to it (on Boost.Beast).
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace lobbytest {

using json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

class Server {
 public:
  // Starts z20-lobby with `args` after --port 0 --bind 127.0.0.1 and waits for it to listen.
  explicit Server(const std::vector<std::string>& args = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  std::uint16_t port() const { return port_; }
  // SIGTERM; the exit status, waiting up to `seconds`.
  int stop(int seconds = 10);
  // What it logged so far.
  std::string log() const;

 private:
  int pid_ = -1;
  int status_ = -1;
  std::uint16_t port_ = 0;
  std::filesystem::path dir_;
};

// An HTTP GET on 127.0.0.1:`port`: the status code, the headers' text, the body.
struct Reply {
  int status = 0;
  std::string headers, body;
};
Reply http_request(std::uint16_t port, const std::string& method, const std::string& target);

// How a connection ended.
struct Closed {
  int code = 0;  // the close frame's code, 0 when the connection just broke
  std::string reason;
  std::string last_error;  // the last "error" message's text before it
};

class Client {
 public:
  // Connects to ws://127.0.0.1:`port``path` and reads the welcome. `rcvbuf`: a
  // small receive buffer (bytes) for a client that reads slowly.
  explicit Client(std::uint16_t port, const std::string& path = "/lobby", int rcvbuf = 0);
  ~Client();
  void send(const json& message);
  void send_text(const std::string& text);
  void send_binary(const Bytes& frame);
  // The next text message, binary frames kept aside; throws after `ms`.
  json next(int ms = 5000);
  // The next binary frame, text messages kept aside; nothing after `ms`.
  std::optional<Bytes> next_binary(int ms = 5000);
  // Reads until the lobby closes the connection (or `ms` pass: code -1).
  Closed closed(int ms = 5000);
  const json& welcome() const { return welcome_; }

 private:
  // One frame within `ms`; false on a timeout or a close (closed_ set).
  bool read_one(int ms);
  struct Impl;
  std::unique_ptr<Impl> impl_;
  json welcome_;
  std::deque<json> texts_;
  std::deque<Bytes> binaries_;
  std::optional<Closed> closed_;
  std::string last_error_;
};

// A relay frame: kind 1, the room's code, the payload.
Bytes relay_frame(const std::string& code, const Bytes& payload, std::uint8_t kind = 1);

}  // namespace lobbytest
