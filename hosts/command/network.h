// The command's way to netplay: hosts/netplay where the build has it (it
// needs ENet); elsewhere (the page's build) a netplay that is never active
// and refuses --host and --join.
#pragma once

#ifdef Z20_HAVE_NETPLAY
#include "hosts/netplay/enet_transport.h"
#include "hosts/netplay/lobby_transport.h"
#include "hosts/netplay/play.h"
#include "hosts/netplay/watch.h"

namespace netplay {

// ENet's connection where the settings say: listening as the host, dialling
// as the one who joins.
inline Opener enet_opener(const Settings& s) {
  return [&s](std::string& why) {
    return s.hosting ? enet_listen(s.address, s.port, why) : enet_dial(s.address, s.port, why);
  };
}

// The room of a lobby, opened or joined.
inline Opener lobby_opener(LobbyRoom room) {
  return [room = std::move(room)](std::string& why) { return lobby_room(room, why); };
}

}  // namespace netplay
#else
#include <cstdint>
#include <functional>
#include <string>

#include "hosts/netplay/held.h"
#include "hosts/netplay/settings.h"
#include "platform/machine.h"

namespace netplay {

inline int play(const Settings&, Outputs&, Held&, pc::SteppedWindow*) { return 2; }
inline int watch(const WatchSettings&, pc::SteppedWindow*) { return 2; }
inline Opener enet_opener(const Settings&) { return {}; }
inline bool parse_endpoint(const std::string&, bool, std::string&, std::uint16_t&, std::string& why) {
  why = "this z20 was built without netplay";
  return false;
}
struct LobbyRoom {
  std::string url;
  bool create = false;
  std::string code, game;
  std::function<void(const std::string&)> on_created;
  bool watch = false;
};
struct LobbyAddress {};
inline Opener lobby_opener(LobbyRoom) { return {}; }
inline bool parse_lobby_url(const std::string&, LobbyAddress&, std::string& why) {
  why = "this z20 was built without netplay";
  return false;
}

}  // namespace netplay
#endif
