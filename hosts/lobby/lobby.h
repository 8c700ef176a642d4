// The lobby's rooms: who is in which, what each message does, the relay
// between a room's two players, the limits. It knows connections by number
// only; the server (server.h) carries its frames to and from the sockets.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "hosts/common/relay_frames.h"
#include "hosts/lobby/ice.h"
#include "hosts/lobby/messages.h"

namespace lobby {

using Clock = std::chrono::steady_clock;
using Conn = std::uint64_t;

// The binary frames (relay_frames.h): what the lobby reads of them is their
// length, kind and code, and of a state's parts their offset and total.
using hosts::kind_game, hosts::kind_keys, hosts::kind_state, hosts::kind_hello;
using hosts::max_relay_frame, hosts::max_state, hosts::relay_header;
constexpr int welcome_protocol = 2;  // the welcome's
static_assert(welcome_protocol >= hosts::hello_protocol, "the lobby takes a room's hello");
constexpr auto state_wait = std::chrono::seconds(5);  // for the creator's state; then the keys from the start
constexpr std::size_t max_listed = 50;    // rooms a list answers with
constexpr std::size_t max_watchers = 32;  // a room's
constexpr std::size_t max_kept = 768 * 1024;  // a room's key frames kept for the watchers who come later

// A token bucket: `rate` a second, at most `burst` at once.
struct Bucket {
  double tokens = -1;
  Clock::time_point last{};
  bool take(Clock::time_point now, double rate, double burst);
};

// Where the lobby's output goes.
struct Sink {
  std::function<void(Conn, std::string)> text;
  std::function<void(Conn, std::span<const std::uint8_t>)> binary;
  // Close after what was sent; `hard`: at once, nothing more sent.
  std::function<void(Conn, int code, const std::string& reason, bool hard)> close;
  std::function<void(const std::string&)> log;
};

struct Config {
  std::size_t max_rooms = 4000;
  std::size_t max_connections = 4 * 4000 + 256;
  std::chrono::seconds idle{600};
  Ice ice;
  double text_rate = 20, text_burst = 40;
  double binary_rate = 120, binary_burst = 240;
};

class Lobby {
 public:
  Lobby(Config config, Sink sink);

  // A WebSocket connection opened; `site` is the address its room links start with.
  void opened(Conn c, std::string site, std::string peer);
  void text(Conn c, std::string_view frame, Clock::time_point now);
  void binary(Conn c, std::span<const std::uint8_t> frame, Clock::time_point now);
  // A fault the server found (too big, too slow): counted, the connection closed.
  void fault(Conn c, Fault f, const std::string& why);
  // The connection is gone (any time after opened, once or more).
  void closed(Conn c);
  // Ends the rooms idle too long.
  void sweep(Clock::time_point now);
  // Tells everyone the lobby stops and closes every connection.
  void shutdown();

  std::string status_json(Clock::time_point now) const;
  std::size_t connections() const { return clients_.size(); }
  std::size_t rooms() const { return rooms_.size(); }

 private:
  struct Client {
    std::string site, peer, room;
    std::string last_room;  // the room that ended under it: its late packets are dropped
    int side = -1;  // 0: fighter A (the creator), 1: fighter B
    std::string watching;  // the room it watches (then in no room of its own)
    bool closing = false;
    Bucket texts, binaries;
  };
  struct Room {
    std::string code, game;
    bool listed = false;
    bool relay[2] = {false, false};  // a side with no WebRTC: the match goes by the relay
    std::string path;  // as the players said
    Conn players[2] = {0, 0};
    Clock::time_point created, heard;
    std::vector<Conn> watchers;
    std::vector<std::uint8_t> hello;  // the creator's last (kind 4), each watcher's first frame
    std::vector<std::vector<std::uint8_t>> kept;  // the creator's key frames, for a watcher who comes later
    std::size_t kept_bytes = 0;
    // Watchers who came after the match began wait for a state of the
    // creator's, asked for once for all of them, as its frames come.
    std::vector<Conn> waiting;
    Clock::time_point asked{};  // when the state was asked for
    std::vector<std::vector<std::uint8_t>> state;
    std::size_t state_bytes = 0;
  };

  void handle(Conn c, Client& client, const Message& m, Clock::time_point now);
  void create(Conn c, Client& client, const Message& m, Clock::time_point now);
  void join(Conn c, Client& client, const Message& m, Clock::time_point now);
  void list(Conn c, Clock::time_point now);
  void signal(Conn c, Client& client, const Message& m);
  void watch(Conn c, Client& client, const Message& m);
  Room* room_named(Conn c, const Client& client, const std::string& given);
  // A watcher's message: ping and leave, anything else a fault.
  void from_watcher(Conn c, Client& client, const Message& m);
  void unwatch(Conn c, Client& client);
  void tell_count(const Room& room);
  void keys(Room& room, std::span<const std::uint8_t> frame);
  void hello(Room& room, std::span<const std::uint8_t> frame);
  // A frame of the state asked for; false when it does not fit the frames before.
  bool state(Room& room, std::span<const std::uint8_t> frame);
  // The waiting watchers' keys from the start, without a state.
  void seat_waiting(Room& room);
  void end_room(std::string code, const std::string& why, Conn except);  // code: a copy, as it may be a player's own
  void relay(Conn c, Conn other, Client& client, std::span<const std::uint8_t> frame);
  void error(Conn c, const std::string& message);
  void fatal(Conn c, Client& client, Fault f, const std::string& why);
  void log_room(const Room& room, const std::string& event);

  Config config_;
  Sink sink_;
  std::unordered_map<Conn, Client> clients_;
  std::map<std::string, Room> rooms_;
  Clock::time_point started_ = Clock::now();
  std::uint64_t bytes_relayed_ = 0, packets_relayed_ = 0, packets_dropped_ = 0;
  std::uint64_t closed_[fault_kinds] = {};
};

}  // namespace lobby
