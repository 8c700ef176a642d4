// The lobby's messages (docs/LOBBY.md): every text frame read into a
// Message with each field checked, or the fault that closes its connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lobby {

constexpr std::size_t max_text = 16384;     // a text frame
constexpr std::size_t max_sdp = 12000;      // an offer's or answer's SDP
constexpr std::size_t max_candidate = 1024;
constexpr std::size_t max_mid = 32;
constexpr std::size_t max_game = 64;
constexpr int max_depth = 4;                // JSON nesting

// Why a connection is closed; each is counted in /status.
enum class Fault : std::uint8_t {
  not_json, not_message, unknown_type, bad_message, too_big, too_many, too_slow, other_room, outside_room,
  bad_relay, lobby_full, watcher,
};
constexpr int fault_kinds = 12;
// The name of its /status counter.
const char* fault_name(Fault f);
// The WebSocket close code it is closed with.
int close_code(Fault f);

enum class Kind : std::uint8_t { create, join, list, offer, answer, candidate, path, ping, leave, watch };

struct Message {
  Kind kind = Kind::ping;
  bool listed = false;                // create
  std::string game;                   // create
  bool relay = false;                 // create, join: this side has no WebRTC (a native z20)
  std::string code;                   // join, watch: as given
  bool state = true;                  // watch: a state of the match may come first (else the keys from the start)
  std::string sdp;                    // offer, answer
  std::string candidate;              // candidate
  std::optional<std::string> mid;     // candidate
  std::optional<int> mline;           // candidate
  std::string path;                   // path: "direct", "turn" or "relay"
  std::optional<std::int64_t> id;     // ping
};

struct Reading {
  std::optional<Fault> fault;  // none: `message` holds the message
  std::string why;             // the fault's text
  Message message;
};

// Reads one text frame (its size already checked).
Reading read_message(std::string_view text);

// The other player's signalling message, rebuilt from the checked fields.
std::string signal_json(const Message& m);

}  // namespace lobby
