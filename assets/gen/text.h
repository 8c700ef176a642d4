// The readable sources: lines of words, '#' starting a comment. Every error
// names the file and the line.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace z20::assetgen {

struct Line {
  std::string file;
  int number = 0;
  std::vector<std::string> words;

  const std::string& key() const { return words.front(); }
  std::size_t size() const { return words.size(); }
  [[noreturn]] void fail(const std::string& what) const;
  // Word i as a number, failing with the line's place when it is not one.
  double num(std::size_t i) const;
  int integer(std::size_t i) const;
  const std::string& word(std::size_t i) const;
  void expect_size(std::size_t n) const;
};

// The non-empty lines of a file.
std::vector<Line> read_lines(const std::filesystem::path& path);

struct SourceError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace z20::assetgen
