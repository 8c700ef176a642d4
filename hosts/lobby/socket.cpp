/*
 * Runs one WebSocket connection: after the handshake a read loop hands frames to the lobby, while
 * a queue sends one message at a time. Pending operations hold a shared_ptr to the Socket, so it
 * outlives its removal from the server's map. A soft close sends its frame after the waiting
 * messages, a hard one cuts the TCP connection; either way the pending read then fails and calls
 * finish, which tells the lobby and drops the socket.
 */
#include "hosts/lobby/server.h"

namespace lobby {

Socket::Socket(Server& server, Conn id, tcp::socket&& socket) : server_(server), id_(id), ws_(std::move(socket)) {}

void Socket::start(Request request, std::string site, std::string peer) {
  websocket::stream_base::timeout timeouts{};
  timeouts.handshake_timeout = std::chrono::seconds(10);
  timeouts.idle_timeout = std::chrono::seconds(30);  // pinged after 15 s of silence
  timeouts.keep_alive_pings = true;
  ws_.set_option(timeouts);
  // Frames over the lobby's own limits (lobby.h) but under this one get a reason.
  ws_.read_message_max(64 * 1024);
  ws_.set_option(websocket::stream_base::decorator(
      [](websocket::response_type& r) { r.set(http::field::server, "z20-lobby"); }));
  ws_.async_accept(request, [self = shared_from_this(), site = std::move(site), peer = std::move(peer)](
                                beast::error_code ec) mutable {
    // After a failed handshake the lobby gets closed() for an id it never got opened() for.
    if (ec) return self->finish();
    self->server_.lobby().opened(self->id_, std::move(site), std::move(peer));
    self->read();
  });
}

void Socket::read() {
  ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
}

void Socket::on_read(beast::error_code ec) {
  if (ec) {
    // Beast has closed these itself (1009, 1007); they are counted as the lobby's.
    if (ec == websocket::error::message_too_big) server_.lobby().fault(id_, Fault::too_big, "message too big");
    if (ec == websocket::error::bad_frame_payload) server_.lobby().fault(id_, Fault::not_json, "not UTF-8");
    return finish();
  }
  const auto data = buffer_.cdata();
  Lobby& lobby = server_.lobby();
  if (ws_.got_text())
    lobby.text(id_, std::string_view(static_cast<const char*>(data.data()), data.size()), Clock::now());
  else
    lobby.binary(id_, std::span(static_cast<const std::uint8_t*>(data.data()), data.size()), Clock::now());
  // The lobby was given a view into this buffer, which ends here; the next read must not start
  // before.
  buffer_.consume(buffer_.size());
  // Without this, one large frame would hold its memory for as long as the connection lasts.
  if (buffer_.capacity() > 4096) buffer_.shrink_to_fit();
  read();
}

void Socket::send(bool text, std::string bytes) {
  // Nothing joins the queue once a close is asked for, so the queue can run empty and the close
  // frame goes last.
  if (closing_ || finished_) return;
  waiting_ += bytes.size();
  // waiting_ includes the message being written. With 1048000 bytes waiting, 1000 more make
  // 1049000, over the limit of 1048576, and the new message is not queued.
  if (waiting_ > max_waiting_bytes) return server_.lobby().fault(id_, Fault::too_slow, "too slow to read");
  queue_.push_back({text, std::move(bytes)});
  write_next();
}

void Socket::write_next() {
  // Beast allows one write at a time on a stream; the handler below calls this again for the next
  // message.
  if (writing_ || finished_) return;
  if (queue_.empty()) {
    if (!closing_ || close_sent_) return;
    // A close frame counts as a write, so check() times it as well.
    close_sent_ = writing_ = true;
    write_started_ = Clock::now();
    ws_.async_close(*closing_, [self = shared_from_this()](beast::error_code) { self->writing_ = false; });
    return;
  }
  writing_ = true;
  write_started_ = Clock::now();
  // The queue mixes text and binary, so the type is set anew before each write.
  ws_.text(queue_.front().text);
  // The buffer only points at the bytes, so the message stays at the front until the write ends.
  // push_back on a deque does not move it.
  ws_.async_write(asio::buffer(queue_.front().bytes), [self = shared_from_this()](beast::error_code ec, std::size_t) {
    self->writing_ = false;
    if (ec) return self->close(1011, "", true);
    self->waiting_ -= self->queue_.front().bytes.size();
    self->queue_.pop_front();
    self->write_next();
  });
}

void Socket::close(int code, const std::string& reason, bool hard) {
  if (finished_) return;
  if (hard) {
    // Nothing more is sent; the write under way (if any) fails and ends.
    if (!closing_) closing_ = websocket::close_reason(static_cast<websocket::close_code>(code));
    // Keeps write_next() from starting a close frame on the closed connection.
    close_sent_ = true;
    beast::error_code ec;
    ws_.next_layer().close(ec);
    return;
  }
  // The first soft close keeps its code and reason; a hard close can still follow it.
  if (closing_) return;
  // A close frame's reason is at most 123 bytes.
  closing_ = websocket::close_reason(static_cast<websocket::close_code>(code), reason.substr(0, 123));
  close_asked_ = Clock::now();
  write_next();
}

void Socket::check(Clock::time_point now) {
  if (finished_) return;
  if (writing_ && now - write_started_ > max_write_time) {
    // A soft close would do nothing here, as closing_ is already set, so a stuck close frame ends
    // in a hard close.
    if (close_sent_) return close(1008, "", true);
    return server_.lobby().fault(id_, Fault::too_slow, "too slow to read");
  }
  // Counts from the request, so a long queue that still moves cannot put off the end beyond the
  // limit.
  if (closing_ && now - close_asked_ > max_write_time) close(1008, "", true);
}

void Socket::finish() {
  if (finished_) return;
  finished_ = true;
  server_.lobby().closed(id_);
  // Drops the server's reference; the calling handler's `self` keeps this object alive until it
  // returns.
  server_.socket_done(id_);
}

}  // namespace lobby
