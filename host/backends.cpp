#include "host/backends.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/headless/headless_backend.h"
#ifdef PACKVIEW_HAVE_WINDOW
#include "host/compose_cache.h"
#include "platform/window/window_module.h"
#endif
#ifdef PACKVIEW_HAVE_TERMINAL
#include "platform/terminal/terminal_backend.h"
#endif

namespace host {

namespace {

bool always(std::string* /*why_not*/) { return true; }

#ifdef PACKVIEW_HAVE_WINDOW
// The window back-end's entry points, from its module.
struct WindowModule {
  pc::WindowReachableFunction display_reachable = nullptr;
  pc::WindowCreateFunction create = nullptr;
};

// Where the module may be: only PACKVIEW_MODULE_DIR when that is set;
// otherwise next to the executable (the build tree), in lib/packview beside
// the executable's bin folder (an installed tree, wherever it was put), and
// in the configured installation's lib/packview.
std::vector<std::string> window_module_dirs() {
  const char* chosen = std::getenv("PACKVIEW_MODULE_DIR");
  if (chosen && *chosen) return {chosen};
  std::vector<std::string> dirs;
  std::error_code ec;
  const std::filesystem::path exe =
      std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec && exe.has_parent_path()) {
    dirs.push_back(exe.parent_path().string());
    dirs.push_back((exe.parent_path().parent_path() / "lib" / "packview")
                       .lexically_normal()
                       .string());
  }
  dirs.push_back(PACKVIEW_MODULE_INSTALL_DIR);
  return dirs;
}

// Loads the window module, or says why it cannot be loaded (the loader's own
// words). The module stays loaded until the exit: the back-end's code is in
// it. Loading it again only finds the copy already there.
bool load_window_module(WindowModule* module, std::string* error) {
  std::string absent;  // the first place where there was no module
  std::string broken;  // the first module that was there but did not load
  void* handle = nullptr;
  for (const std::string& dir : window_module_dirs()) {
    const std::string path = dir + "/" + PACKVIEW_WINDOW_MODULE;
    handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle) break;
    const char* why = ::dlerror();
    std::string& slot = ::access(path.c_str(), F_OK) == 0 ? broken : absent;
    if (slot.empty()) slot = why ? why : path + ": cannot be loaded";
  }
  if (!handle) {
    *error = broken.empty() ? absent : broken;
    return false;
  }
  void* reachable = ::dlsym(handle, pc::kWindowReachableEntry);
  void* create = reachable ? ::dlsym(handle, pc::kWindowCreateEntry) : nullptr;
  if (!create) {
    const char* why = ::dlerror();
    *error = why ? why : "the window module lacks its entry points";
    ::dlclose(handle);
    return false;
  }
  module->display_reachable =
      reinterpret_cast<pc::WindowReachableFunction>(reachable);
  module->create = reinterpret_cast<pc::WindowCreateFunction>(create);
  return true;
}

// The module is loaded only when a display is named: a module that cannot
// be loaded then counts as no display, and the next back-end is tried.
bool window_available(std::string* why_not) {
  WindowModule window;
  std::string error;
  if (!pc::window_display_named()) {
    *why_not = "no display for a window";
    return false;
  }
  use_compose_cache();
  const WindowComposeTable compose_table;
  if (!load_window_module(&window, &error)) {
    *why_not = "the window back-end cannot be loaded (" + error + ")";
  } else if (!window.display_reachable()) {
    // SDL may be asked for a display with SDL_VIDEODRIVER alone.
    const std::string named = pc::window_displays_named();
    *why_not = named.empty() ? "no display for a window"
                             : "no display answers at " + named;
  } else {
    return true;
  }
  return false;
}

std::unique_ptr<pc::Backend> create_window(const pc::BackendSettings& settings,
                                           std::string* why_not) {
  WindowModule window;
  std::string error;
  use_compose_cache();
  const WindowComposeTable compose_table;
  if (!load_window_module(&window, &error)) {
    *why_not = "cannot load the window back-end: " + error;
    return nullptr;
  }
  return std::unique_ptr<pc::Backend>(window.create(&settings, why_not));
}
#else
bool window_available(std::string* why_not) {
  *why_not = "no window back-end in this build";
  return false;
}

std::unique_ptr<pc::Backend> create_window(
    const pc::BackendSettings& /*settings*/, std::string* why_not) {
  *why_not = "this build has no window back-end";
  return nullptr;
}
#endif

#ifdef PACKVIEW_HAVE_TERMINAL
bool terminal_available(std::string* why_not) {
  return pc::terminal_reachable(why_not);
}

std::unique_ptr<pc::Backend> create_terminal(
    const pc::BackendSettings& settings, std::string* why_not) {
  return pc::make_terminal_backend(settings, why_not);
}
#else
bool terminal_available(std::string* why_not) {
  *why_not = "no terminal back-end in this build";
  return false;
}

std::unique_ptr<pc::Backend> create_terminal(
    const pc::BackendSettings& /*settings*/, std::string* why_not) {
  *why_not = "this build has no terminal back-end";
  return nullptr;
}
#endif

constexpr BackendEntry kBackends[] = {
    {"headless", false, always, pc::make_headless_backend},
    {"window", true, window_available, create_window},
    {"terminal", true, terminal_available, create_terminal},
};

}  // namespace

std::span<const BackendEntry> backend_table() { return kBackends; }

std::unique_ptr<pc::Backend> make_backend(std::string_view name,
                                          const pc::BackendSettings& settings,
                                          std::string* why_not) {
  if (!name.empty()) {
    for (const BackendEntry& entry : kBackends) {
      if (entry.name == name) return entry.create(settings, why_not);
    }
    *why_not = "there is no back-end named " + std::string(name);
    return nullptr;
  }
  // One that seemed available but could not start gives way to the next:
  // a display named but gone still leaves the terminal.
  std::vector<std::string> reasons;
  bool start_failed = false;
  for (const BackendEntry& entry : kBackends) {
    if (!entry.automatic) continue;
    std::string why;
    if (entry.available(&why)) {
      std::unique_ptr<pc::Backend> backend = entry.create(settings, &why);
      if (backend) return backend;
      start_failed = true;
    }
    if (std::find(reasons.begin(), reasons.end(), why) == reasons.end())
      reasons.push_back(why);
  }
  // The same reason from each, such as a start screen that cannot be read,
  // is about the run, not about where to show it.
  if (start_failed && reasons.size() == 1) {
    *why_not = reasons[0];
    return nullptr;
  }
  std::string all;
  for (size_t i = 0; i < reasons.size(); ++i) {
    if (i > 0) all += i + 1 == reasons.size() ? ", and " : ", ";
    all += reasons[i];
  }
  *why_not = "nowhere to show the screen: " + all +
             " (--backend=headless runs without one)";
  return nullptr;
}

}  // namespace host
