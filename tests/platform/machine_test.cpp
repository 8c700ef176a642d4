// The machine's lifetime and memory: what a program leaves installed is given
// back, far addresses name buffers and nothing outside them, DOS file names.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/machine.h"
#include "platform/pc.h"
#include "tests/support/fixtures.h"

namespace {

void my_hook() {}

TEST(Machine, RunGivesBackWhatTheProgramLeftInstalled) {
  pc::boot();
  const pc::isr bios9 = pc::getvect(9), bios1c = pc::getvect(0x1C);
  const int status = pc::run([] {
    pc::setvect(9, my_hook);
    pc::setvect(0x1C, my_hook);
    pc::sound(1000);
    pc::exit(7);
  });
  EXPECT_EQ(status, 7);
  EXPECT_EQ(pc::getvect(9), bios9);
  EXPECT_EQ(pc::getvect(0x1C), bios1c);
  EXPECT_EQ(pc::speaker_hz(), 0u);
}

TEST(Machine, ExitStatusIsTheLowByte) {
  pc::boot();
  EXPECT_EQ(pc::run([] { pc::exit(-1); }), 255);
  EXPECT_EQ(pc::run([] {}), 0);
}

TEST(Machine, FarAddressesNameBuffersAndNothingOutsideThem) {
  pc::boot();
  std::array<std::uint8_t, 100> a{}, b{};
  const pc::far_t fa = pc::far_ptr(a), fb = pc::far_ptr(b);
  EXPECT_NE(fa, fb);
  EXPECT_EQ(pc::far_ptr(a.data() + 10, 5), fa + 10) << "inside a known buffer";
  EXPECT_EQ(pc::conventional(fa, 100).data(), a.data());
  EXPECT_TRUE(pc::conventional(fa, 101).empty());
  EXPECT_TRUE(pc::conventional(fa + 99, 2).empty());
  EXPECT_EQ(pc::conventional(pc::MK_FP(0xA000, 0), 64000).data(), pc::video_memory());
  EXPECT_TRUE(pc::conventional(pc::MK_FP(0x9000, 0), 1).empty());
}

// A far copy moves every byte and nothing else, wherever the destination
// lies from the source in their pages (near ahead of it the copy goes by
// another path) and when the two overlap, as memmove does.
TEST(Machine, FarCopiesMoveTheBytesAtEveryDistanceAndOverlap) {
  std::vector<std::uint8_t> pool(3 * 4096 + 3 * 65536);
  for (std::size_t i = 0; i < pool.size(); ++i) pool[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  const std::size_t from = 8200;
  struct Case {
    std::ptrdiff_t ahead;  // where the destination starts from the source: a page and more apart, or overlapping
    std::size_t n;
  };
  const std::ptrdiff_t apart = 65536 + 4096;
  const Case cases[] = {
      {apart, 64000},      {apart + 1, 64000},  {apart + 15, 64000}, {apart + 16, 5300}, {apart + 31, 5300},
      {apart + 32, 5300},  {apart + 31, 64},    {apart + 31, 65},    {apart + 31, 127},  {apart + 1, 63},
      {apart + 4095, 700}, {apart + 12, 0},     {1, 5300},           {-1, 5300},         {12, 64000},
      {-4084, 64000},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> got = pool, want = pool;
    const std::size_t to = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(from) + c.ahead);
    pc::_fmemcpy(got.data() + to, got.data() + from, c.n);
    std::memmove(want.data() + to, want.data() + from, c.n);
    EXPECT_TRUE(got == want) << "destination " << c.ahead << " bytes from the source, " << c.n << " bytes";
  }
}

TEST(Machine, DelayAdvancesTheClockExactlyAndKeysArriveAtTheirTick) {
  pc::boot();
  std::vector<std::pair<std::uint64_t, std::uint8_t>> seen;
  pc::set_key_recorder([&](std::uint64_t t, std::uint8_t b) { seen.emplace_back(t, b); });
  const std::uint8_t bytes[] = {0x39, 0xB9};
  pc::schedule_keys(2, bytes);
  pc::delay(5);
  EXPECT_EQ(pc::now(), 5 * pc::units_per_ms);
  EXPECT_EQ(pc::ticks(), 0u);
  pc::delay(150);
  EXPECT_EQ(pc::ticks(), 2u);
  const std::vector<std::pair<std::uint64_t, std::uint8_t>> want = {{2, 0x39}, {2, 0xB9}};
  EXPECT_EQ(seen, want);
}

TEST(Machine, FilesOpenAsDosFindsThem) {
  fixture::ScratchDir dir;
  dir.write("BACK.PCX", {1, 2, 3});
  std::filesystem::create_directory(dir.path() / "a0.act");
  std::FILE* f = pc::fopen("back.pcx", "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(pc::filelength(pc::fileno(f)), 3);
  pc::fclose(f);
  EXPECT_EQ(pc::fopen("a0.act", "rb"), nullptr) << "a directory in the file's place";
  EXPECT_EQ(pc::fopen("missing.act", "rb"), nullptr);
}

// Names that differ only in case: the one written as asked for, else the
// first in byte order, whatever order the directory keeps them in.
TEST(Machine, OfNamesThatDifferInCaseOneIsChosenTheSameWayEverywhere) {
  struct Case {
    const char* name;
    std::vector<const char*> files;  // created in this order
    const char* opened;
  };
  const Case cases[] = {
      {"the name as asked for", {"A41.ACT", "a41.act", "A41.act"}, "a41.act"},
      {"upper case first in byte order", {"a41.Act", "A41.act", "A41.ACT"}, "A41.ACT"},
      {"the same, created the other way round", {"A41.ACT", "A41.act", "a41.Act"}, "A41.ACT"},
  };
  for (const Case& c : cases) {
    fixture::ScratchDir dir;
    for (const char* f : c.files) {
      const std::string n = f;
      dir.write(n, fixture::Bytes(n.begin(), n.end()));  // each file holds its own name
    }
    std::FILE* f = pc::fopen("a41.act", "rb");
    ASSERT_NE(f, nullptr) << c.name;
    char text[16] = {};
    const std::size_t n = pc::fread(text, 1, sizeof text - 1, f);
    pc::fclose(f);
    EXPECT_EQ(std::string(text, n), c.opened) << c.name;
  }
}

}  // namespace
