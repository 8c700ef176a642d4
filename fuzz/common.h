// What the fuzz targets share: writing the input where the game looks for
// it, catching the console's text, and stating expectations.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

#include "fuzz/targets.h"
#include "platform/machine.h"

namespace z20fuzz {

inline void expect(bool ok, const std::string& what) {
  if (!ok) throw Broken(what);
}

inline void write_file(const char* name, Input data) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  expect(static_cast<bool>(out), std::string("cannot write ") + name);
}

// Collects what the machine's console sends to the terminal while it lives.
class Terminal {
 public:
  Terminal() {
    pc::set_terminal([this](const std::string& t, bool) { text_ += t; });
  }
  ~Terminal() { pc::set_terminal(nullptr); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace z20fuzz
