#include "platform/window/private/presenter.h"

#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <dlfcn.h>
#endif

namespace pc::window {
namespace {

// Whether the window's X server lets clients render on a GPU themselves
// (DRI2 or DRI3). A virtual server (Xvfb) and a desktop without drivers
// have neither: GL there is Mesa's software rasteriser, tens of megabytes
// and a thread a core. Where they are reported but cannot serve this client
// (a forwarded display), or on other systems, the renderer's own check on
// its GL comes after.
bool may_render_directly(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
    return true;
  }
  // SDL has loaded Xlib already; its query is taken from there.
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (!xlib) return true;
  using QueryExtension = int (*)(Display*, const char*, int*, int*, int*);
  auto query = reinterpret_cast<QueryExtension>(dlsym(xlib, "XQueryExtension"));
  bool direct = true;
  if (query) {
    int opcode = 0, event = 0, error = 0;
    direct = query(info.info.x11.display, "DRI3", &opcode, &event, &error) ||
             query(info.info.x11.display, "DRI2", &opcode, &event, &error);
  }
  dlclose(xlib);
  return direct;
#else
  (void)window;
  return true;
#endif
}

}  // namespace

bool parse_present_choice(const std::string& value, PresentChoice* choice) {
  if (value.empty() || value == "auto") {
    *choice = PresentChoice::kAuto;
  } else if (value == "surface") {
    *choice = PresentChoice::kSurface;
  } else if (value == "renderer") {
    *choice = PresentChoice::kRenderer;
  } else {
    return false;
  }
  return true;
}

std::unique_ptr<Presenter> open_presenter(SDL_Window* window,
                                          const render::Renderer& renderer,
                                          bool aspect, int display_hz,
                                          PresentChoice choice,
                                          std::string* why_not) {
  switch (choice) {
    case PresentChoice::kSurface:
      return open_surface_presenter(window, renderer, aspect, why_not);
    case PresentChoice::kRenderer:
      return open_renderer_presenter(window, renderer, aspect, display_hz,
                                     false, why_not);
    case PresentChoice::kAuto:
      break;
  }
  if (may_render_directly(window)) {
    std::string not_hardware;
    if (auto presenter = open_renderer_presenter(
            window, renderer, aspect, display_hz, true, &not_hardware)) {
      return presenter;
    }
  }
  if (auto presenter =
          open_surface_presenter(window, renderer, aspect, why_not)) {
    return presenter;
  }
  // A display whose windows have no pixels of their own to draw in.
  return open_renderer_presenter(window, renderer, aspect, display_hz, false,
                                 why_not);
}

}  // namespace pc::window
