// The order statistic both window measurements report their delays with, in
// one place so that z20's figures and the minimal loop's are computed alike.
// Header-only: the minimal SDL2 loop links nothing of z20's.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace bench {

// The value at fraction `p` (0..1) of the sorted values, nearest rank; 0 for none.
inline double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

}  // namespace bench
