// The last minutes of play, for running a match backwards. A Rewind keeps
// states: the newest whole, each one before it as the bytes that differ from
// its successor, chunk by chunk (packed with LZ4); the store's contents stay
// shared. The oldest go first when the bytes or the count pass their limits.
// A Rewinder keeps the running machine at every tick it can be saved at: a
// whole state in a Rewind every few ticks and, for the ticks between, only
// the keys the machine took, from which they run again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <utility>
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
  // The same, the one before it left in place as the newest.
  bool back();
  // The newest state (while there is one).
  const State& newest() const { return newest_; }
  // Drops the oldest; false when there is only the newest or none.
  bool drop_oldest();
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

// The window's rewind. Each tick is kept at the tick boundary the machine
// stands at; a step back puts the machine at the tick kept before: the whole
// state loaded, or the newest whole state before it loaded and the ticks
// after it run again with their keys (every output held back, as for a
// loaded state's own ticks). A tick a state cannot be taken at is passed
// over, as a Rewind of states would.
class Rewinder {
 public:
  // At least `least_ticks` ticks (up to one whole state's ticks more) within
  // `most_bytes`; a whole state at most `whole_every` ticks after the last.
  Rewinder(std::size_t least_ticks, std::size_t most_bytes, unsigned whole_every = default_whole_every);
  ~Rewinder();
  Rewinder(const Rewinder&) = delete;
  Rewinder& operator=(const Rewinder&) = delete;

  static constexpr unsigned default_whole_every = 32;

  // At a tick boundary of the running program: the tick kept, once. Whole
  // when its ticks would not run again from the keys alone (the first, after
  // a load of the host's, the mouse moved, a new start).
  void keep();
  // The host's hooks will act otherwise on ticks run again (a setting of its
  // own changed): the ticks kept that would be run again go, the whole
  // states stay, and the next tick kept is whole.
  void host_changed();
  // The machine put at the tick kept before the newest, which goes; false
  // when there is none, or when it cannot be put there (nothing kept then).
  bool back(const Program& program);
  void clear();

  std::size_t ticks() const { return ticks_.size(); }
  std::size_t wholes() const { return states_.size(); }
  // The bytes held: the whole states and every tick's record.
  std::size_t bytes() const { return states_.bytes() + tick_bytes_; }

 private:
  struct Tick {
    std::uint64_t tick = 0;
    bool whole = false;
    std::vector<std::pair<std::uint64_t, std::uint8_t>> keys;  // taken since the tick kept before
    std::vector<std::uint8_t> typed;                            // waiting at its boundary
  };
  std::size_t max_ticks_, max_bytes_;
  unsigned whole_every_;
  Rewind states_;
  std::deque<Tick> ticks_;
  std::size_t tick_bytes_ = 0;
  std::uint64_t loads_ = 0;       // the machine's loads when the newest was kept (or gone back to)
  std::uint64_t whole_tick_ = 0;  // the newest whole state's tick
  bool keeping_ = false;          // the machine keeps its inputs for us
  bool force_whole_ = false;
  Inputs inputs_;
  State scratch_;
  std::vector<std::pair<std::uint64_t, std::uint8_t>> keys_;

  static std::size_t bytes_of(const Tick& t);
  void add(Tick t);
  void drop_newest();
  // The oldest whole state and its ticks dropped while over the limits.
  void trim();
};

}  // namespace pc
