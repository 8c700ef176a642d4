// The machine's screen in the window: the mode-13h frame through the DAC, or
// the 80x25 text screen in 8x16 cells, painted by nearest neighbour straight
// into the window's own surface (no GPU path, so that a machine without one
// pays for two small pictures a second, not for a software GL).
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/geometry.h"
#include "platform/machine.h"
#include "platform/media/picture.h"
#include "platform/media/screen_changes.h"

namespace pc::window {

using media::paint_text;
using media::text_colours;
using media::nearest_source;

using media::frame_changes;
using media::ScreenChange;

class Display {
 public:
  Display(SDL_Window* window, bool square_pixels);
  ~Display();
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  // Shows the machine's screen when it differs from what was shown last,
  // or in any case when `force`; with `overlay`, its shapes over the frame
  // (in mode 13h only).
  void present(bool force = false, const Overlay* overlay = nullptr);

  // The window changed size (or was uncovered): everything is painted anew.
  void invalidate() { stale_ = true; }

  // Where the picture stands in the window, and the size of its source.
  Rect picture() const { return rect_; }
  Size source() const { return source_; }

  // The window rectangles the last present painted and handed on.
  const std::vector<SDL_Rect>& painted() const { return painted_; }

 private:
  bool detect(const Video& video, const Overlay* overlay, bool force, bool& only_changes);
  SDL_Surface* target_for(SDL_Surface* surface);
  const std::uint8_t* source_picture(const Video& video, SDL_Surface* target, std::array<std::uint32_t, 256>& colours);
  void lay_out(Size window, Size source);
  void keep_shown(const Video& video, bool only_changes);
  void paint_parts(SDL_Surface* surface, SDL_Surface* target, const std::uint8_t* pixels,
                   const std::uint32_t* colours, const std::uint8_t* before);
  void paint(SDL_Surface* target, const std::uint8_t* pixels, const std::uint32_t* colours,
             const std::uint8_t* before, Rect area);
  void paint_line(const std::uint8_t* source_row, const std::uint32_t* colours, int x, int w);
  void changed_runs(const std::uint8_t* now, const std::uint8_t* before, int x, int w);
  void draw(SDL_Surface* target, const Overlay& overlay);

  SDL_Window* window_;
  bool square_;
  bool stale_ = true;

  // What was shown last.
  media::ShownScreen shown_;
  bool overlaid_ = false;  // shapes were drawn over it: these
  Overlay overlay_{};

  std::vector<std::uint8_t> canvas_;  // the text screen, 640x400
  Rect rect_{};
  Size source_{};
  Size surface_size_{};
  std::vector<int> columns_;          // source column of each painted column
  std::vector<int> rows_;             // source row of each painted row
  std::vector<int> first_column_;     // first painted column of each source column, and the end
  std::vector<int> first_row_;        // first painted row of each source row, and the end
  std::vector<Rect> changes_;         // the frame's changed rectangles, in source pixels
  std::vector<SDL_Rect> painted_;
  std::vector<std::uint32_t> line_;   // one painted row, before it goes to the window's rows
  struct Run {
    int from, to;  // painted columns, relative to the painted area
  };
  std::vector<Run> runs_;             // the parts of line_ written to the window
  SDL_Surface* scratch_ = nullptr;    // for a window surface not 32-bit
};

}  // namespace pc::window
