// The netplay options as the command reads them: what each sets, and the
// one-line refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/command/options.h"
#include "hosts/command/run.h"
#include <sstream>

namespace {

// Runs each command line through parse_options() alone and compares the whole message, so a
// refusal reworded in the command has to be reworded here as well.
TEST(NetplayOptions, TakenAndRefused) {
  struct Case {
    std::vector<std::string_view> args;
    std::string error;  // empty: accepted
  };
  // Number limits are tried at or just past their edge: port 65536, input delay 8 and 9, rollback
  // 30 and 0. A room's code may be in small letters but not hold a hyphen. In "host:77x" the
  // message names the part after the colon, the port, not the whole argument. Options that need or
  // exclude one another are refused by the rule they break, and two orders of the room options
  // give the same text.
  const std::vector<Case> cases = {
      {{"--host", "7777"}, ""},
      {{"--host", "0.0.0.0:7777"}, ""},
      {{"--join", "example.org:7777"}, ""},
      {{"--join", "127.0.0.1:7777", "--input-delay", "8", "--rollback", "30"}, ""},
      {{"--join", "7777"}, "--join: '7777' is not HOST:PORT"},
      {{"--join", ":7777"}, "--join: no address before the port in ':7777'"},
      {{"--host", "0"}, "--host: '0' is not a port (1 to 65535)"},
      {{"--host", "65536"}, "--host: '65536' is not a port (1 to 65535)"},
      {{"--host", "host:77x"}, "--host: '77x' is not a port (1 to 65535)"},
      {{"--host", "7777", "--join", "a:7777"}, "--host and --join exclude each other"},
      {{"--input-delay", "9"}, "--input-delay wants a number of ticks from 0 to 8, not '9'"},
      {{"--rollback", "0"}, "--rollback wants a number of ticks from 1 to 30, not '0'"},
      {{"--lobby", "ws://127.0.0.1:8080/lobby", "--host-room"}, ""},
      {{"--lobby", "http://example.org", "--join-room", "k7m2q9xa"}, ""},
      {{"--lobby", "ws://[::1]:8080/lobby", "--join-room", "K7M2Q9XA", "--input-delay", "2"}, ""},
      {{"--lobby", "ws://h:8080"}, "--lobby needs --host-room, --join-room CODE or --watch-room CODE"},
      {{"--host-room"}, "--host-room needs --lobby URL"},
      {{"--watch-room", "K7M2Q9XA"}, "--watch-room needs --lobby URL"},
      {{"--lobby", "ws://h:1", "--host-room", "--join-room", "AB"},
       "--host-room, --join-room and --watch-room exclude each other"},
      {{"--lobby", "ws://h:1", "--watch-room", "AB", "--join-room", "AB"},
       "--host-room, --join-room and --watch-room exclude each other"},
      {{"--lobby", "ws://h:1", "--watch-room", "k7m2q9xa"}, ""},
      {{"--lobby", "ws://h:1", "--watch-room", "K7M2Q9XA", "--keys", "a.keys"},
       "--watch-room plays the players' keys: --keys, --record, --cpu and --input-delay do not go with it"},
      {{"--lobby", "ws://h:1", "--watch-room", "K7-M2"},
       "--watch-room wants a room's code (letters and digits), not 'K7-M2'"},
      {{"--lobby", "ws://h:1", "--host-room", "--host", "7777"}, "a lobby's room does not go with --host or --join"},
      {{"--lobby", "ws://h:1", "--join-room", "K7-M2"},
       "--join-room wants a room's code (letters and digits), not 'K7-M2'"},
      {{"--lobby", "ftp://h:1"}, "--lobby: 'ftp://h:1' is not a lobby's address (ws://HOST:PORT/lobby or http://HOST:PORT)"},
      {{"--lobby", "ws://h:99999/lobby"},
       "--lobby: 'ws://h:99999/lobby' is not a lobby's address (ws://HOST:PORT/lobby or http://HOST:PORT)"},
      {{"--lobby", "wss://h/lobby"},
       "--lobby: this z20 speaks to a lobby over ws:// only (wss://h/lobby): give it the lobby's own port"},
  };
  for (const Case& c : cases) {
    const auto p = z20cmd::parse_options(c.args);
    // Every case has at least one argument, so args[0] exists; the second is printed when there is
    // one.
    EXPECT_EQ(p.error, c.error) << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "");
  }
  // The same options written with "=", where the value shares the option's argument.
  const auto p = z20cmd::parse_options(std::vector<std::string_view>{"--join=h:9", "--input-delay=2", "--rollback=4"});
  EXPECT_EQ(p.options.join, "h:9");
  EXPECT_EQ(p.options.input_delay, 2);
  EXPECT_EQ(p.options.rollback, 4);
  // Without arguments the rollback is 8 ticks, not zero.
  EXPECT_EQ(z20cmd::parse_options(std::vector<std::string_view>{}).options.rollback, 8);
}

// What only runs on one machine is refused before anything starts.
TEST(NetplayOptions, OneMachinesOutputsRefused) {
  // Each is added to a command line that is otherwise accepted, so the refusal comes from this
  // option together with --host.
  for (const char* other : {"--shot=3:a.png", "--save-state=3:a.z20s", "--load-state=a.z20s", "--max-ticks=9",
                            "--video=a.mp4"}) {
    const std::vector<std::string_view> args{"--headless", "--host", "7777", other};
    // New streams for each option, so that a message from the one before cannot satisfy the check.
    std::ostringstream out, err;
    EXPECT_EQ(z20cmd::run(args, out, err), z20cmd::usage_status) << other;
    // Part of the message is enough here, which leaves its beginning free to differ between
    // options.
    EXPECT_NE(err.str().find("do not go with --host or --join"), std::string::npos) << err.str();
  }
}

}  // namespace
