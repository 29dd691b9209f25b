/*
 * Wraps the window back-end's two C++ functions in C-linkage entry points, whose unmangled names
 * can be looked up at run time.
 */
#include "platform/window/window_module.h"

#include <memory>
#include <type_traits>

#include "platform/window/window_backend.h"

extern "C" {

bool packview_window_display_reachable() {
  return pc::window_display_reachable();
}

pc::Backend* packview_window_create(const pc::BackendSettings* settings,
                                    std::string* why_not) {
  // Settings must not be null; release() leaves the caller to delete the back-end, and a null
  // result passes through unchanged.
  return pc::make_window_backend(*settings, why_not).release();
}

}  // extern "C"

// The runner calls them through these types.
static_assert(std::is_same_v<decltype(&packview_window_display_reachable),
                             pc::WindowReachableFunction>);
static_assert(std::is_same_v<decltype(&packview_window_create),
                             pc::WindowCreateFunction>);
