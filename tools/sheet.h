// The contact sheet of an action: every frame side by side, each drawn at the
// same place relative to the fighter's position, with its two body boxes and,
// on attack frames, its attack point, for checking a fighter by eye.
#pragma once

#include "tools/action.h"
#include "tools/image.h"
#include "tools/pcx_file.h"

namespace z20::tools {

constexpr Rgb sheet_box1_colour{64, 255, 64};     // first body box: green
constexpr Rgb sheet_box2_colour{64, 192, 255};    // second body box: blue
constexpr Rgb sheet_point_colour{255, 48, 48};    // attack point: red cross
constexpr Rgb sheet_origin_colour{255, 255, 255}; // the fighter's position: white corner

// An RGB picture of the whole action. Each cell holds one frame: the label
// "frame  xrepeat" (and "HIT" on attack frames) above it, the sprite's pixels
// in `colours` on a checked ground where they are transparent, the box
// outlines on the boxes' edges (a point on an edge is outside the box), the
// attack point as a cross centred on it. Everything is enlarged `scale` times.
Image contact_sheet(const ActionFile& act, const Colours& colours, int scale = 2);

// A palette for drawing sprites without the arena's: greys at the start, then
// colours around the wheel, so that neighbouring indexes look different.
Colours fallback_colours();

}  // namespace z20::tools
