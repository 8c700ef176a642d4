// The transport through a lobby's room (z20-lobby, docs/LOBBY.md): the
// packets go as the relay's binary frames over one WebSocket to the lobby,
// which hands them to the room's other player. The only file of the session
// that knows Boost.Beast; a build without it (the page's) leaves it out.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "hosts/netplay/transport.h"

namespace netplay {

struct LobbyRoom {
  std::string url;        // --lobby: ws://HOST[:PORT][/PATH], or http://HOST[:PORT] for its /lobby
  bool create = false;    // --host-room; otherwise --join-room `code`
  std::string code;
  std::string game;       // what the lobby's list shows of the room
  // The room's code, once the lobby opened it (the host's).
  std::function<void(const std::string& code)> on_created;
  bool watch = false;     // --watch-room `code`: the room's key frames (kind 2) are its packets
};

// The parts of a lobby's address; false with `why`.
struct LobbyAddress {
  std::string host, port, path;
};
bool parse_lobby_url(const std::string& url, LobbyAddress& out, std::string& why);

// Opens, joins or watches the room; null with `why` (the lobby's own message
// when it refused: "the room is full", "no room has the code ...").
std::unique_ptr<Transport> lobby_room(const LobbyRoom& room, std::string& why);

}  // namespace netplay
