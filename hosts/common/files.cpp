/*
 * Probes for the picture by opening it for reading and closing it at once.
 */
#include "hosts/common/files.h"

#include <cstdio>

#include "platform/host.h"

namespace hosts {

std::string no_back_pcx(const std::string& folder) {
  if (std::FILE* f = pc::fopen("back.pcx", "rb")) {
    std::fclose(f);
    return {};
  }
  return "no back.pcx in " + folder;
}

}  // namespace hosts
