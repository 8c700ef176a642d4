// The last minutes of play, state by state, for running a match backwards:
// the newest state whole, each one before it as the bytes that differ from
// its successor, chunk by chunk (packed with LZ4); the store's contents stay
// shared. The oldest go first when the bytes or the count pass their limits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <vector>

#include "platform/host.h"

namespace pc {

class Rewind {
 public:
  Rewind(std::size_t max_states, std::size_t max_bytes);
  ~Rewind();

  // The newest state: the one before it is kept as a difference. May take
  // the state's body and leave it another buffer to reuse.
  void push(State& state);
  // Drops the newest and gives the one before it; false when there is none.
  bool back(State& out);
  std::size_t size() const { return older_.size() + (have_newest_ ? 1 : 0); }
  // The bytes held: the newest state's body and every difference.
  std::size_t bytes() const { return bytes_ + newest_.body.size(); }
  void clear();

  // The differences a push packs, `older` against `newer`, into the first
  // bytes of `out` (how many, the result); `base` is scratch. For measuring
  // packers on the bytes this one packs.
  static std::size_t differences(const std::vector<std::uint8_t>& older, const std::vector<std::uint8_t>& newer,
                                 std::vector<std::uint8_t>& base, std::vector<std::uint8_t>& out);

 private:
  struct Older {
    std::vector<std::uint8_t> packed;  // the chunks that differ from the next one's body, packed
    std::size_t body_bytes;
    std::size_t diff_bytes;
    std::size_t split;  // where the bodies' lengths differ: from here on, compared moved
    std::uint64_t ticks;
    std::uint32_t fingerprint;
    std::vector<std::shared_ptr<const StoreCopy>> store;
  };
  std::size_t max_states_, max_bytes_;
  bool have_newest_ = false;
  State newest_;
  std::deque<Older> older_;
  std::size_t bytes_ = 0;
  std::vector<std::uint8_t> scratch_, base_, packed_;
  std::vector<std::uint64_t> lz4_state_;  // the packer's tables, kept between pushes
  // Packs `in` into `out`, exactly its size.
  bool pack(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out);
  // The differences `o` was packed from, into the first bytes of `out`.
  static bool unpack(const Older& o, std::vector<std::uint8_t>& out);
};

}  // namespace pc
