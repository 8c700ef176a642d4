// The one error type of the tools, and reading and writing whole files.
//
// Every failure is a ToolError whose text already names the file it concerns
// ("a1.act: ..."; "a1.json:12: ..." for the text form), ready to print.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace z20::tools {

using Bytes = std::vector<std::uint8_t>;

struct ToolError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The whole file; a ToolError naming the file when it cannot be read.
Bytes read_file(const std::filesystem::path& path);
// Writes (replaces) the file; a ToolError naming it when that fails.
void write_file(const std::filesystem::path& path, const Bytes& bytes);

}  // namespace z20::tools
