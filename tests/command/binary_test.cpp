// The built z20 program itself, as a user runs it: its arguments, its
// standard output and error, and its exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "tests/command/fight_set.h"

namespace {

namespace fs = std::filesystem;

const fs::path program = fs::path(Z20_BINARY_DIR) / "hosts" / "command" / "z20";

// std::system returns a wait status, not the exit code, so it is unpacked here; anything but a
// normal exit gives -1, which no expectation below accepts.
int shell(const std::string& command) {
  const int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(Binary, PlaysAWholeMatchAndRefusesBadOptions) {
  if (!fs::exists(program)) GTEST_SKIP() << program << " is not built";
  fixture::ScratchDir dir;
  fight::write(dir);
  // Space (39) and R (13) go down at tick 1; 93 is 13 with the high bit set, R's release at tick
  // 120.
  std::ofstream(dir.path() / "keys.txt") << "1 39 13\n120 93\n";
  EXPECT_EQ(shell(program.string() + " --headless --keys keys.txt --trace t.jsonl >out.txt 2>err.txt"), 0);
  const std::string out = fight::read(dir.path() / "out.txt");
  EXPECT_TRUE(out.starts_with("       OK!  XMS ! \n\n\n\n\n\n\n\n")) << out;
  EXPECT_TRUE(out.ends_with(std::string(z20::credit_lines[2]) + "\n\n\n")) << out;
  EXPECT_EQ(fight::read(dir.path() / "err.txt"), "");
  const auto trace = fight::lines(fight::read(dir.path() / "t.jsonl"));
  ASSERT_FALSE(trace.empty());
  // B's power of 0 in the last pass shows that the match was fought out.
  EXPECT_EQ(fight::field(trace.back(), "pwr", "B"), 0);

  // The shell takes the redirections for itself, so --keys is the last argument the program sees.
  // They also empty out.txt, so the first run's text cannot remain there.
  EXPECT_EQ(shell(program.string() + " --headless --keys >out.txt 2>err.txt"), 2);
  EXPECT_EQ(fight::read(dir.path() / "err.txt"), "z20: --keys needs a value (try --help)\n");
  EXPECT_EQ(fight::read(dir.path() / "out.txt"), "");
}

}  // namespace
