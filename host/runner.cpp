#include "host/runner.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "art/ansi_state.h"
#include "collection/commands.h"
#include "host/command_line.h"
#include "host/export.h"
#include "platform/headless/headless_backend.h"
#include "platform/machine.h"
#include "platform/zip_source.h"
#include "program/program.h"
#ifdef PACKVIEW_HAVE_WINDOW
#include "platform/window/window_module.h"
#endif
#ifdef PACKVIEW_HAVE_TERMINAL
#include "platform/terminal/terminal_backend.h"
#endif

#ifndef PACKVIEW_VERSION
#define PACKVIEW_VERSION "unknown"
#endif

namespace host {

namespace {

constexpr int kStatusCannotStart = 1;
constexpr int kStatusBadCommandLine = 2;
constexpr int kStatusFailure = 1;

bool readable_folder(const std::string& dir) {
  struct stat st;
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         ::access(dir.c_str(), R_OK | X_OK) == 0;
}

// The name shown for the folder being viewed.
std::string folder_title(const std::string& dir) {
  std::error_code ec;
  const std::filesystem::path path = std::filesystem::absolute(
      dir.empty() ? std::filesystem::path(".") : std::filesystem::path(dir),
      ec);
  const std::filesystem::path clean = path.lexically_normal();
  std::string name = clean.filename().string();
  if (name.empty()) name = clean.parent_path().filename().string();
  return name.empty() ? clean.string() : name;
}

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
// it.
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

// A display the window could go to is named in the environment; only then
// is the module worth loading.
bool display_named() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}
#endif

// The back-end the command line asks for, or the first one that can run
// here; null with the reason when none can.
std::unique_ptr<pc::Backend> make_backend(const CommandLine& cl,
                                          std::string* why_not) {
  if (cl.backend == "headless")
    return pc::make_headless_backend(cl.settings, why_not);
  if (cl.backend == "window") {
#ifdef PACKVIEW_HAVE_WINDOW
    WindowModule window;
    std::string error;
    if (!load_window_module(&window, &error)) {
      *why_not = "cannot load the window back-end: " + error;
      return nullptr;
    }
    return std::unique_ptr<pc::Backend>(window.create(&cl.settings, why_not));
#else
    *why_not = "this build has no window back-end";
    return nullptr;
#endif
  }
  if (cl.backend == "terminal") {
#ifdef PACKVIEW_HAVE_TERMINAL
    return pc::make_terminal_backend(cl.settings, why_not);
#else
    *why_not = "this build has no terminal back-end";
    return nullptr;
#endif
  }
  std::vector<std::string> reasons;
#ifdef PACKVIEW_HAVE_WINDOW
  // A module that cannot be loaded counts as no display: the terminal is
  // tried next.
  WindowModule window;
  std::string error;
  if (!display_named()) {
    reasons.push_back("no display for a window");
  } else if (!load_window_module(&window, &error)) {
    reasons.push_back("the window back-end cannot be loaded (" + error + ")");
  } else if (!window.display_reachable()) {
    reasons.push_back("no display for a window");
  } else {
    return std::unique_ptr<pc::Backend>(window.create(&cl.settings, why_not));
  }
#else
  reasons.push_back("no window back-end in this build");
#endif
#ifdef PACKVIEW_HAVE_TERMINAL
  if (pc::terminal_reachable())
    return pc::make_terminal_backend(cl.settings, why_not);
  reasons.push_back("standard input and output are not a terminal");
#else
  reasons.push_back("no terminal back-end in this build");
#endif
  *why_not = "nowhere to show the screen: " + reasons[0] + ", and " +
             reasons[1] + " (--backend=headless runs without one)";
  return nullptr;
}

}  // namespace

int run_packview(int argc, char** argv, int (*program)()) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  CommandLine cl;
  std::string error;
  if (!parse_command_line(args, &cl, &error)) {
    std::cerr << "packview: " << error << "; " << usage_line() << '\n';
    return kStatusBadCommandLine;
  }
  if (cl.help) {
    std::cout << help_text();
    return 0;
  }
  if (cl.version) {
    std::cout << "packview " << PACKVIEW_VERSION << '\n';
    return 0;
  }
  // The index commands run here, before any back-end or machine exists.
  if (wants_collection(cl)) {
    collection::CollectionRequest request;
    request.index = cl.index;
    request.reindex = cl.reindex;
    request.report = cl.report;
    request.search = cl.search_given;
    request.query = cl.search;
    request.dirs = cl.index_dirs;
    return collection::run_collection_command(request);
  }
  art::decoder_mode = cl.decoder;
  if (cl.export_given)
    return export_png(cl.export_file, cl.export_png, cl.settings);

  // What the argument names: a folder, a zipped pack (any letter case), or
  // an art file whose folder is shown with the file highlighted. A damaged
  // pack is reported before any screen is touched.
  std::unique_ptr<pc::DosSource> pack;
  std::string root = cl.dir;  // the folder to show; empty: the current one
  std::string start_name;     // the host name of FILE, to highlight
  struct stat st;
  const bool exists = !cl.dir.empty() && ::stat(cl.dir.c_str(), &st) == 0;
  if (cl.dir.empty() || (exists && S_ISDIR(st.st_mode))) {
    if (!cl.dir.empty() && !readable_folder(cl.dir)) {
      std::cerr << "packview: " << cl.dir << " is not a readable folder\n";
      return kStatusCannotStart;
    }
    cl.settings.title = folder_title(cl.dir);
  } else if (pc::is_zip_name(cl.dir)) {
    std::string why;
    pack = pc::make_zip_source(cl.dir, &why);
    if (!pack) {
      std::cerr << "packview: " << why << '\n';
      return kStatusCannotStart;
    }
    root.clear();
    cl.settings.title = std::filesystem::path(cl.dir).filename().string();
  } else if (exists && S_ISREG(st.st_mode)) {
    const std::filesystem::path file(cl.dir);
    root = file.has_parent_path() ? file.parent_path().string() : ".";
    start_name = file.filename().string();
    if (!readable_folder(root)) {
      std::cerr << "packview: " << root << " is not a readable folder\n";
      return kStatusCannotStart;
    }
    cl.settings.title = folder_title(root);
  } else {
    std::cerr << "packview: " << cl.dir
              << " is not a readable folder, zip pack or file\n";
    return kStatusCannotStart;
  }

  std::string why_not;
  std::unique_ptr<pc::Backend> backend = make_backend(cl, &why_not);
  if (!backend) {
    std::cerr << "packview: " << why_not << '\n';
    return kStatusCannotStart;
  }

  auto machine = std::make_unique<pc::Machine>(backend.get());
  pc::Machine::make_current(machine.get());
  if (pack) {
    machine->files.set_source(std::move(pack));
  } else if (!root.empty()) {
    machine->files.set_root(root);
  }
  // The file named on the command line, by the 8.3 name the catalogue will
  // hold (the view is listed once, so the scan sees the same aliases).
  program::start_entry.clear();
  if (!start_name.empty()) {
    for (const pc::DosEntry& entry : machine->files.entries())
      if (entry.real_name == start_name)
        program::start_entry = entry.short_name;
  }
  machine->fail_allocation_number(cl.settings.fail_allocation);
  pc::_fmode = pc::O_TEXT_MODE;  // as the run-time library starts
  pc::setvect(pc::kKeyboardInterrupt, &pc::Machine::bios_keyboard_routine);

  int status = 0;
  std::string message;
  try {
    backend->attach(*machine);
    status = program();
  } catch (const pc::ProgramExit& exit) {
    status = exit.status;
    message = exit.message;
  } catch (const std::exception& e) {
    status = kStatusFailure;
    message = e.what();
  }
  // However the program ended, the system's keyboard routine is back.
  pc::setvect(pc::kKeyboardInterrupt, &pc::Machine::bios_keyboard_routine);
  backend->finish(machine->final_state(status));
  // Only now: a terminal back-end has left its alternate screen, so the
  // message stays where the user can read it.
  if (!message.empty()) std::cerr << "packview: " << message << '\n';
  pc::Machine::make_current(nullptr);
  return status;
}

}  // namespace host
