#include "hosts/netplay/rollback.h"

#include <algorithm>

#include "platform/machine.h"

namespace netplay {

namespace {

// FNV-1a over 64-bit words, then the tail byte by byte.
struct Fnv {
  std::uint64_t h = 0xcbf29ce484222325ull;
  void add(std::span<const std::uint8_t> b) {
    std::size_t i = 0;
    for (; i + 8 <= b.size(); i += 8) {
      std::uint64_t w = 0;
      for (int k = 0; k < 8; ++k) w |= std::uint64_t{b[i + static_cast<std::size_t>(k)]} << (8 * k);
      h = (h ^ w) * 0x100000001b3ull;
    }
    for (; i < b.size(); ++i) h = (h ^ b[i]) * 0x100000001b3ull;
  }
};

bool keep(pc::State& s) { return pc::at_tick() && pc::save(s); }

}  // namespace

bool start_to_first_state(const pc::Program& program) {
  pc::start(program);
  pc::State probe;
  while (pc::running() && !keep(probe)) pc::advance();
  return pc::running();
}

std::uint64_t state_hash(const pc::State& s) {
  Fnv f;
  f.add(s.body);
  for (const auto& block : s.store) {
    const std::uint8_t tag = block ? 1 : 0;
    f.add({&tag, 1});
    if (block) f.add(block->bytes());
  }
  return f.h ^ s.ticks;
}

Rollback::Rollback(int local, int depth, const pc::Program& program)
    : local_player_(local),
      depth_(depth),
      program_(program),
      start_(pc::ticks()),
      states_(static_cast<std::size_t>(depth) + 2),
      held_(states_.size(), false) {
  held_[start_ % states_.size()] = keep(slot(start_));
}

void Rollback::local(std::uint64_t tick, Keys keys) {
  while (local_known() + 1 < tick) local_.emplace_back();
  if (tick == local_known() + 1) local_.push_back(std::move(keys));
}

bool Rollback::remote(Keys keys) {
  const std::uint64_t t = remote_known() + 1;
  // The peer waits for this machine's keys as this one waits for its: it
  // cannot run further ahead than the rollback depth and its input delay.
  if (t > tick() + static_cast<std::uint64_t>(depth_) + 64) return false;
  if (t <= tick() && !keys.empty() && (wrong_from_ == 0 || t < wrong_from_)) wrong_from_ = t;
  remote_.push_back(std::move(keys));
  return true;
}

const pc::State* Rollback::state_of(std::uint64_t tick) const {
  const std::size_t i = tick % states_.size();
  if (!held_[i] || states_[i].ticks != tick || tick > this->tick()) return nullptr;
  return &states_[i];
}

bool Rollback::can_advance() const {
  if (!pc::running()) return false;
  const std::uint64_t next = tick() + 1;
  if (local_known() < next) return false;
  if (remote_known() >= next) return true;
  if (next - remote_known() > static_cast<std::uint64_t>(depth_)) return false;
  // Each tick run on a prediction needs the state before it to come back to.
  return state_of(tick()) != nullptr;
}

Keys Rollback::merged(std::uint64_t tick) const {
  Keys out;
  if (tick <= start_ || tick > std::min(local_known(), remote_known())) return out;
  const Keys& mine = local_[tick - start_ - 1];
  const Keys& theirs = remote_[tick - start_ - 1];
  const Keys& a = local_player_ == 0 ? mine : theirs;
  const Keys& b = local_player_ == 0 ? theirs : mine;
  out.insert(out.end(), a.begin(), a.end());
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

// What the tick runs with: the remote keys when known, none when predicted.
Keys Rollback::applied_merged(std::uint64_t tick) const {
  if (tick <= remote_known()) return merged(tick);
  return local_[tick - start_ - 1];
}

void Rollback::advance() {
  const std::uint64_t next = tick() + 1;
  const Keys keys = applied_merged(next);
  if (!keys.empty()) pc::schedule_keys(next, keys);
  pc::advance();
  held_[next % states_.size()] = keep(slot(next));
}

int Rollback::correct() {
  if (wrong_from_ == 0) return 0;
  const std::uint64_t from = wrong_from_ - 1, present = tick();
  wrong_from_ = 0;
  const pc::State* base = state_of(from);
  // can_advance() keeps every state a correction may need.
  if (!base || !pc::load(*base, program_)) return -1;
  if (on_rewind) on_rewind(from);
  while (tick() < present && pc::running()) advance();
  const int depth = static_cast<int>(present - from);
  ++rollbacks;
  ticks_replayed += static_cast<std::uint64_t>(depth);
  deepest = std::max(deepest, depth);
  last_depth = depth;
  return depth;
}

}  // namespace netplay
