// The meter as a host draws it over the picture: filled rectangles in the
// frame's 320x200 coordinates (pc::Overlay's panel), never into the frame.
//
//   rows 158-167  each fighter's last key presses with their passes (held keys bright)
//   rows 168-177  each fighter's power and last advantage, the distance between them
//   rows 180-197  the two meter rows, A above B: one cell a pass, the newest on the right
#pragma once

#include <vector>

#include "hosts/training/meter.h"
#include "platform/machine.h"

namespace z20train {

constexpr int panel_top = 158;        // nothing of the panel lies above this row
constexpr int panel_cells = 60;       // passes shown
constexpr int cell_width = 5;         // 4 pixels and a gap

std::vector<pc::OverlayFill> meter_panel(const Meter& m);

}  // namespace z20train
