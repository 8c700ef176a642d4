#include "hosts/netplay/desync.h"

#include <algorithm>

namespace netplay {

namespace {

constexpr std::size_t max_kept = 64;  // hashes of either side waiting for the other's

}  // namespace

std::vector<Hash> DesyncCheck::hash_confirmed(const Rollback& rb, std::uint64_t c) {
  std::vector<Hash> out;
  // The states kept reach back no further than the rollback's depth.
  for (std::uint64_t t = std::max(hashed_ + 1, c > hash_every * 2 ? c - hash_every * 2 : 1); t <= c; ++t) {
    if (t % hash_every != 0) continue;
    if (const pc::State* st = rb.state_of(t)) {
      const std::uint64_t h = state_hash(*st);
      mine_[t] = h;
      out.push_back({static_cast<std::uint32_t>(t), h});
    }
  }
  hashed_ = std::max(hashed_, c);
  return out;
}

void DesyncCheck::theirs(const Hash& h, std::uint64_t start_tick) {
  if (h.tick > start_tick && theirs_.size() < max_kept) theirs_[h.tick] = h.hash;
}

std::optional<std::uint64_t> DesyncCheck::compare(std::uint64_t c) {
  std::optional<std::uint64_t> differ;
  for (auto it = theirs_.begin(); it != theirs_.end();) {
    const auto m = mine_.find(it->first);
    if (m == mine_.end()) {
      // A tick this side keeps no state of is not compared.
      if (it->first + hash_every * 4 < c) it = theirs_.erase(it);
      else ++it;
      continue;
    }
    if (m->second != it->second && !differ) differ = it->first;
    mine_.erase(m);
    it = theirs_.erase(it);
  }
  while (mine_.size() > max_kept) mine_.erase(mine_.begin());
  return differ;
}

}  // namespace netplay
