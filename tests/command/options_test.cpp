// The command's options: what each sets, and the one-line refusals.
#include "hosts/command/options.h"
#include "hosts/common/numbers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using z20cmd::Options;
using z20cmd::parse_options;

// Taking a vector lets each test write its arguments as a braced list. The vector does not outlive
// the caller's statement, so nothing read from the result later may point into it; the characters
// themselves are literals and stay.
z20cmd::ParsedOptions parse(std::vector<std::string_view> args) { return parse_options(args); }

TEST(Options, NoneGiven) {
  const auto p = parse({});
  ASSERT_EQ(p.error, "");
  EXPECT_FALSE(p.options.headless);
  EXPECT_TRUE(p.options.xms_present);
  EXPECT_FALSE(p.options.xms_kb);
  EXPECT_TRUE(p.options.shots.empty());
  EXPECT_FALSE(p.options.cpu[0] || p.options.cpu[1]) << "people play both fighters";
}

// The list mixes the two spellings, --name value and --name=value, so that both are tried on
// options that take a value.
TEST(Options, EverySetting) {
  const auto p = parse({"--data", "set", "--headless", "--keys=k.txt", "--record", "r.txt", "--trace", "t.jsonl",
                        "--shot", "3:a.png", "--shot=3:b.png", "--shot", "10:dir/c:d.png", "--no-xms",
                        "--xms-kb", "3999", "--max-ticks", "500", "--scale", "3", "--fullscreen",
                        "--square-pixels", "--mute", "--volume", "0", "--cpu", "B:1", "--cpu=a",
                        "--cpu-seed", "18446744073709551615", "--controls", "my.conf"});
  ASSERT_EQ(p.error, "");
  const Options& o = p.options;
  EXPECT_EQ(o.data, "set");
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.keys, "k.txt");
  EXPECT_EQ(o.record, "r.txt");
  EXPECT_EQ(o.trace, "t.jsonl");
  // Each --shot adds to the list in the order given, and a pass may occur twice: a.png and b.png
  // are both taken at pass 3.
  ASSERT_EQ(o.shots.size(), 3u);
  EXPECT_EQ(o.shots[0].pass, 3u);
  EXPECT_EQ(o.shots[0].file, "a.png");
  EXPECT_EQ(o.shots[1].file, "b.png");
  EXPECT_EQ(o.shots[2].pass, 10u);
  EXPECT_EQ(o.shots[2].file, "dir/c:d.png");  // only the first colon splits
  // --no-xms and --xms-kb do not exclude each other: the size is kept even though the memory is
  // reported as absent.
  EXPECT_FALSE(o.xms_present);
  EXPECT_EQ(o.xms_kb, 3999u);
  EXPECT_EQ(o.max_ticks, 500u);
  EXPECT_EQ(o.scale, 3);
  EXPECT_TRUE(o.fullscreen && o.square_pixels && o.mute);
  EXPECT_EQ(o.volume_percent, 0);
  // The fighter's letter picks the index, in either case, and the level may be left out: a gives
  // cpu[0] the level 3, and B:1 gives cpu[1] the level 1.
  EXPECT_EQ(o.cpu[0], 3) << "the default level";
  EXPECT_EQ(o.cpu[1], 1);
  EXPECT_EQ(o.cpu_seed, UINT64_MAX);
  EXPECT_EQ(o.controls, "my.conf");
  // A second parse is needed because --replay and --keys refuse each other, and the first list
  // already has --keys.
  const auto r = parse({"--replay", "#replay=eJw", "--take-over=99", "--keys-after", "mine.keys"});
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.options.replay, "#replay=eJw");
  EXPECT_EQ(r.options.take_over, 99u);
  EXPECT_EQ(r.options.keys_after, "mine.keys");
}

TEST(Options, Refusals) {
  // The texts are compared whole, so any change of wording in the parser must be made here too.
  // Some cases pin which fault is named: --keys without a value differs from --keys= with an empty
  // one, and --take-over 0 is refused for its value even though --keys is there. The last cases
  // hold options that are each right alone and fail as a combination.
  struct Case {
    std::vector<std::string_view> args;
    std::string error;
  } cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"-h"}, "unknown option '-h'"},
      {{"back.pcx"}, "unexpected argument 'back.pcx'"},
      {{"--keys"}, "--keys needs a value"},
      {{"--keys="}, "--keys needs a file name"},
      {{"--controls="}, "--controls needs a file name"},
      {{"--data="}, "--data needs a directory"},
      {{"--headless=1"}, "--headless takes no value"},
      {{"--shot", "a.png"}, "--shot wants N:FILE, not 'a.png'"},
      {{"--shot", "0:a.png"}, "--shot: '0' is not a pass number (1 or more)"},
      {{"--shot", "x:a.png"}, "--shot: 'x' is not a pass number (1 or more)"},
      {{"--shot", "4:"}, "--shot 4: names no file"},
      {{"--xms-kb", "65536"}, "--xms-kb wants a number of KB from 0 to 65535, not '65536'"},
      {{"--xms-kb", "-1"}, "--xms-kb wants a number of KB from 0 to 65535, not '-1'"},
      {{"--xms-kb", "12k"}, "--xms-kb wants a number of KB from 0 to 65535, not '12k'"},
      {{"--max-ticks", "0"}, "--max-ticks wants a number of ticks, 1 or more, not '0'"},
      {{"--volume", "101"}, "--volume wants a percentage from 0 to 100, not '101'"},
      {{"--scale", "0"}, "--scale wants a whole factor from 1 to 16, not '0'"},
      {{"--headless", "--bogus", "--help"}, "unknown option '--bogus'"},
      {{"--replay="}, "--replay needs a link (SITE/#replay=DATA, #replay=DATA or DATA)"},
      {{"--replay", "x", "--keys", "k"}, "--replay and --keys exclude each other"},
      {{"--take-over", "0", "--keys", "k"}, "--take-over wants a tick, 1 or more, not '0'"},
      {{"--take-over", "9"}, "--take-over needs --keys FILE or --replay LINK"},
      {{"--keys", "k", "--keys-after", "m"}, "--keys-after needs --take-over TICK"},
      {{"--keys-after="}, "--keys-after needs a file name"},
      {{"--replay", "x", "--host", "7000"}, "--replay and --take-over do not go with netplay"},
      {{"--keys", "k", "--take-over", "9", "--lobby", "ws://h:1/lobby", "--join-room", "AB"},
       "--replay and --take-over do not go with netplay"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const auto p = parse(c.args);
    EXPECT_EQ(p.error, c.error);
    // The command promises a refusal of one line, so the message must not bring a newline of its
    // own.
    EXPECT_EQ(p.error.find('\n'), std::string::npos);
  }
}

// Arguments are read from left to right and --help ends the matter: --bogus after it is not
// reported. In the refusals above, --bogus stands before --help and is.
TEST(Options, HelpAndVersionWinOverLaterErrors) {
  EXPECT_EQ(parse({"--help", "--bogus"}).error, "");
  EXPECT_TRUE(parse({"--help", "--bogus"}).options.help);
  EXPECT_TRUE(parse({"--version"}).options.version);
}

TEST(Options, Decimal) {
  using hosts::parse_decimal;
  EXPECT_EQ(parse_decimal("007", 0, 10), 7u);
  EXPECT_EQ(parse_decimal("18446744073709551615", 0, UINT64_MAX), UINT64_MAX);
  // One more than the largest 64-bit value. A sum kept in 64 bits without a check would wrap round
  // to 0 and pass the range test, so overflow has to be caught while the digits are read.
  EXPECT_FALSE(parse_decimal("18446744073709551616", 0, UINT64_MAX));
  EXPECT_FALSE(parse_decimal("", 0, 10));
  EXPECT_FALSE(parse_decimal("+1", 0, 10));
  // The whole text must be digits; a number followed by a space is refused, not read as far as it
  // goes.
  EXPECT_FALSE(parse_decimal("1 ", 0, 10));
  EXPECT_FALSE(parse_decimal("11", 0, 10));
}

}  // namespace
