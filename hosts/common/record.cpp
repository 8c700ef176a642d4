/*
 * Ties key records to the z20 and game files they came from, and sorts key bytes by owner. The
 * origin line is written into a formatted record, read back, and compared with the origin here to
 * decide on a replay. The byte helpers work on raw scan codes, where E0h belongs to the code after
 * it and bit 7 marks a release.
 */
#include "hosts/common/record.h"

#include <array>
#include <cstdio>

#include "platform/host.h"

#ifdef __EMSCRIPTEN__
#include "platform/web/zlib.h"
#else
#include <zlib.h>
#endif

namespace hosts {

namespace {

constexpr std::string_view made_by = "# made by z20 ";
constexpr std::string_view with_files = " with the game files ";
constexpr std::size_t version_max = 32;

// Built once. The order feeds the fingerprint, so reordering or renaming an entry makes every
// earlier record look like one from other files.
const std::vector<std::string>& set_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n{"back.pcx"};
    for (const char* stem : {"0", "1", "2", "3", "4", "5", "6", "7", "41", "42", "00", "01"})
      for (const char side : {'a', 'b'}) n.push_back(side + std::string(stem) + ".act");
    return n;
  }();
  return names;
}

std::string hex8(std::uint32_t v) {
  char s[9];
  std::snprintf(s, sizeof s, "%08x", static_cast<unsigned>(v));
  return s;
}

// Accepts just what hex8 writes, eight lower-case digits; capitals make the origin line a broken
// one.
std::optional<std::uint32_t> parse_hex8(std::string_view s) {
  if (s.size() != 8) return std::nullopt;
  std::uint32_t v = 0;
  for (const char c : s) {
    const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (d < 0) return std::nullopt;
    v = v * 16 + static_cast<std::uint32_t>(d);
  }
  return v;
}

}  // namespace

std::string version() { return Z20_VERSION; }

std::uint32_t set_fingerprint() {
  uLong c = crc32(0, nullptr, 0);
  bool found = false;
  std::vector<std::uint8_t> chunk(65536);
  for (const std::string& name : set_names()) {
    // The + 1 takes in the terminating zero, which parts the name from the contents after it. It
    // runs before the open, so a missing file still counts by name.
    c = crc32(c, reinterpret_cast<const Bytef*>(name.c_str()), static_cast<uInt>(name.size() + 1));
    std::FILE* f = pc::fopen(name.c_str(), "rb");
    if (!f) continue;
    found = true;
    std::size_t n = 0;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), f)) > 0) c = crc32(c, chunk.data(), static_cast<uInt>(n));
    std::fclose(f);
  }
  if (!found) return 0;
  // 0 is kept for "no files", so a checksum that happens to be 0 becomes 1.
  return c ? static_cast<std::uint32_t>(c) : 1;
}

Origin origin_here() { return {version(), set_fingerprint()}; }

std::string format_record(std::span<const KeyEvent> events, const Origin& made) {
  std::string out = format_keys(events);
  // format_keys starts with its heading even for no events, so there is a first newline and the
  // origin goes in as line two.
  const std::size_t first = out.find('\n') + 1;
  out.insert(first, std::string(made_by) + made.version + std::string(with_files) + hex8(made.files) + "\n");
  return out;
}

std::optional<Origin> origin_of(std::string_view record) {
  std::size_t at = 0;
  while (at < record.size()) {
    std::size_t end = record.find('\n', at);
    if (end == std::string_view::npos) end = record.size();
    std::string_view line = record.substr(at, end - at);
    at = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    // The first line with this beginning decides: if the rest of it is broken, the search ends
    // without trying later lines.
    if (!line.starts_with(made_by)) continue;
    line.remove_prefix(made_by.size());
    const std::size_t with = line.find(with_files);
    if (with == std::string_view::npos || with == 0 || with > version_max) return std::nullopt;
    const auto files = parse_hex8(line.substr(with + with_files.size()));
    if (!files) return std::nullopt;
    return Origin{std::string(line.substr(0, with)), *files};
  }
  return std::nullopt;
}

std::string origin_refusal(const std::optional<Origin>& made, const Origin& here) {
  if (!made)
    return "it names no z20 version or game files (a record of an older z20); --keys FILE plays such a record";
  // Version goes before files, so when both differ the version is the reason given.
  if (made->version != here.version)
    return "it was made by z20 " + made->version + "; this is z20 " + here.version + ", which does not play it";
  if (made->files != here.files)
    return "it was made with other game files (fingerprint " + hex8(made->files) + ", here " + hex8(here.files) +
           "); it plays only on its own set";
  return {};
}

// Replays the bytes into a table of what is down, the last byte for a key winning. After 39 e0 48
// the result is b9 e0 c8. The prefix carries over from one line to the next, so a pair split
// between lines still counts as one key.
std::vector<std::uint8_t> releases_of_held(std::span<const KeyLine> lines) {
  std::array<std::array<bool, 128>, 2> down{};  // plain codes, E0h codes
  bool prefix = false;
  for (const KeyLine& line : lines)
    for (const std::uint8_t b : line.bytes) {
      if (b == 0xE0) {
        prefix = true;
        continue;
      }
      down[prefix ? 1 : 0][b & 0x7F] = b < 0x80;
      prefix = false;
    }
  std::vector<std::uint8_t> out;
  for (std::size_t e = 0; e < 2; ++e)
    for (std::size_t code = 1; code < 128; ++code) {
      if (!down[e][code]) continue;
      if (e) out.push_back(0xE0);
      out.push_back(static_cast<std::uint8_t>(code | 0x80));
    }
  return out;
}

KeyOwner owner_of(std::uint8_t code) {
  // The mask drops the release bit, so a key's press and release have the same owner.
  switch (code & 0x7F) {
    case 0x13: case 0x21: case 0x12: case 0x20: case 0x2E: case 0x1F: case 0x2D: case 0x2F: case 0x02: case 0x03:
      return KeyOwner::a;
    case 0x47: case 0x4B: case 0x48: case 0x4C: case 0x50: case 0x4D: case 0x4F: case 0x51:
      return KeyOwner::b;
    default:
      return KeyOwner::other;
  }
}

std::vector<std::uint8_t> bytes_of(std::span<const std::uint8_t> bytes, Owners keep) {
  std::vector<std::uint8_t> out;
  bool prefix = false;
  for (const std::uint8_t b : bytes) {
    if (b == 0xE0) {
      prefix = true;
      continue;
    }
    const KeyOwner who = owner_of(b);
    // The prefix plays no part in ownership: 48 and e0 48 are both B's. Keeping only b, the bytes
    // e0 48 39 give e0 48.
    if (who == KeyOwner::a ? keep.a : who == KeyOwner::b ? keep.b : keep.other) {
      if (prefix) out.push_back(0xE0);
      out.push_back(b);
    }
    prefix = false;
  }
  // A prefix at the very end has no key to follow, so it goes with the bytes of no fighter.
  if (prefix && keep.other) out.push_back(0xE0);
  return out;
}

}  // namespace hosts
