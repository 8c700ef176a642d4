/*
 * Serves one plain HTTP connection at a time per object: a request is read, then answered with the
 * lobby's status, a file of the site or an error, or its socket is handed to the server for a
 * WebSocket. The path is read(), on_read(), answer() or text(), send(), and back to read() while
 * the connection is kept alive. The handler of the pending read or write holds the object; when a
 * path starts no further operation, the object goes and its socket with it.
 */
#include <optional>

#include "hosts/lobby/server.h"
#include "hosts/lobby/site.h"

namespace lobby {

namespace {

constexpr std::size_t max_request_head = 8192;
constexpr auto request_time = std::chrono::seconds(10);

// Must be owned by a shared_ptr before read() is called, since shared_from_this() throws
// otherwise.
class Http : public std::enable_shared_from_this<Http> {
 public:
  Http(Server& server, tcp::socket socket) : server_(server), stream_(std::move(socket)) { ++server_.http_sessions(); }
  ~Http() { --server_.http_sessions(); }
  void read();

 private:
  void on_read(beast::error_code ec);
  void answer(const Request& request);
  void text(const Request& request, http::status status, std::string body, const char* type);
  template <class Body>
  void send(http::response<Body> response);
  void end();

  Server& server_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  // A parser takes one message only, so read() builds a new one for each request. buffer_ stays
  // across requests, as it may already hold the start of the next.
  std::optional<http::request_parser<http::empty_body>> parser_;
};

void Http::read() {
  parser_.emplace();
  parser_->header_limit(max_request_head);
  // One deadline for the whole head, which also bounds how long a kept-alive connection may sit
  // idle between requests.
  stream_.expires_after(request_time);
  http::async_read(stream_, buffer_, *parser_,
                   [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
}

void Http::on_read(beast::error_code ec) {
  // The peer has gone or stayed silent, so no answer is written.
  if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == asio::error::connection_reset)
    return end();
  if (ec) {
    // Nothing usable was parsed, so an empty request stands in for text(). Without keep-alive,
    // send() closes afterwards instead of reading on from the middle of a broken request.
    Request bad;
    bad.keep_alive(false);
    return text(bad, ec == http::error::header_limit ? http::status::request_header_fields_too_large
                                                     : http::status::bad_request,
                "bad request\n", "text/plain; charset=utf-8");
  }
  Request request = parser_->release();
  if (websocket::is_upgrade(request)) {
    const std::string_view target = request.target();
    // The query is cut off before comparing: "/lobby?x=1" matches, and with no '?' find gives npos
    // and substr the whole target.
    if (target.substr(0, target.find('?')) == "/lobby") {
      if (server_.stopping()) return end();
      // The stream leaves with the upgrade; nothing here may touch it afterwards.
      return server_.upgrade(std::move(stream_), std::move(request));
    }
    request.keep_alive(false);
    return text(request, http::status::not_found, "not found\n", "text/plain; charset=utf-8");
  }
  answer(request);
}

void Http::answer(const Request& request) {
  if (request.method() != http::verb::get && request.method() != http::verb::head)
    return text(request, http::status::method_not_allowed, "only GET and HEAD\n", "text/plain; charset=utf-8");
  const std::string_view target = request.target();
  if (target.substr(0, target.find('?')) == "/status")
    return text(request, http::status::ok, server_.lobby().status_json(Clock::now()) + "\n", "application/json");
  const std::string& root = server_.options().site;
  // With no site directory set, any target but /status is answered 404.
  const auto file = root.empty() ? std::nullopt : site_file(root, target);
  http::file_body::value_type body;
  beast::error_code ec;
  if (file) body.open(file->c_str(), beast::file_mode::scan, ec);
  if (!file || ec) return text(request, http::status::not_found, "not found\n", "text/plain; charset=utf-8");
  // Taken before the body is moved into the response below.
  const auto size = body.size();
  http::response<http::file_body> response{std::piecewise_construct, std::make_tuple(std::move(body)),
                                           std::make_tuple(http::status::ok, request.version())};
  response.set(http::field::content_type, content_type(*file));
  response.set(http::field::cache_control, "no-cache");
  response.keep_alive(request.keep_alive());
  response.content_length(size);
  if (request.method() == http::verb::head) {
    http::response<http::empty_body> head{http::status::ok, request.version()};
    // HEAD gets the headers of the GET answer, Content-Length included, so this copy has to come
    // after they are all set.
    head.base() = response.base();
    return send(std::move(head));
  }
  send(std::move(response));
}

void Http::text(const Request& request, http::status status, std::string body, const char* type) {
  http::response<http::string_body> response{status, request.version() ? request.version() : 11};
  response.set(http::field::content_type, type);
  response.set(http::field::cache_control, "no-store");
  if (status == http::status::method_not_allowed) response.set(http::field::allow, "GET, HEAD");
  response.keep_alive(request.keep_alive());
  const bool head = request.method() == http::verb::head;
  response.body() = std::move(body);
  response.prepare_payload();
  // Cleared only after prepare_payload() has set Content-Length from the full text, so HEAD
  // reports the length GET would have.
  if (head) response.body().clear();
  send(std::move(response));
}

template <class Body>
void Http::send(http::response<Body> response) {
  response.set(http::field::server, "z20-lobby");
  response.set("X-Content-Type-Options", "nosniff");
  // async_write refers to the message until it completes, so the handler shares its ownership.
  auto held = std::make_shared<http::response<Body>>(std::move(response));
  stream_.expires_after(request_time);
  http::async_write(stream_, *held, [self = shared_from_this(), held](beast::error_code ec, std::size_t) {
    if (ec || !held->keep_alive()) return self->end();
    self->read();
  });
}

// Closes only the sending side; the socket itself closes when the last handler lets go of the
// object. An error here is ignored, as the peer may already be gone.
void Http::end() {
  beast::error_code ec;
  stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
}

}  // namespace

void serve_http(Server& server, tcp::socket socket) { std::make_shared<Http>(server, std::move(socket))->read(); }

}  // namespace lobby
