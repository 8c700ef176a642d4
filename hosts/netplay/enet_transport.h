// The transport over ENet (UDP): one peer, one channel. The only file of the
// session that knows ENet; a build without it (the page's) leaves it out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "hosts/netplay/transport.h"

namespace netplay {

// Listens on `address` (empty: every address) and `port` for one peer; null
// with `why`.
std::unique_ptr<Transport> enet_listen(const std::string& address, std::uint16_t port, std::string& why);
// Asks `host`:`port` for a connection; null with `why`.
std::unique_ptr<Transport> enet_dial(const std::string& host, std::uint16_t port, std::string& why);

}  // namespace netplay
