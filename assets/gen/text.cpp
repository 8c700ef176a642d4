/*
 * Turns a text file into numbered lines of words, which callers then read by position with checks.
 * Word 0 is the key and the values start at 1. Every failed check ends in a SourceError thrown
 * through Line::fail.
 */
#include "assets/gen/text.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace z20::assetgen {

void Line::fail(const std::string& what) const {
  throw SourceError(file + ":" + std::to_string(number) + ": " + what);
}

const std::string& Line::word(std::size_t i) const {
  // With the key at index 0, a missing word i means that fewer than i values were given.
  if (i >= words.size()) fail("'" + key() + "' needs at least " + std::to_string(i) + " values");
  return words[i];
}

double Line::num(std::size_t i) const {
  const std::string& w = word(i);
  double v = 0;
  const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
  // Parsing must use up the whole word: "12px" stops early and fails, as does a number out of
  // range.
  if (ec != std::errc{} || end != w.data() + w.size()) fail("'" + w + "' is not a number");
  return v;
}

int Line::integer(std::size_t i) const {
  const std::string& w = word(i);
  int v = 0;
  const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
  if (ec != std::errc{} || end != w.data() + w.size()) fail("'" + w + "' is not a whole number");
  return v;
}

void Line::expect_size(std::size_t n) const {
  if (words.size() != n)
    fail("'" + key() + "' takes " + std::to_string(n - 1) + " values, not " + std::to_string(words.size() - 1));
}

std::vector<Line> read_lines(const std::filesystem::path& path) {
  std::ifstream in(path);
  if (!in) throw SourceError(path.string() + ": cannot be read");
  std::vector<Line> lines;
  std::string text;
  for (int number = 1; std::getline(in, text); ++number) {
    if (const auto hash = text.find('#'); hash != std::string::npos) text.erase(hash);
    std::istringstream words(text);
    Line line{path.filename().string(), number, {}};
    for (std::string w; words >> w;) line.words.push_back(w);
    // Blank and comment-only lines are dropped here, so key() finds a first word, but they still
    // count in the line number.
    if (!line.words.empty()) lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace z20::assetgen
