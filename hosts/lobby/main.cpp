// z20-lobby: the rooms of z20's online play, their signalling and relay, and
// the page's files, on one port until SIGTERM.
#include <csignal>
#include <iostream>

#include "hosts/lobby/server.h"

int main(int argc, char** argv) {
  lobby::Options options;
  std::string why;
  // Parsing comes before the help check, so a bad option next to --help still exits with 2.
  if (!lobby::parse_options(std::vector<std::string>(argv + 1, argv + argc), options, why)) {
    std::cerr << "z20-lobby: " << why << '\n' << lobby::usage;
    return 2;
  }
  if (options.help) {
    std::cout << lobby::usage;
    return 0;
  }
  if (options.version) {
    std::cout << "z20-lobby " Z20_VERSION "\n";
    return 0;
  }
  // Declared before the server, whose acceptor and timer use it and so must be destroyed first.
  lobby::asio::io_context io(1);
  lobby::Server server(io, options);
  if (!server.listen(why)) {
    std::cerr << "z20-lobby: " << why << '\n';
    return 1;
  }
  // Asked of the socket, not the options: with --port 0 the system picks the port.
  const auto at = server.endpoint();
  std::cout << "listening on " << at.address().to_string() << ':' << at.port() << std::endl;
  lobby::asio::signal_set signals(io, SIGTERM, SIGINT);
  signals.async_wait([&](const lobby::beast::error_code& ec, int) {
    if (ec) return;
    std::cerr << "z20-lobby: stopping\n";
    server.stop();
  });
  // Runs the handlers on this thread until the server calls io.stop().
  io.run();
  return 0;
}
