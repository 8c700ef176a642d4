// The last minutes of play, state by state, for running a match backwards:
// the newest state whole, each one before it as the bytes that differ from
// its successor, chunk by chunk (packed with zlib); the store's contents stay shared. The
// oldest go first when the bytes or the count pass their limits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "host.h"

struct z_stream_s;

namespace pc {

class Rewind {
 public:
  Rewind(std::size_t max_states, std::size_t max_bytes);
  ~Rewind();

  // The newest state: the one before it is kept as a difference. Takes the
  // state's body and leaves it another buffer to reuse.
  void push(State& state);
  // Drops the newest and gives the one before it; false when there is none.
  bool back(State& out);
  std::size_t size() const { return older_.size() + (have_newest_ ? 1 : 0); }
  // The bytes held: the newest state's body and every difference.
  std::size_t bytes() const { return bytes_ + newest_.body.size(); }
  void clear();

 private:
  struct Older {
    std::vector<std::uint8_t> packed;  // the chunks that differ from the next one's body, deflated
    std::size_t body_bytes;
    std::size_t diff_bytes;
    std::uint64_t ticks;
    std::uint32_t fingerprint;
    std::vector<std::shared_ptr<const StoreCopy>> store;
  };
  std::size_t max_states_, max_bytes_;
  bool have_newest_ = false;
  State newest_;
  std::deque<Older> older_;
  std::size_t bytes_ = 0;
  std::vector<std::uint8_t> scratch_, packed_;
  // One deflate stream for every push, reset each time: a new one costs
  // more than packing a tick's few differing chunks.
  struct EndStream {
    void operator()(z_stream_s* z) const;
  };
  std::unique_ptr<z_stream_s, EndStream> deflater_;
  // Packs `in` into `out`, exactly its size.
  bool pack(const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out);
};

}  // namespace pc
