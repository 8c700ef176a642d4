// Writes the window tests' small set of fighters into a directory, for the
// real-window test.
#include <cstdio>

#include "tests/window/testset.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  write_testset(argv[1]);
  return 0;
}
