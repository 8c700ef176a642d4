// Files as DOS finds them: a name matches without regard to case, so a set
// copied from a DOS disk as "BACK.PCX" opens as "back.pcx"; a directory in a
// file's place does not open, nor, for reading, anything else that is not a
// plain file (a named pipe would wait for a writer for ever).
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <filesystem>

#include <algorithm>

#include "platform/internal.h"

namespace pc {

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The path that a DOS name designates, or an empty path when none exists.
// The name as written comes first; of several that differ only in case
// (which DOS could not hold side by side), the first in byte order, so that
// the choice does not depend on the order the directory lists them in.
std::filesystem::path find(const std::filesystem::path& name) {
  std::error_code ec;
  if (std::filesystem::exists(name, ec)) return name;
  const std::filesystem::path dir = name.has_parent_path() ? name.parent_path() : std::filesystem::path(".");
  const std::string wanted = lower(name.filename().string());
  std::filesystem::path found;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::filesystem::path& p = entry.path();
    if (lower(p.filename().string()) == wanted && (found.empty() || p.filename() < found.filename())) found = p;
  }
  return found;
}

}  // namespace

std::FILE* fopen(const char* name, const char* mode) {
  if (!name || !mode) return nullptr;
  const bool reading = mode[0] == 'r';
  std::filesystem::path path = find(name);
  if (path.empty()) {
    if (reading) {
      errno = ENOENT;
      return nullptr;
    }
    path = name;
  }
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    errno = EISDIR;
    return nullptr;
  }
  if (reading && !std::filesystem::is_regular_file(path, ec)) {
    errno = ENOENT;
    return nullptr;
  }
  std::FILE* f = std::fopen(path.c_str(), mode);
  if (f && reading && std::find(detail::m.opened.begin(), detail::m.opened.end(), name) == detail::m.opened.end())
    detail::m.opened.emplace_back(name);
  return f;
}

int fileno(std::FILE* stream) { return ::fileno(stream); }

std::int32_t filelength(int handle) {
  struct stat st {};
  if (fstat(handle, &st) != 0) return -1;
  if (st.st_size > INT32_MAX) return INT32_MAX;
  return static_cast<std::int32_t>(st.st_size);
}

}  // namespace pc
