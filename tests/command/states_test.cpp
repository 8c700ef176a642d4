// The command's states: --save-state at a pass and --load-state from it give
// the rest of the run (traces, shots, records, console text), reading no
// game file; a file that is not a sound state is refused before the machine
// starts, with one line naming it.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <filesystem>

#include "platform/host.h"
#include "tests/command/fight_set.h"
#include "tests/support/state_body.h"

namespace {

namespace fs = std::filesystem;

class States : public ::testing::Test {
 protected:
  void SetUp() override {
    fight::write(dir);
    std::ofstream("keys.txt") << "1 39 13\n120 93\n";
    fs::create_directory("elsewhere");
  }
  std::string text(const fs::path& p) const { return fight::read(dir.path() / p); }
  fixture::ScratchDir dir;
};

TEST_F(States, LoadedStateGoesOnAsTheRunItWasSavedFrom) {
  const auto whole = fight::run({"--headless", "--keys", "keys.txt", "--trace", "whole.jsonl", "--record", "whole.keys",
                                 "--save-state", "40:at40.state", "--save-state", "100:at100.state", "--shot",
                                 "60:whole60.png"});
  ASSERT_EQ(whole.status, 0) << whole.err;
  ASSERT_EQ(whole.err, "");
  const auto lines = fight::lines(text("whole.jsonl"));
  ASSERT_GT(lines.size(), 100u);
  for (const int pass : {40, 100}) {
    SCOPED_TRACE(pass);
    const std::string state = "at" + std::to_string(pass) + ".state";
    // From a folder without the game's files: a state needs none of them.
    const auto part = fight::run({"--headless", "--data", "elsewhere", "--load-state", state, "--keys", "keys.txt",
                                  "--trace", "part.jsonl", "--record", "part.keys", "--shot", "60:part60.png"});
    ASSERT_EQ(part.status, 0) << part.err;
    EXPECT_EQ(part.err, "");
    const auto rest = fight::lines(text("part.jsonl"));
    ASSERT_EQ(rest.size(), lines.size() - pass);
    EXPECT_EQ(rest.front(), lines[static_cast<std::size_t>(pass)]);  // numbered on from pass + 1
    EXPECT_EQ(rest, std::vector<std::string>(lines.begin() + pass, lines.end()));
    // The console's text from the state on: the credits, not the loading line.
    EXPECT_EQ(part.out, whole.out.substr(whole.out.find('\n') + 1));
    if (pass < 60) {
      EXPECT_EQ(text("part60.png"), text("whole60.png"));
    }
    // The record holds the keys after the state's tick: the state and it replay the same.
    const auto again = fight::run({"--headless", "--load-state", state, "--keys", "part.keys", "--trace", "again.jsonl"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(fight::lines(text("again.jsonl")), rest);
    fs::remove("part60.png");
  }
}

TEST_F(States, StateBesideOtherGameFilesSaysSo) {
  ASSERT_EQ(fight::run({"--headless", "--keys", "keys.txt", "--save-state", "10:s.state"}).status, 0);
  fixture::write_set(dir, fight::frames(3), fixture::simple_pcx());
  const auto r = fight::run({"--headless", "--data", ".", "--load-state", "s.state", "--keys", "keys.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("z20: s.state was saved with other game files"), std::string::npos) << r.err;
}

TEST_F(States, SaveOfAPassNeverReachedFails) {
  const auto r = fight::run({"--headless", "--keys", "keys.txt", "--save-state", "99999:never.state"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no state of pass 99999 in never.state"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists("never.state"));
}

// Each refused the same way: status 2, one line naming the file and the
// fault, and nothing run (no trace made).
TEST_F(States, RefusedStateFiles) {
  ASSERT_EQ(fight::run({"--headless", "--keys", "keys.txt", "--save-state", "50:good.state"}).status, 0);
  const std::string good = text("good.state");
  ASSERT_GT(good.size(), 100u);
  const auto with = [&](std::size_t at, char c) {
    std::string s = good;
    s[at] = c;
    return s;
  };
  const struct {
    std::string name, bytes, says;
  } cases[] = {
      {"empty", "", "the file is empty"},
      {"magic cut", good.substr(0, 5), "not a z20 state"},
      {"header cut", good.substr(0, 20), "truncated: the header is cut short"},
      {"header all but one", good.substr(0, 47), "truncated: the header is cut short"},
      {"body cut", good.substr(0, 60), "truncated: the compressed body is cut short"},
      {"last byte missing", good.substr(0, good.size() - 1), "truncated: the compressed body is cut short"},
      {"a byte too many", good + "x", "it has bytes after its end"},
      {"another version", with(8, 2), "made by another version of z20 (state format 2, this z20 reads 1)"},
      {"checksum", with(44, static_cast<char>(good[44] ^ 1)), "corrupted: the checksum does not match"},
      {"a tick changed", with(16, static_cast<char>(good[16] ^ 1)), "corrupted: the checksum does not match"},
      {"body bytes", with(good.size() / 2, static_cast<char>(good[good.size() / 2] ^ 0x55)), "corrupted"},
      {"a picture", text("back.pcx"), "not a z20 state"},
      {"an action file", text("a2.act"), "not a z20 state"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    { std::ofstream("bad.state", std::ios::binary) << c.bytes; }
    fs::remove("trace.jsonl");
    const auto r = fight::run({"--headless", "--load-state", "bad.state", "--trace", "trace.jsonl"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.starts_with("z20: bad.state: " + c.says)) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists("trace.jsonl"));
  }
  const auto missing = fight::run({"--headless", "--load-state", "nowhere.state"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_TRUE(missing.err.starts_with("z20: nowhere.state: cannot read the state: ")) << missing.err;
}

// Forged states: a real state with one field changed and sealed again with
// a right checksum. Each field that names a routine is set to none and to
// every routine of the machine and the program, times and counts to far
// values: every such state is refused before the machine starts, with one
// line naming the file and the field, or plays on normally.
TEST_F(States, ForgedFieldsAreRefusedByNameOrPlayOn) {
  ASSERT_EQ(fight::run({"--headless", "--keys", "keys.txt", "--save-state", "50:good.state"}).status, 0);
  const std::string file = text("good.state");
  pc::State good;
  std::string why;
  ASSERT_TRUE(pc::decode_state(std::vector<std::uint8_t>(file.begin(), file.end()), good, &why)) << why;
  const auto at = state_body::places(good.body);
  ASSERT_TRUE(at);
  const auto get = [&](std::size_t where, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= std::uint64_t{good.body[where + static_cast<std::size_t>(i)]} << (8 * i);
    return v;
  };
  ASSERT_EQ(get(at->tick, 8), good.ticks) << "the walk of the body found its tick";
  ASSERT_EQ(get(at->vectors + 2 * 9, 2), 7u) << "the keyboard hook on vector 9";
  ASSERT_EQ(get(at->xms_entry, 2), 6u) << "the XMS driver's entry";

  struct Case {
    std::string name;
    std::size_t where;
    int bytes;
    std::uint64_t value;
    std::string field;  // empty: it plays on
  };
  std::vector<Case> cases;
  // Routine numbers: each field to none and to every routine; what may stand
  // there plays on.
  const struct {
    std::string name;
    std::size_t where;
    std::vector<std::uint16_t> allowed;
    std::string field;
  } routine_fields[] = {
      {"vector 8", at->vectors + 2 * 8, {1}, "interrupt vectors"},
      {"vector 9", at->vectors + 2 * 9, {2, 7}, "interrupt vectors"},
      {"vector 1Ch", at->vectors + 2 * 0x1C, {0, 8}, "interrupt vectors"},
      {"vector 2Fh", at->vectors + 2 * 0x2F, {4}, "interrupt vectors"},
      {"XMS entry", at->xms_entry, {6, 9}, "XMS driver's entry"},
      {"keyboard hook's saved vector", at->key_hook_saved, {2, state_body::no_routine}, "keyboard hook's saved vector"},
      {"tick hook's saved vector", at->tick_hook_saved, {0, state_body::no_routine}, "tick hook's saved vector"},
  };
  for (const auto& f : routine_fields) {
    std::vector<std::uint16_t> values{state_body::no_routine};
    for (std::uint16_t r = 0; r < state_body::routines; ++r) values.push_back(r);
    for (const std::uint16_t v : values) {
      const bool allowed = std::ranges::find(f.allowed, v) != f.allowed.end();
      cases.push_back({f.name + " = " + std::to_string(v), f.where, 2, v, allowed ? "" : f.field});
    }
  }
  const std::uint64_t far = std::uint64_t{1} << 40;
  cases.insert(cases.end(), {
      {"the machine's ticks far on", at->ticks, 8, far, "machine's clock"},
      {"the machine's time far on", at->time, 8, far * 65536000, "machine's clock"},
      {"the state's tick far on", at->tick, 8, far, "state's tick"},
      {"the keys waiting, many", at->keys_waiting, 4, 0xFFFFFFFF, "key bytes waiting"},
      {"the keys since the copy, many", at->keys_since, 4, 0xFFFFFFFF, "key bytes since the copy"},
      {"the speaker far above any tone", at->speaker_hz, 4, 0xFFFFFFFF, "speaker's frequency"},
      {"free extended memory, more than there is", at->free_kb, 4, 0xFFFFFFFF, "free extended memory"},
      {"extended-memory blocks, many", at->blocks, 4, 100000, "extended-memory blocks"},
      {"names of the files read, many", at->names, 4, 100000, "names of the files read"},
      {"the keystroke buffer's tail far off", at->bios_data + 0x1C, 2, 0x1000, "keystroke buffer's pointers"},
      {"the match phase past the last", at->match_phase, 1, 0xFF, "match phase"},
      {"the pass count far on", at->pass_count, 8, far, ""},
  });

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc::State forged = good;
    for (int i = 0; i < c.bytes; ++i) forged.body[c.where + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(c.value >> (8 * i));
    const std::vector<std::uint8_t> bytes = pc::encode_state(forged);
    std::ofstream("forged.state", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const auto r = fight::run({"--headless", "--load-state", "forged.state", "--max-ticks", "300"});
    if (c.field.empty()) {
      EXPECT_TRUE(r.status == 0 || r.status == 3) << r.status << ": " << r.err;
      continue;
    }
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.starts_with("z20: forged.state: ")) << r.err;
    EXPECT_NE(r.err.find("the " + c.field), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }

  // The header's tick changed, its checksum made right again.
  pc::State other = good;
  other.ticks += 1;
  const std::vector<std::uint8_t> bytes = pc::encode_state(other);
  std::ofstream("forged.state", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  const auto r = fight::run({"--headless", "--load-state", "forged.state"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "z20: forged.state: not a state of this game: its contents do not fit this machine: the tick in its header\n");
}

// A host whose zlib lies outside the program (the page's, in the browser)
// hands a state file's payload over packed or unpacked by it: the command's
// file and the page's stored one read as the same state, and a payload that
// does not belong to its header is refused as the command refuses the file.
TEST_F(States, PayloadPackedOrUnpackedElsewhere) {
  ASSERT_EQ(fight::run({"--headless", "--keys", "keys.txt", "--save-state", "50:good.state"}).status, 0);
  const std::string file = text("good.state");
  const std::vector<std::uint8_t> bytes(file.begin(), file.end());
  std::string why;
  pc::State whole;
  ASSERT_TRUE(pc::decode_state(bytes, whole, &why)) << why;
  std::uint64_t size = 0;
  for (int i = 7; i >= 0; --i) size = size << 8 | bytes[32 + static_cast<std::size_t>(i)];
  std::vector<std::uint8_t> payload(static_cast<std::size_t>(size));
  uLongf got = static_cast<uLongf>(payload.size());
  ASSERT_EQ(uncompress(payload.data(), &got, bytes.data() + 48, static_cast<uLong>(bytes.size() - 48)), Z_OK);
  const auto same = [&](const pc::State& s) {
    EXPECT_EQ(s.ticks, whole.ticks);
    EXPECT_EQ(s.fingerprint, whole.fingerprint);
    EXPECT_EQ(s.body, whole.body);
    ASSERT_EQ(s.store.size(), whole.store.size());
    for (std::size_t i = 0; i < s.store.size(); ++i)
      EXPECT_TRUE(std::ranges::equal(s.store[i]->bytes(), whole.store[i]->bytes())) << "block " << i;
  };
  pc::State unpacked;
  ASSERT_TRUE(pc::decode_state_unpacked(bytes, payload, unpacked, &why)) << why;
  same(unpacked);

  std::vector<std::uint8_t> short_one(payload.begin(), payload.end() - 1), flipped = payload;
  flipped[flipped.size() / 2] ^= 0x10;
  for (const auto& [name, p, says] : {std::tuple{"a byte short", &short_one, "corrupted: its compressed body does not unpack"},
                                      std::tuple{"a byte changed", &flipped, "corrupted: the checksum does not match"}}) {
    pc::State s;
    EXPECT_FALSE(pc::decode_state_unpacked(bytes, *p, s, &why)) << name;
    EXPECT_EQ(why, says) << name;
  }

  // The page's module stores the payload as it is; packed afterwards, it is
  // the command's file.
  std::vector<std::uint8_t> stored(bytes.begin(), bytes.begin() + 48);
  for (int i = 0; i < 4; ++i) stored[40 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(payload.size() >> (8 * i));
  uLong c = crc32(crc32(0, stored.data(), 44), payload.data(), static_cast<uInt>(payload.size()));
  for (int i = 0; i < 4; ++i) stored[44 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(c >> (8 * i));
  stored.insert(stored.end(), payload.begin(), payload.end());
  pc::State from_stored;
  ASSERT_TRUE(pc::decode_state_unpacked(stored, payload, from_stored, &why)) << why;
  same(from_stored);
  const std::vector<std::uint8_t> packed(bytes.begin() + 48, bytes.end());
  const std::vector<std::uint8_t> sealed = pc::repack_state(stored, packed);
  EXPECT_EQ(sealed, bytes) << "the same payload packed the same way is the same file";
  EXPECT_TRUE(pc::repack_state(bytes, packed).empty()) << "a packed file is not repacked";
}

}  // namespace
