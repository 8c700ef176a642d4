// A state as bytes: a fixed header (magic, version, the game files'
// fingerprint, the tick, the sizes, a checksum) and the body and the store's
// contents compressed with zlib. Every number is checked before it is used.
#ifdef __EMSCRIPTEN__
#include "platform/web/zlib.h"  // the page's stand-in
#else
#include <zlib.h>
#endif

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/internal.h"
#include "platform/state_io.h"

namespace pc {

namespace {

constexpr std::array<std::uint8_t, 8> magic = {'Z', '2', '0', 'S', 'T', 'A', 'T', 'E'};
constexpr std::uint16_t format_version = 1;
constexpr std::size_t header_bytes = 48;
// The fields fill 8 + 2 + 2 + 4 + 8 + 4 + 4 + 8 + 4 = 44 bytes, and the checksum takes bytes 44 to
// 47.
constexpr std::size_t checked_header_bytes = 44;  // all but the checksum itself
// Larger than the largest machine (16 MB of extended memory and the rest).
constexpr std::uint64_t max_payload_bytes = 80u << 20;
constexpr std::uint32_t max_store_blocks = 32;
constexpr std::size_t max_file_bytes = header_bytes + (96u << 20);

// Continues the CRC c over b, so crc(crc(0, x), y) equals the CRC of x followed by y. The header
// and the payload can thus be summed without joining them.
std::uint32_t crc(std::uint32_t c, std::span<const std::uint8_t> b) {
  while (!b.empty()) {
    // zlib counts in uInt, which may be narrower than size_t, so a long span goes in pieces of at
    // most 1 GiB.
    const auto n = static_cast<uInt>(std::min<std::size_t>(b.size(), 1u << 30));
    c = static_cast<std::uint32_t>(crc32(c, b.data(), n));
    b = b.subspan(n);
  }
  return c;
}

// The last fingerprint and the number of opened names it was made for; 0 means there is none.
std::uint32_t cached_fingerprint = 0;
std::size_t cached_names = 0;

// Returns false in every case, so a caller can give the reason and fail in one statement; why may
// be null.
bool refuse(std::string* why, const std::string& text) {
  if (why) *why = text;
  return false;
}

// The header's fields after the magic, the version and the header's size.
struct Header {
  std::uint32_t fingerprint = 0;
  std::uint64_t ticks = 0;
  std::uint32_t body_bytes = 0, blocks = 0;
  std::uint64_t payload_bytes = 0;
  std::uint32_t packed = 0, checksum = 0;
};

// The fields after the header's size up to the checksum, in either direction.
template <class IO, class H>
void header_fields(IO& io, H& f) {
  // One template serves the writer and the reader, so both keep the same order and widths. This
  // order is the file format: changing it calls for a new format_version.
  io.u32(f.fingerprint);
  io.u64(f.ticks);
  io.u32(f.body_bytes);
  io.u32(f.blocks);
  io.u64(f.payload_bytes);
  io.u32(f.packed);
}

// The 48 bytes of the header, its checksum over them and the payload.
std::vector<std::uint8_t> header_of(const Header& f, std::span<const std::uint8_t> payload) {
  std::vector<std::uint8_t> head;
  StateWriter h(head);
  h.bytes(magic);
  h.u16(format_version);
  h.u16(static_cast<std::uint16_t>(header_bytes));
  header_fields(h, f);
  // The inner CRC is taken while head holds just its first 44 bytes. The payload is summed
  // unpacked, so the compression level affects the checksum only through the packed size in the
  // header.
  h.u32(crc(crc(0, head), payload));
  static_assert(checked_header_bytes + 4 == header_bytes);
  return head;
}

// The header of `bytes`, its sizes checked against the file's length.
bool read_header(std::span<const std::uint8_t> bytes, Header& f, std::string* why) {
  if (bytes.empty()) return refuse(why, "the file is empty");
  // This comes before the length check, so a short foreign file is called foreign and not
  // truncated.
  if (bytes.size() < magic.size() || !std::equal(magic.begin(), magic.end(), bytes.begin()))
    return refuse(why, "not a z20 state (no state's mark at its start)");
  if (bytes.size() < header_bytes) return refuse(why, "truncated: the header is cut short");
  StateReader h(bytes.subspan(magic.size(), header_bytes - magic.size()), true);
  std::uint16_t version = 0, header = 0;
  h.u16(version);
  h.u16(header);
  header_fields(h, f);
  h.u32(f.checksum);
  // The version is judged before the sizes, so a state of another format is reported as that and
  // not as damaged.
  if (version != format_version)
    return refuse(why, "made by another version of z20 (state format " + std::to_string(version) + ", this z20 reads " +
                           std::to_string(format_version) + ")");
  if (header != header_bytes) return refuse(why, "its header has the wrong size");
  // The packed size must match exactly. In a file of 1048 bytes it must be 1000: 1100 means the
  // file is cut short, 900 that something follows the end.
  if (f.packed != bytes.size() - header_bytes)
    return refuse(why, f.packed > bytes.size() - header_bytes ? "truncated: the compressed body is cut short"
                                                              : "it has bytes after its end");
  // These limits hold before decode_state allocates payload_bytes, and body_bytes within the
  // payload keeps decode_payload's subspan in range.
  if (f.payload_bytes > max_payload_bytes || f.body_bytes > f.payload_bytes || f.blocks > max_store_blocks)
    return refuse(why, "its sizes are out of range");
  return true;
}

// The rest of decoding, once the payload is unpacked to the header's size:
// the checksum, the store's blocks, nothing after them.
bool decode_payload(const Header& f, std::span<const std::uint8_t> bytes, std::vector<std::uint8_t> payload,
                    State& state, std::string* why) {
  if (crc(crc(0, bytes.first(checked_header_bytes)), payload) != f.checksum)
    return refuse(why, "corrupted: the checksum does not match");
  // The payload is the body, then each block as a 32-bit length and its bytes. The body is only
  // carried along here; its fields are not looked at.
  StateReader p(std::span<const std::uint8_t>(payload).subspan(f.body_bytes), true);
  std::vector<std::shared_ptr<const StoreCopy>> store;
  for (std::uint32_t i = 0; i < f.blocks; ++i) {
    const std::uint32_t n = p.peek_u32();
    const auto b = p.take_bytes(n);
    if (!p.ok()) return refuse(why, "corrupted: its extended memory is cut short");
    auto c = StoreCopy::copy_of(b);
    if (!c) return refuse(why, "its extended memory does not fit in this machine's memory");
    // The file holds no generation, so the block gets a new one. read_blocks takes a machine block
    // with the same handle, size and generation as already holding these contents, so a reused
    // number could keep old memory.
    c->generation = detail::new_generation();
    store.push_back(std::move(c));
  }
  if (p.left() != 0) return refuse(why, "corrupted: bytes after its extended memory");
  // Cuts the blocks off and leaves the body in the same buffer. The state is first touched below,
  // after the last check, so a refused file leaves the caller's state as it was.
  payload.resize(f.body_bytes);
  state.ticks = f.ticks;
  state.fingerprint = f.fingerprint;
  state.body = std::move(payload);
  state.store = std::move(store);
  return true;
}

}  // namespace

std::vector<std::uint8_t> encode_state(const State& state, int level) {
  std::vector<std::uint8_t> payload;
  payload.reserve(state.body.size() + 16);
  payload.insert(payload.end(), state.body.begin(), state.body.end());
  StateWriter p(payload);
  for (const auto& c : state.store) {
    p.u32(static_cast<std::uint32_t>(c->size));
    p.bytes(c->bytes());
  }
  // The worst-case size, so the output is allocated once behind room for the header. compress2
  // replaces it with the true size, and the vector is then trimmed.
  uLongf packed_bytes = compressBound(static_cast<uLong>(payload.size()));
  std::vector<std::uint8_t> out(header_bytes + packed_bytes);
  // An empty result means failure; it can't be mistaken for a state, which has at least its 48
  // header bytes.
  if (compress2(out.data() + header_bytes, &packed_bytes, payload.data(), static_cast<uLong>(payload.size()), level) !=
      Z_OK)
    return {};
  out.resize(header_bytes + packed_bytes);
  const Header h{state.fingerprint, state.ticks, static_cast<std::uint32_t>(state.body.size()),
                 static_cast<std::uint32_t>(state.store.size()), payload.size(),
                 static_cast<std::uint32_t>(packed_bytes), 0};
  // The header comes last because it records the packed size, known only after compression.
  const std::vector<std::uint8_t> head = header_of(h, payload);
  std::copy(head.begin(), head.end(), out.begin());
  return out;
}

bool decode_state(std::span<const std::uint8_t> bytes, State& state, std::string* why) {
  Header f;
  if (!read_header(bytes, f, why)) return false;
  std::vector<std::uint8_t> payload(static_cast<std::size_t>(f.payload_bytes));
  uLongf got = static_cast<uLongf>(payload.size());
  const int z = uncompress(payload.data(), &got, bytes.data() + header_bytes, f.packed);
  // A stream that unpacks to less than the header promises is refused too, or the tail of the
  // payload would be zeros that were never in the state.
  if (z != Z_OK || got != payload.size()) return refuse(why, "corrupted: its compressed body does not unpack");
  return decode_payload(f, bytes, std::move(payload), state, why);
}

// For a caller that has already unpacked the payload. The whole file is still needed, since its
// length is checked against the header and its first 44 bytes enter the checksum.
bool decode_state_unpacked(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> payload, State& state,
                           std::string* why) {
  Header f;
  if (!read_header(bytes, f, why)) return false;
  if (payload.size() != f.payload_bytes) return refuse(why, "corrupted: its compressed body does not unpack");
  return decode_payload(f, bytes, std::vector<std::uint8_t>(payload.begin(), payload.end()), state, why);
}

std::vector<std::uint8_t> repack_state(std::span<const std::uint8_t> stored, std::span<const std::uint8_t> packed) {
  Header f;
  // Equal sizes are the sign of a payload lying uncompressed behind the header, which is what the
  // next line reads it as.
  if (!read_header(stored, f, nullptr) || f.packed != f.payload_bytes || packed.size() > 0xFFFFFFFFu) return {};
  const auto payload = stored.subspan(header_bytes);
  // The packed size is under the checksum, so header_of must make the header anew. The new bytes
  // are not unpacked here: they must be a zlib stream of this same payload, or decode_state will
  // refuse the result.
  f.packed = static_cast<std::uint32_t>(packed.size());
  std::vector<std::uint8_t> out = header_of(f, payload);
  out.insert(out.end(), packed.begin(), packed.end());
  return out;
}

bool write_state_file(const std::string& path, const State& state, std::string* why) {
  // Encoding comes before the file is opened, so a failed compression leaves an existing file
  // untouched.
  const std::vector<std::uint8_t> bytes = encode_state(state);
  if (bytes.empty()) return refuse(why, "cannot compress the state");
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return refuse(why, std::string("cannot create the state: ") + std::strerror(errno));
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose may overwrite errno, so the reason for a short write is kept first. The file is closed
  // either way, and a failed close counts as a failed write.
  const int saved_errno = errno;
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed)
    return refuse(why, std::string("cannot write the state: ") + std::strerror(written ? errno : saved_errno));
  return true;
}

bool read_state_file(const std::string& path, State& state, std::string* why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return refuse(why, std::string("cannot read the state: ") + std::strerror(errno));
  std::vector<std::uint8_t> bytes;
  char chunk[65536];
  // The last read usually comes up short and fails, yet gcount still tells what arrived: 70000
  // bytes come as 65536, then 4464, then nothing.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    bytes.insert(bytes.end(), chunk, chunk + in.gcount());
    // Checked after each chunk, so a huge file is given up at most one chunk past the limit.
    if (bytes.size() > max_file_bytes) return refuse(why, "not a z20 state (far too large)");
  }
  if (in.bad()) return refuse(why, std::string("cannot read the state: ") + std::strerror(errno));
  return decode_state(bytes, state, why);
}

std::uint32_t files_fingerprint() {
  const auto& names = detail::m.opened;
  if (names.empty()) return 0;
  // The files are read again only when the number of opened names has changed or no fingerprint is
  // known.
  if (cached_names == names.size() && cached_fingerprint != 0) return cached_fingerprint;
  cached_fingerprint = files_fingerprint_here();
  cached_names = names.size();
  return cached_fingerprint;
}

std::uint32_t files_fingerprint_here() {
  const auto& names = detail::m.opened;
  if (names.empty()) return 0;
  std::uint32_t c = 0;
  bool found = false;
  std::vector<std::uint8_t> content(65536);
  for (const std::string& name : names) {
    // The name's closing zero is summed too, so it marks where the name ends and the contents
    // begin.
    c = crc(c, std::span(reinterpret_cast<const std::uint8_t*>(name.data()), name.size() + 1));
    std::FILE* f = pc::fopen(name.c_str(), "rb");
    // A file that can't be opened still counts by its name.
    if (!f) continue;
    found = true;
    std::size_t n = 0;
    while ((n = std::fread(content.data(), 1, content.size(), f)) > 0) c = crc(c, std::span(content.data(), n));
    std::fclose(f);
  }
  if (!found) return 0;
  // 0 is kept for "no fingerprint", so a CRC that happens to be 0 becomes 1.
  return c ? c : 1;
}

std::shared_ptr<StoreCopy> StoreCopy::copy_of(std::span<const std::uint8_t> b) {
  auto c = std::make_shared<StoreCopy>();
  // At least one byte is asked for, so an empty block also has a pointer and null can only mean
  // that the allocation failed. The caller sets the generation.
  std::shared_ptr<std::uint8_t> mine = detail::allocate_store(std::max<std::size_t>(b.size(), 1));
  if (!mine) return nullptr;
  if (!b.empty()) std::memcpy(mine.get(), b.data(), b.size());
  c->data = std::move(mine);
  c->size = b.size();
  return c;
}

namespace detail {
// Puts a known fingerprint in the cache, so files_fingerprint returns it without reading the files
// until the number of names changes. Call it once m.opened is filled, since that count is taken
// here.
void adopt_fingerprint(std::uint32_t fingerprint) {
  cached_fingerprint = fingerprint;
  cached_names = m.opened.size();
}
}  // namespace detail

}  // namespace pc
