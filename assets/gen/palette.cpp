/*
 * Reads the palette source line by line into 256 colours and a table of named ramps. Both kinds of
 * line claim their indices in one shared table, so no entry can be set twice, and a named single
 * colour is stored as a ramp of one entry. Entries that no line sets stay black.
 */
#include "assets/gen/palette.h"

#include <charconv>
#include <vector>

#include "assets/gen/text.h"

namespace z20::assetgen {

namespace {

Rgb parse_rgb(const Line& line, std::size_t i) {
  const std::string& w = line.word(i);
  unsigned v = 0;
  const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v, 16);
  // from_chars stops at the first character that is no hex digit, so the end must be checked too:
  // "0x1234" has six characters but stops at the x. "FF8040" gives 255, 128, 64.
  if (w.size() != 6 || ec != std::errc{} || end != w.data() + w.size())
    line.fail("'" + w + "' is not a colour RRGGBB");
  return Rgb{static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

std::uint8_t mix(std::uint8_t a, std::uint8_t b, int num, int den) {
  // Adding den / 2 rounds to the nearest value: a third of the way from 0 to 200 is (200 + 1) / 3
  // = 67.
  return static_cast<std::uint8_t>((a * (den - num) + b * num + den / 2) / den);
}

void check_range(const Line& line, int first, int count, std::array<bool, 256>& used) {
  // Must precede the loop, which indexes the table unchecked.
  if (first < 0 || count < 1 || first + count > 256) line.fail("palette entries out of 0..255");
  for (int i = first; i < first + count; ++i) {
    if (used[static_cast<std::size_t>(i)]) line.fail("palette entry " + std::to_string(i) + " is set twice");
    used[static_cast<std::size_t>(i)] = true;
  }
}

}  // namespace

const Ramp& Palette::ramp(const std::string& name) const {
  const auto it = ramps.find(name);
  if (it == ramps.end()) throw SourceError("palette.txt: no ramp or colour named '" + name + "'");
  return it->second;
}

Palette read_palette(const std::filesystem::path& path) {
  Palette pal;
  std::array<bool, 256> used{};
  for (const Line& line : read_lines(path)) {
    if (line.key() == "ramp") {
      const std::string& name = line.word(1);
      const int first = line.integer(2), count = line.integer(3);
      check_range(line, first, count, used);
      std::vector<Rgb> stops;
      for (std::size_t i = 4; i < line.size(); ++i) stops.push_back(parse_rgb(line, i));
      if (stops.size() < 2) line.fail("a ramp needs at least two colours");
      const int segments = static_cast<int>(stops.size()) - 1;
      for (int i = 0; i < count; ++i) {
        // Position along the stops in units of 1/((count-1)*segments).
        const int den = count > 1 ? count - 1 : 1;
        const int pos = i * segments;
        // With 3 stops over 5 entries, den is 4: entry 3 has pos 6, so s is 1 and num 2, halfway
        // between the last two stops. Entry 4 has pos 8, which would start a segment past the end;
        // held at s = 1, num becomes 4 and gives the last stop exactly.
        const int s = pos / den >= segments ? segments - 1 : pos / den;
        const int num = pos - s * den;
        const Rgb a = stops[static_cast<std::size_t>(s)], b = stops[static_cast<std::size_t>(s) + 1];
        pal.colors[static_cast<std::size_t>(first + i)] = Rgb{mix(a.r, b.r, num, den), mix(a.g, b.g, num, den),
                                                             mix(a.b, b.b, num, den)};
      }
      // Ramps and single colours share one set of names; emplace leaves an existing name alone and
      // reports it.
      if (!pal.ramps.emplace(name, Ramp{first, count}).second) line.fail("ramp '" + name + "' named twice");
    } else if (line.key() == "color") {
      if (line.size() != 3 && line.size() != 4) line.fail("'color' takes INDEX RRGGBB [NAME]");
      const int index = line.integer(1);
      check_range(line, index, 1, used);
      pal.colors[static_cast<std::size_t>(index)] = parse_rgb(line, 2);
      if (line.size() == 4 && !pal.ramps.emplace(line.word(3), Ramp{index, 1}).second)
        line.fail("colour '" + line.word(3) + "' named twice");
    } else {
      line.fail("unknown line '" + line.key() + "'");
    }
  }
  return pal;
}

}  // namespace z20::assetgen
