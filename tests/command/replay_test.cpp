// A match as a link: the record's origin line, base64url, the link of a
// record played by --replay as --keys plays the record, links cut short,
// altered or from elsewhere refused before the machine starts, and a replay
// taken over at a tick.
#include <gtest/gtest.h>

#include <filesystem>

#include "hosts/common/link.h"
#include "hosts/common/record.h"
#include "tests/command/fight_set.h"

namespace {

namespace fs = std::filesystem;
using hosts::KeyLine;

// Turns text into unsigned bytes, so a character such as \xfb becomes 0xFB whether char is signed
// or not. It is separate from hosts::bytes_of, which picks keys by their fighter.
std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Record, OriginLineReadsBackAndSchedulesIgnoreIt) {
  const std::vector<hosts::KeyEvent> events{{1, 0x39}, {4, 0xE0}, {4, 0x48}, {9, 0x93}};
  const hosts::Origin made{"1.2.3", 0x00ab12cd};
  const std::string record = hosts::format_record(events, made);
  EXPECT_EQ(record, "# z20 key record: TICK BYTE...\n# made by z20 1.2.3 with the game files 00ab12cd\n"
                    "1 39\n4 e0 48\n9 93\n");
  EXPECT_EQ(hosts::origin_of(record), made);
  // The origin line starts with #, so to the schedule reader it is a comment, and a record with it
  // gives the same lines as one without.
  const auto parsed = hosts::parse_keys(record, "r");
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.lines, hosts::parse_keys(hosts::format_keys(events), "r").lines);

  for (const char* text : {"# z20 key record: TICK BYTE...\n1 39\n",  // written before the line was
                           "# made by z20 1.2.3 with the game files 00ab12c\n",
                           "# made by z20  with the game files 00ab12cd\n",
                           "# made by z20 1.2.3 with the game files 00AB12CD\n"}) {
    SCOPED_TRACE(text);
    // The form is strict: no origin comes back when the line is absent, the fingerprint has seven
    // digits instead of eight, the version is empty or the hex digits are capitals.
    EXPECT_FALSE(hosts::origin_of(text));
  }

  const hosts::Origin here{"1.2.3", 0x00ab12cd};
  // An empty refusal means that the record plays. A fingerprint is shown with eight digits, so 7
  // appears as 00000007.
  struct Case {
    std::optional<hosts::Origin> made;
    std::string refusal;
  } cases[] = {
      {here, ""},
      {std::nullopt, "it names no z20 version or game files (a record of an older z20); --keys FILE plays such a record"},
      {hosts::Origin{"1.2.4", 0x00ab12cd}, "it was made by z20 1.2.4; this is z20 1.2.3, which does not play it"},
      {hosts::Origin{"1.2.3", 7}, "it was made with other game files (fingerprint 00000007, here 00ab12cd); it plays only on its own set"},
  };
  for (const Case& c : cases) EXPECT_EQ(hosts::origin_refusal(c.made, here), c.refusal);
}

TEST(Record, SetFingerprintFollowsTheFilesHere) {
  fixture::ScratchDir dir;
  // Zero stands for a folder with none of the game's files, so this has to be asked before the set
  // is written. The function takes no path: it looks in the current directory.
  EXPECT_EQ(hosts::set_fingerprint(), 0u) << "none of the files";
  fight::write(dir);
  const std::uint32_t first = hosts::set_fingerprint();
  EXPECT_NE(first, 0u);
  EXPECT_EQ(hosts::set_fingerprint(), first);
  std::ofstream(dir.path() / "notes.txt") << "not a file of the set";
  EXPECT_EQ(hosts::set_fingerprint(), first);
  // The unnamed stream closes at the end of the statement, so the added byte is on disk before the
  // fingerprint is taken again.
  std::ofstream(dir.path() / "b42.act", std::ios::app) << "x";
  EXPECT_NE(hosts::set_fingerprint(), first);
}

TEST(Record, ReleasesOfTheKeysHeldDown) {
  const std::vector<KeyLine> lines{{1, {0x13, 0xE0, 0x48, 0x2F}}, {5, {0xAF}}, {6, {0xE0, 0x4B, 0xE0, 0xCB}}};
  // A release is the key's code with the top bit set. 2F is let go by AF and E0 4B by E0 CB, so 13
  // and E0 48 stay down and give 93 and E0 C8. The E0 prefix must stay with its key.
  EXPECT_EQ(hosts::releases_of_held(lines), (std::vector<std::uint8_t>{0x93, 0xE0, 0xC8}));
  EXPECT_TRUE(hosts::releases_of_held({}).empty());
}

TEST(Record, KeysByTheirFighter) {
  // R and 1 are A's, keypad 4 and grey Left B's, Space and grey Enter no fighter's.
  const std::vector<std::uint8_t> bytes{0x13, 0x4B, 0xE0, 0x4B, 0x39, 0x02, 0xE0, 0x1C, 0xCB, 0x93, 0xE0};
  // The three flags of keep stand for A's keys, B's keys and no fighter's. A release goes with its
  // press: 93 to A, CB to B. An E0 prefix goes with the byte after it, and the last E0, with
  // nothing after it, counts as no fighter's. With all three flags set the bytes come back
  // unchanged.
  struct Case {
    hosts::Owners keep;
    std::vector<std::uint8_t> want;
  } cases[] = {
      {{true, false, false}, {0x13, 0x02, 0x93}},
      {{false, true, false}, {0x4B, 0xE0, 0x4B, 0xCB}},
      {{false, false, true}, {0x39, 0xE0, 0x1C, 0xE0}},
      {{true, true, true}, bytes},
      {{}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(hosts::bytes_of(bytes, c.keep), c.want);
}

TEST(Link, Base64url) {
  // RFC 4648's vectors, without padding, and the two characters of base64url's own.
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""}, {"f", "Zg"}, {"fo", "Zm8"}, {"foo", "Zm9v"}, {"foob", "Zm9vYg"}, {"fooba", "Zm9vYmE"},
      {"foobar", "Zm9vYmFy"}, {"\xfb\xff\xbf", "-_-_"}};
  for (const auto& [plain, coded] : vectors) {
    EXPECT_EQ(hosts::base64url(bytes_of(plain)), coded);
    std::vector<std::uint8_t> back;
    EXPECT_TRUE(hosts::from_base64url(coded, back)) << coded;
    EXPECT_EQ(back, bytes_of(plain));
  }
  std::vector<std::uint8_t> out;
  // A lone Z holds six bits, too few for a byte. Zh and Zm9 have a spare bit set after their last
  // whole byte, where the encoder writes Zg and Zm8. The others hold characters outside the
  // alphabet: plus, slash, padding and a space.
  for (const char* bad : {"Z", "Zh", "Zm9", "Zm+v", "Zm/v", "Zm9v=", "Zm 9v"}) EXPECT_FALSE(hosts::from_base64url(bad, out)) << bad;
}

// Gives each test a folder of its own with a set of game files. Every run leaves its outcome in
// result, so a failed check can print the error text, and the next run replaces it.
class Replay : public ::testing::Test {
 protected:
  void SetUp() override { fight::write(dir); }
  fight::Result run(std::vector<std::string> args) {
    // The tick limit keeps a run without an Esc from going on for ever. These go in front, so a
    // test's own --max-ticks comes after them.
    args.insert(args.begin(), {"--headless", "--max-ticks", "5000"});
    return result = fight::run(args);
  }
  std::vector<std::string> trace(const std::string& name) const { return fight::lines(fight::read(dir.path() / name)); }
  // A record of A striking B from afar, then walking, then Esc.
  std::string recorded() {
    std::ofstream(dir.path() / "keys.txt") << "1 39 13\n40 93\n41 2f\n60 af 1f\n80 9f\n90 01\n";
    // The schedule's last byte, 01 at tick 90, is Esc: the run ends by itself with status 0, not
    // at the tick limit. What is returned is the record the command wrote, with its origin line,
    // not keys.txt.
    EXPECT_EQ(run({"--keys", "keys.txt", "--trace", "keys.jsonl", "--record", "match.keys"}).status, 0) << result.err;
    return fight::read(dir.path() / "match.keys");
  }
  fixture::ScratchDir dir;
  fight::Result result;
};

TEST_F(Replay, LinkPlaysAsTheRecordDoes) {
  const std::string record = recorded();
  EXPECT_TRUE(record.starts_with("# z20 key record: TICK BYTE...\n# made by z20 " + hosts::version() +
                                 " with the game files "))
      << record;
  const std::string data = hosts::link_data(record);
  ASSERT_FALSE(data.empty());
  const auto want = trace("keys.jsonl");
  // Without this, two empty traces would compare equal and the test would show nothing.
  ASSERT_GT(want.size(), 80u);
  // A whole address, its fragment, the bare data, and the data with white space around it, as
  // pasted text may have.
  for (const std::string& link : {"https://example.org/z20/#replay=" + data, "#replay=" + data, data, " " + data + "\n"}) {
    SCOPED_TRACE(link);
    ASSERT_EQ(run({"--replay", link, "--trace", "replay.jsonl", "--record", "again.keys"}).status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(trace("replay.jsonl"), want);
    // Recording during the replay must give the same bytes again, origin line included.
    EXPECT_EQ(fight::read(dir.path() / "again.keys"), record);
  }
}

TEST_F(Replay, BadLinksAreRefusedBeforeTheMachineStarts) {
  const std::string record = recorded();
  const std::string data = hosts::link_data(record);
  std::string altered = data;
  // B is used where the character is already A, so the data differ whatever the middle character
  // is.
  altered[data.size() / 2] = altered[data.size() / 2] == 'A' ? 'B' : 'A';
  // A link whose last character has spare bits, one of them set: its bytes are the same.
  std::string spare;
  // Unpadded base64url has spare bits when its length is not a multiple of four. Each # lengthens
  // the record by a comment, which changes no key, until the packed data has such a length.
  for (std::string r = record; spare.empty(); r += "#")
    if (const std::string d = hosts::link_data(r); d.size() % 4 != 0) spare = d;
  const std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  // The encoder leaves spare bits zero, so flipping the lowest bit of the character's index sets
  // one: g (32) would become h (33).
  spare.back() = alphabet[alphabet.find(spare.back()) ^ 1];  // the lowest bit is a spare one
  // The keys after the origin line. With the header they make records that differ from the real
  // one in the origin line alone.
  const auto body = record.substr(record.find('\n', record.find("# made by")) + 1);
  const std::string header = "# z20 key record: TICK BYTE...\n";
  // The cut at nine characters leaves one over after two groups of four, a length base64url cannot
  // have, and it is still reported as cut short. The character number counts from 1. The record
  // with tick 0 also lacks an origin line, yet the tick is named: the schedule is checked before
  // the origin.
  struct Case {
    std::string link, error;
  } cases[] = {
      {data.substr(0, data.size() / 2), "the replay link is cut short: its data end before the record does"},
      {data.substr(0, data.size() - 1), "the replay link is cut short: its data end before the record does"},
      {data.substr(0, 9), "the replay link is cut short: its data end before the record does"},
      {"#replay=" + altered, "the replay link was altered: its data do not unpack (incorrect data check)"},
      {spare, "the replay link was altered: its last character has bits that no base64url ends with"},
      {data + "AAAA", "the replay link was altered: it goes on after the record's end"},
      {"#replay=" + data.substr(0, 5) + "+" + data.substr(6), "the replay link was altered: character 6 of its data is not base64url"},
      {"https://example.org/z20/#watch=AB12", "the replay link has no #replay=DATA in it"},
      {"https://example.org/z20/#replay=", "the replay link holds no replay: nothing after #replay="},
      {hosts::link_data("1 39\n0 13\n"), "the replay's record:2: '0' is not a tick (a decimal number, 1 or more)"},
      {hosts::link_data(header + body),
       "this replay does not play: it names no z20 version or game files (a record of an older z20); --keys FILE plays such a record"},
      {hosts::link_data(header + "# made by z20 0.0.1 with the game files 00000001\n" + body),
       "this replay does not play: it was made by z20 0.0.1; this is z20 " + hosts::version() + ", which does not play it"},
      {hosts::link_data(hosts::format_record({}, {hosts::version(), hosts::set_fingerprint() ^ 1u})),
       "this replay does not play: it was made with other game files"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    // A trace left from an earlier run must not pass for one made by this case.
    fs::remove(dir.path() / "t.jsonl");
    run({"--replay", c.link, "--trace", "t.jsonl"});
    EXPECT_EQ(result.status, 2);
    const std::string want = "z20: --replay: " + c.error;
    // The start is compared, not the whole line, because the last case leaves out the two
    // fingerprints.
    EXPECT_TRUE(result.err.starts_with(want)) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_EQ(result.out, "") << "the machine never started";
    EXPECT_EQ(fight::read(dir.path() / "t.jsonl"), "");
  }
}

TEST_F(Replay, TakenOverAtATick) {
  const std::string record = recorded();
  const auto replayed = trace("keys.jsonl");
  constexpr long long tick = 50;
  // The viewer's keys: lines up to the tick are the replay's and are skipped.
  std::ofstream(dir.path() / "mine.keys") << "3 01\n50 01\n51 af 2d\n70 ad 01\n";
  const std::string data = hosts::link_data(record);
  // A link and a key file must be taken over alike; recorded() has left match.keys in the folder.
  for (const auto& given : std::vector<std::vector<std::string>>{{"--replay", data}, {"--keys", "match.keys"}}) {
    std::vector<std::string> args = given;
    args.insert(args.end(), {"--take-over", "50", "--keys-after", "mine.keys", "--trace", "over.jsonl", "--record", "over.keys"});
    ASSERT_EQ(run(args).status, 0) << result.err;
    const auto over = trace("over.jsonl");
    ASSERT_GT(over.size(), 60u);
    // The tick itself still belongs to the replay, so the comparison includes tick 50. The Esc
    // bytes at ticks 3 and 50 in mine.keys would end the run early if they were played.
    for (std::size_t i = 0; i < over.size() && fight::field(over[i], "tick") <= tick; ++i)
      ASSERT_EQ(over[i], replayed.at(i)) << "up to the tick the replay's trace";
    EXPECT_LT(fight::field(over.back(), "x", "A"), fight::field(replayed.back(), "x", "A")) << "A walked left";
    // The record: the replay's keys up to the tick, the viewer's after it; it is its own replay.
    const auto lines = hosts::parse_keys(fight::read(dir.path() / "over.keys"), "over").lines;
    const auto mine = hosts::parse_keys("51 af 2d\n70 ad 01\n", "m").lines;
    auto want = hosts::parse_keys(record, "r").lines;
    // Leaves the replay's lines of ticks 1, 40 and 41; the viewer's 51 and 70 follow. V (2f) is
    // still down at tick 50 and no release is added for it, because the viewer's own af at 51 lets
    // it go.
    std::erase_if(want, [](const KeyLine& l) { return l.tick > tick; });
    want.insert(want.end(), mine.begin(), mine.end());
    EXPECT_EQ(lines, want);
    ASSERT_EQ(run({"--keys", "over.keys", "--trace", "again.jsonl"}).status, 0) << result.err;
    EXPECT_EQ(trace("again.jsonl"), over);
  }
}

TEST_F(Replay, TakenOverWithoutKeysLetsGoOfTheKeysHeld) {
  recorded();
  // Space is held from the start; at tick 30 R (13) is down too, at tick 45 V (2f).
  for (const auto& [tick, tail] : {std::pair{"30", "31 93 b9\n"}, std::pair{"45", "46 af b9\n"}}) {
    // Nobody plays on here, so the held keys are let go one tick after the take-over: at 30 these
    // are R and Space, giving 93 b9 at tick 31. Space was pressed first but is released last, so
    // the order is not that of pressing.
    SCOPED_TRACE(tick);
    // Status 3 is the tick limit: the record's Esc at tick 90 lies after the take-over and is not
    // played, so nothing else ends the run.
    ASSERT_EQ(run({"--keys", "match.keys", "--take-over", tick, "--record", "over.keys", "--max-ticks", "300"}).status, 3)
        << result.err;
    const std::string text = fight::read(dir.path() / "over.keys");
    // The tick is a char pointer; making it a string compares the text, not the address. The
    // leading newline ties the match to the start of a line.
    const std::string kept = std::string(tick) == "30" ? "\n1 39 13\n" : "\n1 39 13\n40 93\n41 2f\n";
    EXPECT_TRUE(text.ends_with(kept + tail)) << text;
  }
}

}  // namespace
