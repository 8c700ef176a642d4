// The libFuzzer entry of one fuzz target (Z20_FUZZ_TARGET names it). The
// inputs are worked on in a scratch directory of the process's own.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/targets.h"

namespace {

std::string scratch;

void remove_scratch() {
  std::error_code ec;
  std::filesystem::remove_all(scratch, ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  scratch = (std::filesystem::temp_directory_path() / "z20-fuzz-XXXXXX").string();
  if (!mkdtemp(scratch.data())) {
    std::perror("mkdtemp");
    std::abort();
  }
  std::filesystem::current_path(scratch);
  std::atexit(remove_scratch);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    z20fuzz::Z20_FUZZ_TARGET(z20fuzz::Input(data, size));
  } catch (const z20fuzz::Broken& e) {
    std::fprintf(stderr, "z20 fuzz: %s\n", e.what());
    std::abort();
  }
  return 0;
}
