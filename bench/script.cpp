// Prints the benchmarks' scripted match as a key schedule for `z20 --keys`:
// z20_match_script [SECONDS] (default 60).
#include <cstdio>
#include <cstdlib>

#include "bench/common.h"

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  if (seconds <= 0) {
    std::fprintf(stderr, "usage: z20_match_script [SECONDS]\n");
    return 2;
  }
  std::fputs(bench::match_script(seconds).c_str(), stdout);
  return 0;
}
