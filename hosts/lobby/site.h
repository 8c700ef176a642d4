// The files of --site: a request's path made a file inside the folder, or
// nothing; and each file's content type.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace lobby {

// The file a request's target names under `root` (a folder's index.html),
// when it is a regular file inside `root`; the query is ignored.
std::optional<std::filesystem::path> site_file(const std::filesystem::path& root, std::string_view target);

const char* content_type(const std::filesystem::path& file);

}  // namespace lobby
