/*
 * Packs a room creator's keys, state and hello into frames for the watchers, and reads the state
 * and hello payloads back. The builders all write the kind and code through put_code, while the
 * readers expect that head to be gone already.
 */
#include "hosts/netplay/frames.h"

#include <algorithm>

#include "platform/bytes.h"

namespace netplay {

namespace {

void put_code(pc::bytes::Writer& out, std::uint8_t kind, const std::string& code) {
  out.u8(kind);
  out.bytes({reinterpret_cast<const std::uint8_t*>(code.data()), code.size()});
}

}  // namespace

// Ticks must be added without gaps: only the first number is written, and the rest follow by
// position. Ticks 10 to 13 give one frame with first tick 10 and count 4; a tick without keys
// still adds its 0.
Frame KeyFrames::add(const std::string& code, std::uint64_t tick, std::span<const std::uint8_t> keys) {
  if (count_ == 0) first_ = tick;
  keys_.push_back(static_cast<std::uint8_t>(keys.size()));
  keys_.insert(keys_.end(), keys.begin(), keys.end());
  return ++count_ >= keys_per_frame ? flush(code) : Frame{};
}

Frame KeyFrames::flush(const std::string& code) {
  Frame frame;
  if (count_ == 0) return frame;
  pc::bytes::Writer out(frame);
  put_code(out, kind_keys, code);
  out.u32(static_cast<std::uint32_t>(first_));
  out.u8(static_cast<std::uint8_t>(count_));
  out.bytes(keys_);
  keys_.clear();
  count_ = 0;
  return frame;
}

std::vector<Frame> state_frames(const std::string& code, std::span<const std::uint8_t> file) {
  std::vector<Frame> frames;
  if (file.empty() || file.size() > max_state) return frames;
  for (std::size_t at = 0; at < file.size(); at += state_part) {
    Frame& frame = frames.emplace_back();
    pc::bytes::Writer out(frame);
    put_code(out, kind_state, code);
    out.u32(static_cast<std::uint32_t>(at));
    out.u32(static_cast<std::uint32_t>(file.size()));
    // The last part is shorter when the file is no multiple of state_part.
    out.bytes(file.subspan(at, std::min(state_part, file.size() - at)));
  }
  return frames;
}

bool read_state_part(std::span<const std::uint8_t> payload, StatePart& part) {
  pc::bytes::Reader in(payload);
  part.offset = in.u32();
  part.total = in.u32();
  part.bytes = in.take(in.left());
  // The sum is made in 64 bits: in 32, offset 4294967295 plus 1 byte would wrap to 0 and pass.
  return in.ok() && !part.bytes.empty() && std::uint64_t{part.offset} + part.bytes.size() <= part.total;
}

Frame hello_frame(const std::string& code, const Hello& hello) {
  Frame frame;
  pc::bytes::Writer out(frame);
  put_code(out, kind_hello, code);
  write_hello(out, hello);
  return frame;
}

bool read_hello_frame(std::span<const std::uint8_t> payload, Hello& hello) {
  pc::bytes::Reader in(payload);
  return read_hello(in, hello) == Drop::none && in.done();
}

}  // namespace netplay
