/*
 * Maps a request's target to a regular file in the site's folder, and a file to its content type.
 * site_file cuts off the query, decodes the path once, joins it to the root segment by segment and
 * then compares the canonical paths, so a `..` or a link out of the folder gives nothing. Failures
 * all return the same nullopt, without a reason. Nothing is cached, so a changed file is seen at
 * the next request.
 */
#include "hosts/lobby/site.h"

#include <algorithm>
#include <array>
#include <string>
#include <system_error>
#include <utility>

namespace lobby {

namespace {

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path percent-decoded; nothing for a bad escape, a NUL or a backslash.
std::optional<std::string> decode(std::string_view path) {
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    char c = path[i];
    if (c == '%') {
      // Two characters must follow: in "/a%4" the '%' is at 2 and the size is 4, so it fails,
      // while "/a%41" gives 4 * 16 + 1 = 65, an 'A'.
      if (i + 2 >= path.size()) return std::nullopt;
      const int hi = hex(path[i + 1]), lo = hex(path[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    // Tested after decoding, so %00 and %5C are refused too. A NUL would end the name early in the
    // system's file calls.
    if (c == '\0' || c == '\\') return std::nullopt;
    out += c;
  }
  return out;
}

}  // namespace

std::optional<std::filesystem::path> site_file(const std::filesystem::path& root, std::string_view target) {
  namespace fs = std::filesystem;
  const std::string_view path = target.substr(0, target.find_first_of("?#"));
  if (!path.starts_with('/')) return std::nullopt;
  const auto decoded = decode(path);
  if (!decoded) return std::nullopt;
  fs::path file = root;
  std::size_t start = 1;
  // "/a//b" gives "a", "" and "b", and the empty one is skipped. For "/" the only segment is
  // empty, so `file` stays the root and index.html is added below.
  while (start <= decoded->size()) {
    const std::size_t end = std::min(decoded->find('/', start), decoded->size());
    const std::string segment = decoded->substr(start, end - start);
    // The path is already decoded, so "%2e%2e" is caught here, and a "%2F" has split segments like
    // a plain slash.
    if (segment == "..") return std::nullopt;
    if (!segment.empty() && segment != ".") file /= segment;
    start = end + 1;
  }
  std::error_code ec;
  if (fs::is_directory(file, ec)) file /= "index.html";
  const fs::path real = fs::canonical(file, ec);
  if (ec || !fs::is_regular_file(real, ec)) return std::nullopt;
  // A link may not lead out of the folder.
  const fs::path top = fs::canonical(root, ec);
  if (ec) return std::nullopt;
  // Compares whole path components, not characters: with the root /srv/site, a file in
  // /srv/site-old differs at the second name and is refused, though the strings begin alike.
  const auto [a, b] = std::mismatch(top.begin(), top.end(), real.begin(), real.end());
  if (a != top.end()) return std::nullopt;
  return real;
}

const char* content_type(const std::filesystem::path& file) {
  static constexpr std::array<std::pair<const char*, const char*>, 13> types = {{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".wasm", "application/wasm"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".txt", "text/plain; charset=utf-8"},
      {".keys", "text/plain; charset=utf-8"},
      {".md", "text/plain; charset=utf-8"},
  }};
  // Only the last extension counts, and case matters: "A.HTML" is sent as
  // application/octet-stream.
  const std::string ext = file.extension().string();
  for (const auto& [e, type] : types)
    if (ext == e) return type;
  return "application/octet-stream";
}

}  // namespace lobby
