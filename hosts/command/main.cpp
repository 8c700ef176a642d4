// The z20 command: plays the match on the emulated PC.
#include <iostream>
#include <string_view>
#include <vector>

#include "hosts/command/run.h"

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return z20cmd::run(args, std::cout, std::cerr);
}
