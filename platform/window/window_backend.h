// The window back-end: a VGA text screen in an SDL2 window.
#pragma once

#include <memory>
#include <string>

#include "platform/backend_settings.h"
#include "platform/machine.h"

namespace pc {

// True when a display can be reached (an X11 or Wayland session).
bool window_display_reachable();
// A window back-end, or null with the reason in `why_not`.
std::unique_ptr<Backend> make_window_backend(const BackendSettings& settings,
                                             std::string* why_not);

}  // namespace pc
