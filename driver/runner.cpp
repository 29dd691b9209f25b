/*
 * Turns a command line into one run of the program and an exit status. Bad arguments, help,
 * version and an unreadable folder are settled first, before a back-end exists. After that a
 * back-end is chosen, a machine is built around it and made current, and the program runs inside a
 * try block, so a normal return, a pc::ProgramExit and a standard exception all reach the same
 * shutdown steps. The command line's settings carry the window title and options to the back-end.
 */
#include "driver/runner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "platform/headless/headless_backend.h"
#include "platform/machine.h"
#ifdef PACKVIEW_HAVE_WINDOW
#include "platform/window/window_backend.h"
#endif
#ifdef PACKVIEW_HAVE_TERMINAL
#include "platform/terminal/terminal_backend.h"
#endif

#ifndef PACKVIEW_VERSION
#define PACKVIEW_VERSION "unknown"
#endif

namespace driver {

namespace {

constexpr int kStatusCannotStart = 1;
constexpr int kStatusBadCommandLine = 2;
constexpr int kStatusFailure = 1;

// Listing a folder needs read permission and opening files in it needs search permission, so both
// are asked for. stat follows symbolic links, so a link to a folder passes.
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
  // A path ending in a slash has an empty filename: "/art/" takes "art" from its parent path, and
  // "." becomes the current folder's name the same way. For "/" both are empty, and the whole path
  // is the title.
  std::string name = clean.filename().string();
  if (name.empty()) name = clean.parent_path().filename().string();
  return name.empty() ? clean.string() : name;
}

// The back-end the command line asks for, or the first one that can run
// here; null with the reason when none can.
std::unique_ptr<pc::Backend> make_backend(const CommandLine& cl,
                                          std::string* why_not) {
  if (cl.backend == "headless")
    return pc::make_headless_backend(cl.settings, why_not);
  if (cl.backend == "window") {
#ifdef PACKVIEW_HAVE_WINDOW
    return pc::make_window_backend(cl.settings, why_not);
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
  // With no back-end named, a reachable window display wins over a terminal. The choice is final:
  // if making the window then fails, the terminal is not tried. Each #if pair adds one reason when
  // passed, so reasons[0] and reasons[1] both exist below.
  std::vector<std::string> reasons;
#ifdef PACKVIEW_HAVE_WINDOW
  if (pc::window_display_reachable())
    return pc::make_window_backend(cl.settings, why_not);
  reasons.push_back("no display for a window");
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
  // With argc 0 there is no program name to skip, and the list is simply empty.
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
  if (!cl.dir.empty() && !readable_folder(cl.dir)) {
    std::cerr << "packview: " << cl.dir << " is not a readable folder\n";
    return kStatusCannotStart;
  }
  // Set before make_backend, which is given these settings.
  cl.settings.title = folder_title(cl.dir);

  std::string why_not;
  std::unique_ptr<pc::Backend> backend = make_backend(cl, &why_not);
  if (!backend) {
    std::cerr << "packview: " << why_not << '\n';
    return kStatusCannotStart;
  }

  // Declared after backend, so it is destroyed first and the raw pointer it is given stays valid.
  auto machine = std::make_unique<pc::Machine>(backend.get());
  pc::Machine::make_current(machine.get());
  if (!cl.dir.empty()) machine->files.set_root(cl.dir);
  machine->fail_allocation_number(cl.settings.fail_allocation);
  pc::_fmode = pc::O_TEXT_MODE;  // as the run-time library starts
  pc::setvect(pc::kKeyboardInterrupt, &pc::Machine::bios_keyboard_routine);

  int status = 0;
  std::string message;
  try {
    // Inside the try, so an exception while attaching is reported and shut down like one from the
    // program.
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
  // Cleared before machine is destroyed on return, so the current pointer is not left dangling.
  pc::Machine::make_current(nullptr);
  return status;
}

}  // namespace driver
