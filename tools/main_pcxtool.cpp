// pcxtool: 256-colour PCX pictures to PNG and back.
#include <iostream>

#include "tools/commands.h"

int main(int argc, char** argv) {
  return z20::tools::pcxtool_main(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
