// z20_assetgen SOURCES OUT [PREVIEW]: makes the bundled set (back.pcx and the
// 24 action files) from the readable sources into OUT, and, when PREVIEW is
// given, PNG pictures of it there for checking the art by eye.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "assets/gen/preview_sheets.h"
#include "assets/gen/set.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: z20_assetgen SOURCES OUT [PREVIEW]\n");
    return 1;
  }
  try {
    const z20::assetgen::BuiltSet set = z20::assetgen::build_set(argv[1]);
    if (argc == 4) z20::assetgen::write_previews(set, argv[3]);
    for (const std::string& p : set.problems) std::fprintf(stderr, "z20_assetgen: %s\n", p.c_str());
    if (!set.problems.empty()) return 1;
    z20::assetgen::write_set(set, argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "z20_assetgen: %s\n", e.what());
    return 1;
  }
  return 0;
}
