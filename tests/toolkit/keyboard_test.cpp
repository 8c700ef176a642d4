// The keyboard handler: the key-state table for every byte the keyboard can
// send, held keys, and the BIOS buffer kept empty.
#include <gtest/gtest.h>

#include "platform/machine.h"
#include "toolkit/daru20.h"

namespace {

using namespace z20;

struct Keyboard : ::testing::Test {
  void SetUp() override {
    pc::boot();
    reset_toolkit();
    // Hooked last, so each test starts with the toolkit's handler in place.
    SET_KEY();
  }
  // Sends bytes at the next tick and lets it pass.
  void send(std::initializer_list<std::uint8_t> bytes) {
    pc::schedule_keys(pc::ticks() + 1, std::vector<std::uint8_t>(bytes));
    pc::halt();
  }
};

TEST_F(Keyboard, EveryByteSetsOrClearsOneEntry) {
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    // 55h is neither of the values the handler writes, so any other entry it touches shows.
    _KEY.fill(0x55);
    send({static_cast<std::uint8_t>(b)});
    for (int e = 0; e < 128; ++e) {
      // The low seven bits pick the entry and the top bit means release: 1Eh sets entry 1Eh, 9Eh
      // clears it.
      const std::uint8_t want = e == (b & 0x7F) ? (b < 0x80 ? 1 : 0) : 0x55;
      ASSERT_EQ(_KEY[static_cast<std::size_t>(e)], want) << "entry " << e;
    }
    EXPECT_EQ(key, b);
  }
}

TEST_F(Keyboard, GreyKeysActAsTheKeypadKeys) {
  struct Case {
    const char* name;
    std::uint8_t code;
  } cases[] = {{"Up", 0x48}, {"Left", 0x4B}, {"Right", 0x4D}, {"Down", 0x50},
               {"Home", 0x47}, {"End", 0x4F}, {"PgDn", 0x51}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // E0h is 60h with the release bit, so the prefix acts as a release of entry 60h. The entry is
    // set first to make that visible.
    _KEY[0x60] = 1;
    send({0xE0, c.code});
    EXPECT_EQ(_KEY[0x60], 0) << "E0h clears entry 60h";
    EXPECT_EQ(_KEY[c.code], 1);
    send({0xE0, static_cast<std::uint8_t>(c.code | 0x80)});
    EXPECT_EQ(_KEY[c.code], 0);
  }
}

TEST_F(Keyboard, HeldKeysStayThroughRepeatsAndEventsWithinAPassAreNotSeen) {
  send({0x20, 0x4C});
  EXPECT_EQ(_KEY[0x20], 1);
  EXPECT_EQ(_KEY[0x4C], 1);
  send({0x20, 0x20, 0x20});  // typematic repeats
  EXPECT_EQ(_KEY[0x20], 1);
  send({0x39, 0xB9});  // pressed and released before anyone looks
  EXPECT_EQ(_KEY[0x39], 0);
  send({0xA0});
  EXPECT_EQ(_KEY[0x20], 0);
  EXPECT_EQ(_KEY[0x4C], 1);
}

TEST_F(Keyboard, TheBiosBufferNeverHoldsMoreThanTheLatestKeystroke) {
  for (int i = 0; i < 40; ++i) send({0x1E, 0x9E});  // 'a' typed forty times
  // Head and tail of the BIOS ring, 16 words or 32 bytes long. Adding 32 handles a wrapped tail:
  // head 3Ch and tail 1Eh give 2, one keystroke.
  const int head = pc::peek(0x40, 0x1A), tail = pc::peek(0x40, 0x1C);
  EXPECT_LE((tail - head + 32) % 32, 2) << "at most one keystroke (one word) waits";
}

TEST_F(Keyboard, WithoutTheHookTheBiosBufferFillsUp) {
  RESET_KEY();
  for (int i = 0; i < 40; ++i) send({0x1E, 0x9E});
  const int head = pc::peek(0x40, 0x1A), tail = pc::peek(0x40, 0x1C);
  // One word of the ring stays free, as a full ring would otherwise look empty, so 15 words or 30
  // bytes wait.
  EXPECT_EQ((tail - head + 32) % 32, 30) << "fifteen keystrokes fill the ring";
}

TEST_F(Keyboard, AfterResetTheTableKeepsItsValues) {
  send({0x1F});
  RESET_KEY();
  EXPECT_EQ(pc::getvect(9), OLD_KEY);
  send({0x9F});
  EXPECT_EQ(_KEY[0x1F], 1) << "a key released after the hook is gone still reads held";
}

}  // namespace
