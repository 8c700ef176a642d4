/*
 * Packs a key record into URL-safe text and unpacks it again. Writing deflates the record and then
 * encodes it; opening finds the data in the pasted text, checks its characters, decodes, inflates
 * and only then judges the last character's spare bits. Each failure on the opening side becomes
 * one line of text through a common prefix, with an empty record beside it.
 */
#include "hosts/common/link.h"

#include <algorithm>

#ifndef __EMSCRIPTEN__
#include <zlib.h>
#endif

namespace hosts {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// The inverse of the alphabet table: the two must change together, or links stop opening.
int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

// The whole bytes of base64url text into `out`; false for a character
// outside base64url, or when the bits left after the last whole byte are
// not zero (as no writer of base64url leaves them).
bool whole_bytes(std::string_view text, std::vector<std::uint8_t>& out) {
  out.clear();
  out.reserve(text.size() * 3 / 4);
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    const int s = sextet(c);
    if (s < 0) return false;
    bits = (bits << 6) | static_cast<std::uint32_t>(s);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<std::uint8_t>(bits >> count));
      bits &= (1u << count) - 1;
    }
  }
  return bits == 0;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

OpenedLink refused(const std::string& why) { return {{}, "the replay link " + why}; }

#ifndef __EMSCRIPTEN__
// The record the deflated bytes hold, or why they hold none.
OpenedLink inflated(const std::vector<std::uint8_t>& packed) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return refused("cannot be unpacked here (zlib would not start)");
  // Frees zlib's state on every return below, the refusals included.
  struct End {
    z_stream& z;
    ~End() { inflateEnd(&z); }
  } end{z};
  OpenedLink out;
  // zlib's next_in is not const by default, though inflate only reads through it.
  z.next_in = const_cast<Bytef*>(packed.data());
  z.avail_in = static_cast<uInt>(packed.size());
  char chunk[16384];
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    rc = inflate(&z, Z_NO_FLUSH);
    out.record.append(chunk, sizeof chunk - z.avail_out);
    // Tested after each chunk, so a small link that unpacks to something huge is stopped at most
    // 16384 bytes over the limit.
    if (out.record.size() > link_record_max)
      return refused("holds more than " + std::to_string(link_record_max >> 20) + " MB: no match's record");
    // With the input used up and no end of stream seen, inflate can make no progress and returns
    // Z_BUF_ERROR. A chunk that was merely filled returns Z_OK and goes round again.
    if (rc == Z_BUF_ERROR && z.avail_in == 0) return refused("is cut short: its data end before the record does");
  }
  if (rc != Z_STREAM_END)
    return refused(std::string("was altered: its data do not unpack (") + (z.msg ? z.msg : "zlib error") + ")");
  // inflate stops at the stream's end and leaves whatever follows uncounted in avail_in.
  if (z.avail_in != 0) return refused("was altered: it goes on after the record's end");
  return out;
}
#endif

}  // namespace

std::string base64url(std::span<const std::uint8_t> bytes) {
  std::string out;
  // The exact unpadded length, rounded up: 1, 2 and 3 bytes take 2, 3 and 4 characters.
  out.reserve((bytes.size() * 4 + 2) / 3);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t v = std::uint32_t{bytes[i]} << 16;
    if (n > 1) v |= std::uint32_t{bytes[i + 1]} << 8;
    if (n > 2) v |= bytes[i + 2];
    // n bytes need n + 1 characters. The single byte 65 becomes 65 << 16, whose top two sextets
    // are 16 and 16: "QQ".
    for (std::size_t k = 0; k <= n; ++k) out += alphabet[(v >> (18 - 6 * k)) & 63];
  }
  return out;
}

bool from_base64url(std::string_view text, std::vector<std::uint8_t>& out) {
  // A remainder of 1 would leave a lone character, whose 6 bits cannot fill a byte.
  return text.size() % 4 != 1 && whole_bytes(text, out);
}

std::string link_data(std::string_view record) {
#ifdef __EMSCRIPTEN__
  (void)record;
  return {};
#else
  // Goes in as the room available and comes back as the bytes used, hence the resize before
  // encoding.
  uLongf size = compressBound(static_cast<uLong>(record.size()));
  std::vector<std::uint8_t> packed(size);
  if (compress2(packed.data(), &size, reinterpret_cast<const Bytef*>(record.data()), static_cast<uLong>(record.size()),
                Z_BEST_COMPRESSION) != Z_OK)
    return {};
  packed.resize(size);
  return base64url(packed);
#endif
}

OpenedLink open_link(std::string_view link) {
  std::string_view data = trimmed(link);
  if (const std::size_t at = data.find(replay_key); at != std::string_view::npos) {
    data = data.substr(at + replay_key.size());
  } else if (data.find('#') != std::string_view::npos || data.find("://") != std::string_view::npos) {
    return refused("has no " + std::string(replay_key) + "DATA in it");
  }
  // Takes off the padding that other base64url writers may add, two characters at most.
  for (int pad = 0; pad < 2 && data.ends_with('='); ++pad) data.remove_suffix(1);
  if (data.empty()) return refused("holds no replay: nothing after " + std::string(replay_key));
  // Done ahead of decoding so that the refusal can name the position, counted from 1 within the
  // data.
  for (std::size_t i = 0; i < data.size(); ++i)
    if (sextet(data[i]) < 0)
      return refused("was altered: character " + std::to_string(i + 1) + " of its data is not base64url");
  // A link cut short anywhere unpacks to a record that ends too soon; the
  // spare bits of its last character are judged only after that.
  std::vector<std::uint8_t> packed;
  const bool clean_end = whole_bytes(data, packed);
#ifdef __EMSCRIPTEN__
  (void)clean_end;
  return refused("cannot be unpacked by this build, which has no zlib");
#else
  OpenedLink out = inflated(packed);
  if (out.error.empty() && (!clean_end || data.size() % 4 == 1))
    return refused("was altered: its last character has bits that no base64url ends with");
  return out;
#endif
}

}  // namespace hosts
