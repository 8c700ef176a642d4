/*
 * Lets a netplay session drive the window backend through View, its key bytes diverted to the
 * callback given; any other backend, or a build without a window, gives null.
 */
#include "view.h"

#ifdef Z20_HAVE_WINDOW
#include "backend.h"
#endif

namespace netplay {

#ifdef Z20_HAVE_WINDOW
namespace {

struct WindowView : View {
  // Borrowed, not owned: the backend must outlive this view.
  pc::window::WindowBackend& w;
  explicit WindowView(pc::window::WindowBackend& window) : w(window) {}
  void refresh() override { w.refresh(); }
  void title(const std::string& text) override { w.set_title(text); }
};

}  // namespace

std::unique_ptr<View> view_of(pc::Backend* window, std::function<void(std::span<const std::uint8_t>)> keys) {
  auto* w = dynamic_cast<pc::window::WindowBackend*>(window);
  if (!w) return nullptr;
  w->divert_keys(std::move(keys));
  return std::make_unique<WindowView>(*w);
}
#else
std::unique_ptr<View> view_of(pc::Backend*, std::function<void(std::span<const std::uint8_t>)>) { return nullptr; }
#endif

}  // namespace netplay
