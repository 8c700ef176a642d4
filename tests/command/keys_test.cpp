// Key schedules: reading them, refusing broken ones by file and line, and
// writing records that read back the same.
#include "hosts/common/keys.h"

#include <gtest/gtest.h>

namespace {

using hosts::KeyLine;
using hosts::parse_keys;

// Blank lines, comments, tabs, leading spaces, a carriage return before the newline and a missing
// last newline must not show in the result. Ticks may have leading zeros (0005 is 5) and bytes may
// be in either case (Ff is FF).
TEST(KeySchedule, Reads) {
  const auto p = parse_keys(
      "# Space from the start\n"
      "\n"
      "1 39\r\n"
      "   1   13 21   # R and F together\n"
      "5 b9\tE0 48\n"
      "0005 Ff\n"
      "12 01",
      "k.txt");
  ASSERT_EQ(p.error, "");
  // Two lines of tick 1 stay two entries in file order; the reader does not merge equal ticks.
  const std::vector<KeyLine> want{{1, {0x39}}, {1, {0x13, 0x21}}, {5, {0xB9, 0xE0, 0x48}}, {5, {0xFF}}, {12, {0x01}}};
  EXPECT_EQ(p.lines, want);
}

TEST(KeySchedule, EmptyAndCommentsOnly) {
  EXPECT_TRUE(parse_keys("", "k").lines.empty());
  EXPECT_EQ(parse_keys("# nothing\n\n   \n", "k").error, "");
}

TEST(KeySchedule, Refusals) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"0 39\n", "keys.txt:1: '0' is not a tick (a decimal number, 1 or more)"},
      {"1 39\n\n-3 39\n", "keys.txt:3: '-3' is not a tick (a decimal number, 1 or more)"},
      {"x 39", "keys.txt:1: 'x' is not a tick (a decimal number, 1 or more)"},
      {"5 39\n4 b9\n", "keys.txt:2: tick 4 is earlier than tick 5 above it (ticks never decrease)"},
      {"7\n", "keys.txt:1: tick 7 has no key bytes"},
      {"7 # only a comment\n", "keys.txt:1: tick 7 has no key bytes"},
      {"2 3\n", "keys.txt:1: '3' is not a key byte (two hex digits)"},
      {"2 039\n", "keys.txt:1: '039' is not a key byte (two hex digits)"},
      {"2 0x\n", "keys.txt:1: '0x' is not a key byte (two hex digits)"},
      {"2 39,b9\n", "keys.txt:1: '39,b9' is not a key byte (two hex digits)"},
      {"1000000000001 39\n", "keys.txt:1: '1000000000001' is not a tick (a decimal number, 1 or more)"},
      {"99999999999999999999999999 39\n",
       "keys.txt:1: '999999999999999999999999...' is not a tick (a decimal number, 1 or more)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto p = parse_keys(c.text, "keys.txt");
    EXPECT_EQ(p.error, c.error);
    // One bad line empties the whole result: in the case of tick 4 below tick 5, the good first
    // line is not returned either.
    EXPECT_TRUE(p.lines.empty());
  }
}

TEST(KeySchedule, RecordReadsBack) {
  const std::vector<hosts::KeyEvent> events{{1, 0x39}, {1, 0x13}, {4, 0xE0}, {4, 0x48}, {9, 0x93}};
  // Neighbouring events of one tick are written on one line, so five events give three lines.
  const std::string text = hosts::format_keys(events);
  EXPECT_EQ(text, "# z20 key record: TICK BYTE...\n1 39 13\n4 e0 48\n9 93\n");
  const auto p = parse_keys(text, "r");
  ASSERT_EQ(p.error, "");
  const std::vector<KeyLine> want{{1, {0x39, 0x13}}, {4, {0xE0, 0x48}}, {9, {0x93}}};
  EXPECT_EQ(p.lines, want);
  EXPECT_EQ(hosts::format_keys({}), "# z20 key record: TICK BYTE...\n");
}

}  // namespace
