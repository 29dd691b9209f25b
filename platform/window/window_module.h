// The window back-end as a module (packview-window.so) that the runner loads
// only when a window is wanted, so other runs never load SDL2 and the dozens
// of libraries it pulls in. The module takes the emulated PC, the renderer
// and the rest from the executable that loads it: there is one Machine, one
// txtscr, one _fmode in the process.
#pragma once

#include <cstdlib>
#include <string>

#include "platform/backend_settings.h"
#include "platform/machine.h"

namespace pc {

// A display the window could go to is named in the environment; only then
// is the module worth loading, or SDL asked for a display.
inline bool window_display_named() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

// The displays the environment names, as "DISPLAY=:0 or WAYLAND_DISPLAY=w",
// for messages that say where a window was looked for; empty when none is.
inline std::string window_displays_named() {
  std::string named;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    if (!named.empty()) named += " or ";
    named += std::string(name) + "=" + value;
  }
  return named;
}

// The module's two entry points, looked up by these names.
inline constexpr char kWindowReachableEntry[] =
    "packview_window_display_reachable";
inline constexpr char kWindowCreateEntry[] = "packview_window_create";
using WindowReachableFunction = bool (*)();
using WindowCreateFunction = Backend* (*)(const BackendSettings* settings,
                                          std::string* why_not);

}  // namespace pc

extern "C" {

// True when a display can be reached (an X11 or Wayland session).
bool packview_window_display_reachable();
// A window back-end the caller owns, or null with the reason in `why_not`.
pc::Backend* packview_window_create(const pc::BackendSettings* settings,
                                    std::string* why_not);

}  // extern "C"
