// The z20 command as a function, so that tests can run it in-process.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "hosts/command/options.h"

namespace netplay {
class Transport;
}

namespace z20cmd {

// Status of a stop by --max-ticks.
constexpr int stopped_status = 3;
// Status of bad options or a bad key schedule, before the machine starts.
constexpr int usage_status = 2;

// Runs the command with the arguments after the program's name. The game's
// console text in text mode goes to `out` (fatal messages to `err`), the
// command's own messages to `err`. Returns the exit status.
int run(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);
// The same with the connection of --host or --join made by `open` instead of
// ENet (another transport: a test's, a lobby's relay); the options still say
// which side this machine plays.
int run(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
        const std::function<std::unique_ptr<netplay::Transport>(std::string& why)>& open);

}  // namespace z20cmd
