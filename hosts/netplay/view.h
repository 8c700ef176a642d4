// The window as a netplay session uses it: the frame shown and the events
// handled between ticks, the keys handed to the session instead of the
// machine, the connection in the title. Null without a window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "machine.h"

namespace netplay {

struct View {
  virtual ~View() = default;
  // Shows the frame and handles the waiting events; a closed window or a
  // signal throws pc::ProgramExit.
  virtual void refresh() = 0;
  virtual void title(const std::string& text) = 0;
};

std::unique_ptr<View> view_of(pc::Backend* window, std::function<void(std::span<const std::uint8_t>)> keys);

}  // namespace netplay
