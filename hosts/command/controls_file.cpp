/*
 * Finds the controls file, reads it whole and has read_bindings parse the text. set_bindings comes
 * last, after every error return, so a file with a bad line changes no binding.
 */
#include "hosts/command/controls_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/media/bindings.h"

namespace z20cmd {

std::string default_controls_path() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // Only an absolute path counts here; a relative or empty one falls through to HOME.
  if (xdg && xdg[0] == '/') return (std::filesystem::path(xdg) / "z20" / "controls.conf").string();
  const char* home = std::getenv("HOME");
  if (home && home[0]) return (std::filesystem::path(home) / ".config" / "z20" / "controls.conf").string();
  return {};
}

std::string load_controls(const std::string& path, const std::string& shown, bool window) {
  std::string file = path, name = shown;
  if (file.empty()) {
    if (!window) return {};
    file = name = default_controls_path();
    std::error_code ec;
    // The default file may be missing without an error, unlike one given by `path`, which fails at
    // the open below.
    if (file.empty() || !std::filesystem::exists(file, ec)) return {};
  }
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  if (!in || !(text << in.rdbuf())) return name + ": cannot read the controls: " + std::strerror(errno);
  const pc::media::BindingsRead read = pc::media::read_bindings(text.str());
  if (!read.error.empty()) return name + ":" + std::to_string(read.line) + ": " + read.error;
  pc::media::set_bindings(read.bindings);
  return {};
}

}  // namespace z20cmd
