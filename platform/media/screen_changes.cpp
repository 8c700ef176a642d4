/*
 * Compares the machine's screen with what a host showed last, at three levels of detail.
 * screen_change says whether anything differs and whether a pixel update is enough; frame_changes
 * or changed_bounds then finds where. remember_screen comes last, since it overwrites the old
 * state that the others compare against.
 */
#include "platform/media/screen_changes.h"

#include <algorithm>
#include <cstring>

namespace pc::media {

ScreenChange screen_change(const ShownScreen& shown, const Video& video, std::span<const std::uint8_t, 64000> frame) {
  if (!shown.any || video.mode != shown.mode) return ScreenChange::whole;
  if (video.mode == 0x13) {
    // A new colour can alter pixels whose index stayed the same, which a comparison of frames
    // would miss.
    if (video.dac != shown.dac) return ScreenChange::whole;
    return std::memcmp(frame.data(), shown.frame.data(), shown.frame.size()) != 0 ? ScreenChange::pixels
                                                                                  : ScreenChange::none;
  }
  const bool same = video.cursor_x == shown.cursor_x && video.cursor_y == shown.cursor_y &&
                    std::memcmp(video.text.data(), shown.text.data(), sizeof shown.text) == 0;
  return same ? ScreenChange::none : ScreenChange::whole;
}

void remember_screen(ShownScreen& shown, const Video& video, std::span<const std::uint8_t, 64000> frame) {
  shown.any = true;
  shown.mode = video.mode;
  // Only this mode's fields are renewed. The others may be old, but screen_change answers whole on
  // a change of mode before it reads them.
  if (video.mode == 0x13) {
    shown.dac = video.dac;
    std::memcpy(shown.frame.data(), frame.data(), shown.frame.size());
  } else {
    shown.text = video.text;
    shown.cursor_x = video.cursor_x;
    shown.cursor_y = video.cursor_y;
  }
}

// Works down the tile rows, turning each run of dirty tiles into a rectangle or growing one from
// the row above. Tiles 2 and 3 dirty in the first two rows give {32, 0, 32, 8}, which grows to
// {32, 0, 32, 16}. If the second row has only tile 3 dirty, it gets its own {48, 8, 16, 8}.
void frame_changes(std::span<const std::uint8_t, 64000> shown, std::span<const std::uint8_t, 64000> now,
                   std::vector<Rect>& out) {
  constexpr int columns = screen_width / change_tile_width;
  constexpr int rows = screen_height / change_tile_height;
  static_assert(columns * change_tile_width == screen_width && rows * change_tile_height == screen_height);
  out.clear();
  std::size_t open_from = 0;  // the rectangles that reach the tile row above begin here
  for (int tr = 0; tr < rows; ++tr) {
    std::array<bool, columns> dirty{};
    bool any = false;
    for (int line = 0; line < change_tile_height; ++line) {
      const std::size_t row = static_cast<std::size_t>(tr * change_tile_height + line) * screen_width;
      if (std::memcmp(&shown[row], &now[row], screen_width) == 0) continue;
      for (int c = 0; c < columns; ++c) {
        const std::size_t at = row + static_cast<std::size_t>(c * change_tile_width);
        if (!dirty[c] && std::memcmp(&shown[at], &now[at], change_tile_width) != 0) dirty[c] = any = true;
      }
    }
    // Rectangles added during this row lie past this index, so the search below sees only older
    // ones.
    const std::size_t above_end = out.size();
    const int y = tr * change_tile_height;
    for (int c = 0; any && c < columns;) {
      if (!dirty[c]) {
        ++c;
        continue;
      }
      const int from = c;
      while (c < columns && dirty[c]) ++c;
      const Rect run{from * change_tile_width, y, (c - from) * change_tile_width, change_tile_height};
      // The same columns in the tile row above: one rectangle grows down.
      bool joined = false;
      for (std::size_t i = open_from; i < above_end && !joined; ++i) {
        Rect& r = out[i];
        // Position and width must both match, or the grown rectangle would cover the wrong
        // columns.
        if (r.x == run.x && r.w == run.w && r.y + r.h == y) {
          r.h += change_tile_height;
          joined = true;
        }
      }
      if (!joined) out.push_back(run);
    }
    // What neither grew nor began in this row is finished: keep the
    // still-open ones together at the end.
    std::stable_partition(out.begin() + static_cast<std::ptrdiff_t>(open_from), out.end(),
                          [y](const Rect& r) { return r.y + r.h <= y; });
    while (open_from < out.size() && out[open_from].y + out[open_from].h <= y) ++open_from;
  }
}

// Differences at (10, 5) and (40, 7) give x 10 to 40 and y 5 to 7, so {10, 5, 31, 3}.
Rect changed_bounds(std::span<const std::uint8_t, 64000> shown, std::span<const std::uint8_t, 64000> now) {
  int x1 = screen_width, y1 = screen_height, x2 = -1, y2 = -1;
  for (int y = 0; y < screen_height; ++y) {
    const std::uint8_t* row = now.data() + y * screen_width;
    const std::uint8_t* last = shown.data() + y * screen_width;
    // Rows that pass this test hold a difference, which is what stops the two unbounded scans
    // below.
    if (std::memcmp(row, last, screen_width) == 0) continue;
    int a = 0, b = screen_width - 1;
    while (row[a] == last[a]) ++a;
    while (row[b] == last[b]) --b;
    x1 = std::min(x1, a);
    x2 = std::max(x2, b);
    y1 = std::min(y1, y);
    y2 = y;
  }
  if (x2 < 0) return {};
  return {x1, y1, x2 - x1 + 1, y2 - y1 + 1};
}

}  // namespace pc::media
