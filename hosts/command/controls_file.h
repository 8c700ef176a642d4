// The players' bindings from a controls file (docs/CONTROLS.md): the one
// --controls names, or for the window controls.conf in the user's
// configuration folder when there is one.
#pragma once

#include <string>

namespace z20cmd {

// Reads the bindings from `path` (the name `shown` in messages) and makes
// them the ones the keyboard and the pads play with. With no path, the
// window (`window`) reads $XDG_CONFIG_HOME/z20/controls.conf, else
// ~/.config/z20/controls.conf, if it exists. Gives "" or the one line that
// says what is wrong: "FILE:LINE: ..." for a bad line.
std::string load_controls(const std::string& path, const std::string& shown, bool window);

// The controls file the window reads when none is given ("" without HOME).
std::string default_controls_path();

}  // namespace z20cmd
