// The readable sources: mistakes in them are refused with the file and line,
// before a set the game would mis-play is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "assets/gen/set.h"
#include "assets/gen/text.h"

namespace {

namespace ag = z20::assetgen;
namespace fs = std::filesystem;

// A file that cannot be opened gives "", so the search for the text to replace then fails and is
// reported.
std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A copy of the sources with one text replaced in one file.
struct Sources {
  // Owned by this object: made in the constructor and removed with everything in it by the
  // destructor.
  fs::path dir;
  // Only the first occurrence of `from` in `file` is replaced; the other three sources are copied
  // as they are, so the directory is complete.
  Sources(const std::string& file, const std::string& from, const std::string& to) {
    // Two objects in one test get the same path, so the first must be destroyed before the next is
    // made, or its destructor would delete the other's files.
    dir = fs::temp_directory_path() / ("z20_assets_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                       "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    for (const char* f : {"palette.txt", "fighter.txt", "moves.txt", "arena.txt"}) {
      std::string text = slurp(fs::path(Z20_SOURCE_DIR) / "assets" / f);
      if (file == f) {
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        // The expectation above does not stop the constructor, and replace() at npos would throw.
        if (at != std::string::npos) text.replace(at, from.size(), to);
      }
      // The temporary stream closes at the end of this statement, so the text is on disk before
      // build_set reads it.
      std::ofstream(dir / f) << text;
    }
  }
  ~Sources() { fs::remove_all(dir); }
};

// The message of the refusal, or "" when the set is made without one.
std::string refusal(const Sources& s) {
  // Mistakes come back in two ways, as a thrown SourceError or as entries in `problems`; both
  // become one string here, and of several problems only the first counts.
  try {
    const ag::BuiltSet set = ag::build_set(s.dir);
    return set.problems.empty() ? "" : set.problems.front();
  } catch (const ag::SourceError& e) {
    return e.what();
  }
}

TEST(Sources, MistakesAreRefusedWithTheirPlace) {
  struct Case {
    const char* name;
    const char* file;
    // A closing \n ties the match to the end of a line: "frame 3 stance\n" passes over a line
    // where more words follow the pose.
    const char* from;
    const char* to;
    const char* message;  // a part of the refusal
  } cases[] = {
      {"a first frame that moves", "moves.txt", "frame 2 stance\nframe 1 stance hip 1", "frame 2 stance step 1 0\nframe 1 stance hip 1",
       "the first frame of an action does not move"},
      {"a first frame that strikes", "moves.txt", "frame 2 stance\nframe 1 stance hip 1", "frame 2 stance strike nfist\nframe 1 stance hip 1",
       "does not strike"},
      {"a repeat count over 30", "moves.txt", "frame 3 stance\n", "frame 31 stance\n", "repeat count"},
      {"an unknown pose word", "moves.txt", "twist 2 nleg", "twirl 2 nleg", "'twirl'"},
      {"a pose not yet named", "moves.txt", "frame 3 stance\n", "frame 3 stanse\n", "no pose named 'stanse'"},
      {"a missing action", "moves.txt", "action 6 6 sweep", "action 12 6 sweep", "action 6 is missing"},
      {"a figure past its canvas", "moves.txt", "pose jab_out from stance hip 1", "pose jab_out from stance hip 60",
       "right side of its canvas"},
      {"a first frame out of the fighter's window", "moves.txt", "frame 2 stance\nframe 1 stance hip 1",
       "frame 2 jab_out\nframe 1 stance hip 1", "the first frame of an action reaches 12 columns out"},
      {"a last frame out of the fighter's window", "moves.txt", "frame 2 stance narm 46 138 wind 6",
       "frame 2 jab_out", "the last frame of an action reaches 12 columns out"},
      {"a palette entry set twice", "palette.txt", "color 28 ffffff eye", "color 27 ffffff eye", "set twice"},
      {"a missing measure", "fighter.txt", "forearm 13\n", "\n", "'forearm'"},
  };
  for (const Case& c : cases) {
    // Made inside the loop so that each case's directory is gone before the next case uses the
    // same path.
    const Sources s(c.file, c.from, c.to);
    const std::string why = refusal(s);
    EXPECT_NE(why.find(c.message), std::string::npos) << c.name << ": " << why;
    // rfind from position 0 can match only at the start, so the refusal has to begin with the
    // edited file's name, as in "moves.txt:".
    EXPECT_EQ(why.rfind(std::string(c.file) + ":", 0), 0u) << c.name << ": " << why;
  }
  // An empty text is found at position 0 and replaced by nothing, so this copy equals the sources
  // and shows that the refusals above come from the edits.
  const Sources unchanged("moves.txt", "", "");
  EXPECT_EQ(refusal(unchanged), "");
}

TEST(Sources, ASetWithProblemsIsNotWritten) {
  const Sources s("moves.txt", "pose jab_out from stance hip 1", "pose jab_out from stance hip 60");
  const ag::BuiltSet set = ag::build_set(s.dir);
  ASSERT_FALSE(set.problems.empty());
  // The output lies inside the scratch directory, so whatever a failing test leaves there is
  // removed too.
  EXPECT_THROW(ag::write_set(set, s.dir / "out"), ag::SourceError);
  EXPECT_FALSE(fs::exists(s.dir / "out" / "a1.act"));
}

}  // namespace
