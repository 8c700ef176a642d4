// Whole-file reads and writes with errors that name the file.
#include <cerrno>
#include <cstring>
#include <fstream>

#include "tools/error.h"

namespace z20::tools {

// Moves whole files between disk and Bytes, in binary mode so that the bytes pass unchanged, and
// turns a failed open or write into a ToolError that starts with the path.
Bytes read_file(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) throw ToolError(path.string() + ": is a directory");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ToolError(path.string() + ": cannot be read: " + std::strerror(errno));
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw ToolError(path.string() + ": read failed");
  return bytes;
}

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw ToolError(path.string() + ": cannot be written: " + std::strerror(errno));
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing writes out what is still buffered, so a full disk may show in the stream state only
  // after this; the test has to follow it.
  out.close();
  if (!out) throw ToolError(path.string() + ": write failed");
}

}  // namespace z20::tools
