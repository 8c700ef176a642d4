/*
 * Runs the real lobby program as a child process and talks to it over HTTP and WebSocket, with
 * time limits on the WebSocket reads. The server's port is learned from the line the child prints,
 * and its output goes to files in a temporary directory of its own. A client reads one message at
 * a time and queues texts and binary frames apart, so a test can wait for one kind without losing
 * the other. Once a client is marked closed it reads nothing more, though what is already queued
 * can still be taken.
 */
#include "tests/lobby/lobby_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast.hpp>

namespace lobbytest {

namespace fs = std::filesystem;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// A file that does not exist yet reads as empty, so the constructor can poll before the child has
// created it.
std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

Server::Server(const std::vector<std::string>& args) {
  dir_ = fs::temp_directory_path() / ("z20-lobby-test-" + std::to_string(::getpid()) + "-" +
                                      std::to_string(std::random_device{}()));
  fs::create_directories(dir_);
  std::vector<std::string> all = {Z20_LOBBY, "--port", "0", "--bind", "127.0.0.1"};
  all.insert(all.end(), args.begin(), args.end());
  // The pointers refer to the strings in `all`, which must not change from here on. The list is
  // built before the fork, leaving the child only to redirect its output and start the program.
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const fs::path out = dir_ / "out", err = dir_ / "err";
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  const auto until = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < until) {
    const std::string text = read_all(out);
    const auto colon = text.rfind(':');
    if (text.starts_with("listening on ") && text.ends_with('\n') && colon != std::string::npos) {
      port_ = static_cast<std::uint16_t>(std::stoi(text.substr(colon + 1)));
      return;
    }
    int st = 0;
    // The child has ended and is reaped here. A program that could not be started shows up this
    // way too, with status 127.
    if (::waitpid(pid_, &st, WNOHANG) == pid_) {
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128;
      throw std::runtime_error("z20-lobby ended at once: " + read_all(err));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  throw std::runtime_error("z20-lobby did not listen");
}

Server::~Server() {
  // A status below zero means that the child has not been reaped yet, so its process id is still
  // its own.
  if (status_ < 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

// Asks the child to end and returns its exit status, which is kept for later calls. A child ended
// by a signal gives 128 plus its number, so 143 for an unhandled SIGTERM. One that outlasts the
// time is killed and gives 255.
int Server::stop(int seconds) {
  if (status_ >= 0) return status_;
  ::kill(pid_, SIGTERM);
  const auto until = Clock::now() + std::chrono::seconds(seconds);
  int st = 0;
  while (::waitpid(pid_, &st, WNOHANG) != pid_) {
    if (Clock::now() > until) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &st, 0);
      return status_ = 255;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

std::string Server::log() const { return read_all(dir_ / "err"); }

Reply http_request(std::uint16_t port, const std::string& method, const std::string& target) {
  asio::io_context io;
  tcp::socket s(io);
  s.connect({asio::ip::make_address("127.0.0.1"), port});
  const std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  asio::write(s, asio::buffer(request));
  std::string all;
  beast::error_code ec;
  char chunk[4096];
  // The request asks for the connection to be closed, so the end of the stream marks the end of
  // the body. Bytes that come with the error are kept.
  for (;;) {
    const std::size_t n = s.read_some(asio::buffer(chunk), ec);
    all.append(chunk, n);
    if (ec) break;
  }
  Reply r;
  const auto head_end = all.find("\r\n\r\n");
  // In "HTTP/1.1 200" the status stands at offset 9 and ends at 12. A shorter answer, or one
  // without the blank line, returns the Reply as it was made.
  if (all.size() < 12 || head_end == std::string::npos) return r;
  r.status = std::stoi(all.substr(9, 3));
  r.headers = all.substr(0, head_end);
  r.body = all.substr(head_end + 4);
  return r;
}

// The stream uses `io`, so `io` must be declared before it, to be built first and destroyed last.
struct Client::Impl {
  asio::io_context io;
  websocket::stream<tcp::socket> ws{io};
  beast::flat_buffer buffer;
};

Client::Client(std::uint16_t port, const std::string& path, int rcvbuf) : impl_(std::make_unique<Impl>()) {
  tcp::socket& s = impl_->ws.next_layer();
  s.open(tcp::v4());
  // Set between open and connect, so that the small buffer already counts when TCP agrees on its
  // window.
  if (rcvbuf > 0) s.set_option(asio::socket_base::receive_buffer_size(rcvbuf));
  s.connect({asio::ip::make_address("127.0.0.1"), port});
  impl_->ws.handshake("127.0.0.1:" + std::to_string(port), path);
  // The lobby speaks first. Its greeting is taken here, so next() in a test starts with the
  // answers to the test's own messages.
  welcome_ = next();
}

Client::~Client() = default;

void Client::send(const json& message) { send_text(message.dump()); }

void Client::send_text(const std::string& text) {
  // The stream keeps this setting between writes, so both send functions set it each time.
  impl_->ws.text(true);
  impl_->ws.write(asio::buffer(text));
}

void Client::send_binary(const Bytes& frame) {
  impl_->ws.binary(true);
  impl_->ws.write(asio::buffer(frame));
}

// Reads one message into its queue and returns true, or returns false and marks the client closed.
// Running out of time counts as closed as well, with code -1, so after one timeout this client can
// read no more.
bool Client::read_one(int ms) {
  if (closed_) return false;
  bool done = false;
  beast::error_code result;
  impl_->ws.async_read(impl_->buffer, [&](beast::error_code ec, std::size_t) {
    done = true;
    result = ec;
  });
  // The context stops when it runs out of work, and must be restarted before each run.
  impl_->io.restart();
  impl_->io.run_for(std::chrono::milliseconds(ms));
  if (!done) {
    // The handler writes to locals of this function, so the cancelled read must be run to its end
    // before returning.
    impl_->ws.next_layer().cancel();
    impl_->io.restart();
    impl_->io.run();
    if (!closed_) closed_ = Closed{-1, "", last_error_};
    return false;
  }
  if (result) {
    const auto& why = impl_->ws.reason();
    // A close frame read counts even when the reply to it could not be sent.
    closed_ = Closed{static_cast<int>(why.code),
                     std::string(why.reason.data(), why.reason.size()), last_error_};
    return false;
  }
  const auto data = impl_->buffer.cdata();
  const auto* p = static_cast<const std::uint8_t*>(data.data());
  if (impl_->ws.got_text()) {
    json j = json::parse(std::string(p, p + data.size()));
    if (j.value("type", "") == "error") last_error_ = j.value("message", "");
    texts_.push_back(std::move(j));
  } else {
    binaries_.emplace_back(p, p + data.size());
  }
  // Emptied each time, or the next message would be appended to this one.
  impl_->buffer.consume(impl_->buffer.size());
  return true;
}

json Client::next(int ms) {
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  while (texts_.empty()) {
    // Worked out again on each pass, so binary frames arriving in between do not extend the total
    // wait.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0 || !read_one(static_cast<int>(left)))
      throw std::runtime_error("no message from the lobby" + (closed_ ? " (closed: " + closed_->reason + ")" : ""));
  }
  json j = std::move(texts_.front());
  texts_.pop_front();
  return j;
}

// Like next(), but a timeout or a close gives an empty result instead of an exception.
std::optional<Bytes> Client::next_binary(int ms) {
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  while (binaries_.empty()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0 || !read_one(static_cast<int>(left))) return std::nullopt;
  }
  Bytes b = std::move(binaries_.front());
  binaries_.pop_front();
  return b;
}

// Reads on until the connection ends, queuing whatever comes before that. The error text returned
// is the last one the lobby sent.
Closed Client::closed(int ms) {
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  while (!closed_) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return Closed{-1, "", last_error_};
    read_one(static_cast<int>(left));
  }
  return *closed_;
}

Bytes relay_frame(const std::string& code, const Bytes& payload, std::uint8_t kind) {
  // The whole frame is filled with the kind, then all but its first byte is overwritten. A code of
  // 8 letters and a payload of 2 bytes make 11 bytes: the kind at 0, the code at 1 to 8, the
  // payload at 9 and 10.
  Bytes f(1 + code.size() + payload.size(), kind);
  std::copy(code.begin(), code.end(), f.begin() + 1);
  std::copy(payload.begin(), payload.end(), f.begin() + 1 + static_cast<std::ptrdiff_t>(code.size()));
  return f;
}

}  // namespace lobbytest
