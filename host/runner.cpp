#include "host/runner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "art/ansi_state.h"
#include "art/loaded_art.h"
#include "catalogue/catalogue.h"
#include "host/backends.h"
#include "host/batch_export.h"
#ifdef PACKVIEW_HAVE_INDEX
#include "collection/commands.h"
#include "collection/database.h"
#include "collection/search_service.h"
#endif
#include "host/command_line.h"
#include "host/export.h"
#include "host/settings_file.h"
#include "platform/machine.h"
#include "platform/printable.h"
#include "program/program.h"
#include "services/folder_source.h"
#include "services/host_files.h"
#include "services/zip_source.h"

#ifndef PACKVIEW_VERSION
#define PACKVIEW_VERSION "unknown"
#endif

namespace host {

namespace {

constexpr int kStatusCannotStart = 1;
constexpr int kStatusBadCommandLine = 2;
constexpr int kStatusFailure = 1;

// A folder deleted while it is the current one still answers stat, with no
// links left, and lists as empty.
bool readable_folder(const std::string& dir) {
  struct stat st;
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         st.st_nlink > 0 && ::access(dir.c_str(), R_OK | X_OK) == 0;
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

// Whether `path` names an ordinary file of a format that only modern mode
// lists (an XBIN, an NFO...): classic mode's menu holds *.ANS and *.BIN.
bool modern_only_file(const std::string& path) {
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return false;
  const std::optional<art::ArtKind> kind =
      art::kind_for_name(std::filesystem::path(path).filename().string());
  return kind && !art::is_classic_kind(*kind);
}

}  // namespace

namespace {

int run_program(int argc, char** argv,
                const std::function<int(const program::Options&)>& program) {
  // The zip library turns every header's DOS time into local time, and with
  // TZ unset the C library looks at /etc/localtime again on each conversion:
  // most of the time a big pack took to open. Naming that same zone keeps
  // local time as it was and lets the C library load it once.
  if (std::getenv("TZ") == nullptr) ::setenv("TZ", ":/etc/localtime", 0);
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  CommandLine cl;
  std::string error;
  // The user's defaults first, so that the command line wins; --classic
  // leaves them unread.
  if (!asks_for_classic(args) &&
      !read_settings(
          settings_path(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")),
          &cl, &error)) {
    std::cerr << "packview: " << pc::printable(error) << '\n';
    return kStatusBadCommandLine;
  }
  if (!parse_command_line(args, &cl, &error)) {
    std::cerr << "packview: " << pc::printable(error) << "; " << usage_line()
              << '\n';
    return kStatusBadCommandLine;
  }
  if (cl.help || cl.version) {
    if (cl.help) {
      std::cout << help_text();
    } else {
      std::cout << "packview " << PACKVIEW_VERSION << '\n';
    }
    // A full disk or a closed pipe under standard output is an error too.
    if (!std::cout.flush()) {
      std::cerr << "packview: cannot write standard output\n";
      return kStatusFailure;
    }
    return 0;
  }
  // The index commands run here, before any back-end or machine exists.
  if (wants_collection(cl)) {
#ifndef PACKVIEW_HAVE_INDEX
    std::cerr << "packview: this build has no collection index\n";
    return kStatusCannotStart;
#else
    collection::CollectionRequest request;
    request.index = cl.index;
    request.reindex = cl.reindex;
    request.report = cl.report;
    request.search = cl.search_given;
    request.query = cl.search;
    request.dirs = cl.index_dirs;
    return collection::run_collection_command(request);
#endif
  }
  // A piece that classic mode would not list opens in modern mode, unless
  // the user asked for classic mode.
  if (!cl.modern && !cl.export_given && !asks_for_classic(args) &&
      modern_only_file(cl.dir))
    cl.modern = true;
  // Modern mode reads art with the standard decoding unless told otherwise.
  art::decoder_mode =
      cl.modern && !cl.decoder_given ? art::DecoderMode::kStandard : cl.decoder;
  program::modern = cl.modern;
  cl.settings.modern = cl.modern;
  cl.settings.files = &pc::posix_host_files();
  if (cl.export_given) {
    if (is_batch_export(cl.export_inputs, cl.export_png)) {
      return export_batch({cl.export_inputs, cl.export_png, cl.force,
                           cl.thumbnail_width, cl.jobs},
                          cl.settings);
    }
    return export_png(cl.export_file, cl.export_png, cl.settings,
                      cl.thumbnail_width);
  }

  // What the argument names: a folder, a zipped pack (any letter case), or
  // an art file whose folder is shown with the file highlighted. A damaged
  // pack is reported before any screen is touched.
  std::unique_ptr<pc::DosSource> pack;
  std::string root = cl.dir;  // the folder to show; empty: the current one
  std::string start_name;     // the host name of FILE, to highlight
  struct stat st;
  const bool exists = !cl.dir.empty() && ::stat(cl.dir.c_str(), &st) == 0;
  if (cl.dir.empty() || (exists && S_ISDIR(st.st_mode))) {
    if (!readable_folder(cl.dir.empty() ? "." : cl.dir)) {
      std::cerr << "packview: "
                << (cl.dir.empty() ? "the current folder"
                                   : pc::printable(cl.dir))
                << " is not a readable folder\n";
      return kStatusCannotStart;
    }
    cl.settings.title = folder_title(cl.dir);
  } else if (pc::is_zip_name(cl.dir)) {
    std::string why;
    pack = cl.modern ? pc::make_zip_tree_source(cl.dir, &why)
                     : pc::make_zip_source(cl.dir, &why);
    if (!pack) {
      std::cerr << "packview: " << pc::printable(why) << '\n';
      return kStatusCannotStart;
    }
    root.clear();
    cl.settings.title = std::filesystem::path(cl.dir).filename().string();
  } else if (exists && S_ISREG(st.st_mode)) {
    const std::filesystem::path file(cl.dir);
    root = file.has_parent_path() ? file.parent_path().string() : ".";
    start_name = file.filename().string();
    if (!readable_folder(root)) {
      std::cerr << "packview: " << pc::printable(root)
                << " is not a readable folder\n";
      return kStatusCannotStart;
    }
    cl.settings.title = folder_title(root);
  } else {
    std::cerr << "packview: " << pc::printable(cl.dir)
              << " is not a readable folder, zip pack or file\n";
    return kStatusCannotStart;
  }

  std::string why_not;
  std::unique_ptr<pc::Backend> backend =
      make_backend(cl.backend, cl.settings, &why_not);
  if (!backend) {
    std::cerr << "packview: " << pc::printable(why_not) << '\n';
    return kStatusCannotStart;
  }

  auto machine = std::make_unique<pc::Machine>(backend.get());
  pc::Machine::make_current(machine.get());
  machine->files.set_source(
      pack ? std::move(pack)
           : pc::make_directory_source(root.empty() ? "." : root));
  // The pieces a search of the index finds open through the whole
  // collection.
  machine->search.open_collection = [] { return pc::make_collection_source(); };
  // The file named on the command line, by the 8.3 name the catalogue will
  // hold (the view is listed once, so the scan sees the same aliases).
  machine->files.set_label(cl.settings.title);
  program::start_entry.clear();
  if (cl.modern) {
    program::start_entry = start_name;
  } else if (!start_name.empty()) {
    for (const pc::DosEntry& entry : machine->files.entries())
      if (entry.real_name == start_name)
        program::start_entry = entry.short_name;
  }
#ifdef PACKVIEW_HAVE_INDEX
  // Modern mode's menu searches the whole collection through the index.
  if (cl.modern)
    machine->search.index =
        collection::make_search_service(collection::default_index_path(
            std::getenv("XDG_CACHE_HOME"), std::getenv("HOME")));
#endif
  machine->fail_allocation_number(cl.settings.fail_allocation);
  pc::_fmode = pc::O_TEXT_MODE;  // as the run-time library starts
  pc::setvect(pc::kKeyboardInterrupt, &pc::Machine::bios_keyboard_routine);

  int status = 0;
  std::string message;
  catalogue::files_left_out = 0;
  try {
    backend->attach(*machine);
    program::Options options;
    options.viewer.modern = cl.modern;
    options.viewer.slideshow = cl.modern && cl.slideshow;
    if (cl.settings.nine_dot || cl.settings.eight_dot)
      options.viewer.nine_dot = cl.settings.nine_dot;
    if (cl.settings.aspect || cl.settings.no_aspect)
      options.viewer.stretched = cl.settings.aspect;
    status = program(options);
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
  if (!message.empty())
    std::cerr << "packview: " << pc::printable(message) << '\n';
  if (catalogue::files_left_out > 0) {
    std::cerr << "packview: " << catalogue::files_left_out
              << (catalogue::files_left_out == 1 ? " file was" : " files were")
              << " left out of the menu, which holds " << catalogue::kMaxEntries
              << " at most\n";
  }
  for (const std::string& failure : backend->output_failures()) {
    if (failure == message) continue;  // the log that ended the run
    std::cerr << "packview: " << pc::printable(failure) << '\n';
  }
  if (!backend->output_failures().empty()) status = kStatusFailure;
  pc::Machine::make_current(nullptr);
  return status;
}

}  // namespace

int run_packview(int argc, char** argv,
                 int (*program)(const program::Options&)) {
  return run_program(argc, argv, program);
}

int run_packview(int argc, char** argv, int (*program)()) {
  return run_program(argc, argv,
                     [program](const program::Options&) { return program(); });
}

}  // namespace host
