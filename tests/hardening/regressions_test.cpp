// Every input the fuzzers ever found at fault, kept under
// tests/data/regressions/<target>/, replayed through its fuzz target.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/targets.h"
#include "tests/support/fixtures.h"

namespace {

namespace fs = std::filesystem;

// A target without a directory gives an empty list, so its test passes with nothing replayed.
// Names starting with a dot are skipped.
std::vector<fs::path> saved(const char* target) {
  std::vector<fs::path> files;
  const fs::path dir = fs::path(Z20_SOURCE_DIR) / "tests" / "data" / "regressions" / target;
  if (fs::is_directory(dir))
    for (const auto& e : fs::directory_iterator(dir))
      if (e.is_regular_file() && e.path().filename().string().front() != '.') files.push_back(e.path());
  // Directory order is unspecified; sorting makes replays run in the same order each time.
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::uint8_t> bytes_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One scratch directory serves all the inputs of a target, so files an input leaves there are
// still present for the next.
void replay(const char* target, void (*one)(z20fuzz::Input)) {
  fixture::ScratchDir dir;
  for (const fs::path& file : saved(target)) {
    SCOPED_TRACE(file.filename().string());
    // Named before it runs, so that a crash under the sanitizers names it too.
    std::fprintf(stderr, "replaying %s/%s\n", target, file.filename().c_str());
    const std::vector<std::uint8_t> input = bytes_of(file);
    try {
      // A Broken check is recorded as a failure and the loop goes on, so one run reports all the
      // inputs that break a check.
      one(input);
    } catch (const z20fuzz::Broken& e) {
      ADD_FAILURE() << e.what();
    }
  }
}

// The string names the data directory and has to match the fuzz target beside it.
TEST(Regressions, ActionFiles) { replay("act", z20fuzz::act_input); }
TEST(Regressions, Pictures) { replay("pcx", z20fuzz::pcx_input); }
TEST(Regressions, KeysAndOptions) { replay("input", z20fuzz::input_input); }
TEST(Regressions, NetworkPackets) { replay("packet", z20fuzz::packet_input); }
TEST(Regressions, Matches) { replay("match", z20fuzz::match_input); }
TEST(Regressions, States) { replay("state", z20fuzz::state_input); }

}  // namespace
