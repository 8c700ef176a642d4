// The bundled set as files: what the game's loader accepts, the facing-1
// files as mirror images of the facing-0 ones, and the same bytes each time.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <iterator>

#include "assets/gen/set.h"
#include "fighters/act.h"
#include "tests/assets/act_reader.h"
#include "tests/assets/built_set.h"

namespace {

namespace ag = z20::assetgen;

using z20_test::the_set;

std::vector<std::uint8_t> read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::vector<std::string> stems{"0", "1", "2", "3", "4", "5", "6", "7", "41", "42", "00", "01"};

TEST(BundledSet, HasThePictureAndAllTwentyFourActionFiles) {
  const ag::BuiltSet& set = the_set();
  EXPECT_TRUE(set.problems.empty()) << set.problems.front();
  EXPECT_EQ(set.files.size(), 25u);
  EXPECT_TRUE(set.files.count("back.pcx"));
  for (const std::string& s : stems)
    for (const char* f : {"a", "b"}) EXPECT_TRUE(set.files.count(f + s + ".act")) << f << s;
}

TEST(BundledSet, EveryActionFilePassesTheLoadersCheckWithRoomToSpare) {
  for (const auto& [name, bytes] : the_set().files) {
    if (name == "back.pcx") continue;
    EXPECT_EQ(z20::act_file_problem(bytes), "") << name;
    // Frame data within 85% of the action buffer, each block within the record.
    EXPECT_LE(bytes.size() - 464 + 61, 64000u * 85 / 100) << name;
    for (const z20_test::ReadFrame& f : z20_test::read_act(bytes)) {
      EXPECT_LE(71 + f.w * f.h, 20010) << name;
      EXPECT_GE(f.repeat, 1) << name;
      EXPECT_LE(f.repeat, 30) << name;
    }
    EXPECT_LE(z20_test::read_act(bytes).size(), 20u) << name;
  }
}

// Played side by side from one place, the facing-1 action shows at every
// tick the mirror image of the facing-0 one about one vertical line: frames
// wider than the fighter's window are placed by their first steps. The
// follow-up takes over from the jab at its frame 4, about the jab's line.
TEST(BundledSet, FacingOneFilesMirrorFacingZeroFiles) {
  int jab_xa = 0, jab_axis = 0;
  for (const std::string& s : stems) {
    const auto a = z20_test::read_act(the_set().files.at("a" + s + ".act"));
    const auto b = z20_test::read_act(the_set().files.at("b" + s + ".act"));
    ASSERT_EQ(a.size(), b.size()) << s;
    // Left edges of the two sprites on screen; their sum plus the width is
    // twice the mirror line.
    int xa = s == "3" ? jab_xa : 0;
    int xb = s == "3" ? jab_axis - jab_xa - (a[0].w - 1) : 0;
    const int axis = xa + xb + a[0].w - 1;
    for (std::size_t i = 0; i < a.size(); ++i) {
      const auto& fa = a[i];
      const auto& fb = b[i];
      const std::string where = "action file " + s + " frame " + std::to_string(i);
      ASSERT_EQ(fa.w, fb.w) << where;
      ASSERT_EQ(fa.h, fb.h) << where;
      EXPECT_EQ(fa.repeat, fb.repeat) << where;
      for (std::size_t k = 0; k < static_cast<std::size_t>(std::max(1, fa.repeat)); ++k) {
        xa += fa.dx[k];
        xb += fb.dx[k];
        EXPECT_EQ(xa + xb + fa.w - 1, axis) << where << " tick " << k;
        EXPECT_EQ(fb.dy[k], fa.dy[k]) << where << " pair " << k;
      }
      if (s == "1" && i == 3) {
        jab_xa = xa;
        jab_axis = xa + xb + fa.w - 1;
      }
      bool flipped = true;
      for (int y = 0; y < fa.h; ++y)
        for (int x = 0; x < fa.w; ++x)
          flipped = flipped && fb.pixels[static_cast<std::size_t>(y * fa.w + x)] ==
                                   fa.pixels[static_cast<std::size_t>(y * fa.w + fa.w - 1 - x)];
      EXPECT_TRUE(flipped) << where;
      EXPECT_EQ(fb.atck, fa.atck) << where;
      if (fa.atck == 1) {
        EXPECT_EQ(fb.xa, fa.w - 1 - fa.xa) << where;
        EXPECT_EQ(fb.ya, fa.ya) << where;
      }
      for (const auto& [ba, bb] : {std::pair{fa.body, fb.body}, std::pair{fa.legs, fb.legs}}) {
        EXPECT_EQ(bb[0], fa.w - 1 - ba[2]) << where;
        EXPECT_EQ(bb[2], fa.w - 1 - ba[0]) << where;
        EXPECT_EQ(bb[1], ba[1]) << where;
        EXPECT_EQ(bb[3], ba[3]) << where;
        EXPECT_LT(bb[0], bb[2]) << where;
        EXPECT_LT(bb[1], bb[3]) << where;
      }
    }
  }
}

TEST(BundledSet, MakingItTwiceGivesTheSameBytes) {
  const ag::BuiltSet again = ag::build_set(std::filesystem::path(Z20_SOURCE_DIR) / "assets");
  ASSERT_EQ(again.files.size(), the_set().files.size());
  for (const auto& [name, bytes] : the_set().files) EXPECT_TRUE(again.files.at(name) == bytes) << name;
}

TEST(BundledSet, TheBuildsFilesAreTheSet) {
  const std::filesystem::path dir = std::filesystem::path(Z20_BINARY_DIR) / "assets" / "set";
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir << " is missing: build the z20_set target";
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    ++files;
    const std::string name = entry.path().filename().string();
    ASSERT_TRUE(the_set().files.count(name)) << name << " is not part of the set";
    EXPECT_TRUE(read_file(entry.path()) == the_set().files.at(name)) << name;
  }
  EXPECT_EQ(files, 25u);
}

}  // namespace
