// actool: inspect, dump, build, import and draw action files.
#include <iostream>

#include "tools/commands.h"

int main(int argc, char** argv) {
  return z20::tools::actool_main(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
