// The box overlay that a window or a page draws over the frame: each
// fighter's two body boxes in the frame just drawn, and its attack point in
// the tick that tested it.
#pragma once

namespace hosts {

// Sets pc::overlay() from the fighters as they stand; made to be the game's
// hit probe (z20::hit_probe).
void overlay_from_fighters();

}  // namespace hosts
