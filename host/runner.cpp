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
#include <random>
#include <string>
#include <vector>

#include "art/ansi_screen.h"
#include "art/ansi_state.h"
#include "art/loaded_art.h"
#include "catalogue/catalogue.h"
#include "host/backends.h"
#include "host/batch_export.h"
#ifdef PACKVIEW_HAVE_INDEX
#include "collection/commands.h"
#include "collection/database.h"
#include "collection/indexer.h"
#include "collection/search_service.h"
#endif
#include "host/command_line.h"
#include "host/contact_sheet.h"
#include "host/export.h"
#include "host/export_gif.h"
#include "host/favourites.h"
#include "host/settings_file.h"
#include "host/thumbnail_maker.h"
#include "platform/machine.h"
#include "platform/printable.h"
#include "program/program.h"
#include "services/favourites_file.h"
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

// The command line as packview reads it: the settings file first, so that
// the command line wins; --classic leaves the file unread. False, with the
// message written, for a bad one.
bool parse(const std::vector<std::string>& args, CommandLine* cl) {
  std::string error;
  if (!asks_for_classic(args) &&
      !read_settings(
          settings_path(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")),
          cl, &error)) {
    std::cerr << "packview: " << pc::printable(error) << '\n';
    return false;
  }
  if (!parse_command_line(args, cl, &error)) {
    std::cerr << "packview: " << pc::printable(error) << "; " << usage_line()
              << '\n';
    return false;
  }
  return true;
}

// Whether the arguments name what to show, or ask for something else (help,
// the version, an export, an index command): what the ./run script asks
// before it adds the demo pack. A bad command line counts as naming, so
// that packview itself says what is wrong with it.
bool names_what_to_show(const std::vector<std::string>& args) {
  CommandLine cl;
  std::string error;
  if (!parse_command_line(args, &cl, &error)) return true;
  return cl.help || cl.version || cl.export_given || wants_collection(cl) ||
         !cl.dir.empty();
}

// Modern mode, decided once: asked for, or a piece that classic mode would
// not list, unless the user asked for classic mode.
bool decide_modern(const CommandLine& cl,
                   const std::vector<std::string>& args) {
  if (cl.modern) return true;
  return !cl.export_given && !asks_for_classic(args) &&
         modern_only_file(cl.dir);
}

// Modern mode reads art with the standard decoding unless told otherwise.
art::DecoderMode decoding_for(const CommandLine& cl, bool modern) {
  return modern && !cl.decoder_given ? art::DecoderMode::kStandard : cl.decoder;
}

// --help and --version.
int print_help_or_version(const CommandLine& cl) {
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

// The index commands, which run before any back-end or machine exists.
int run_collection(const CommandLine& cl) {
#ifndef PACKVIEW_HAVE_INDEX
  (void)cl;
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

// The picture maker of a contact sheet: the host's thumbnail maker, with
// the user's caches, as the gallery has it. Null where this build has none.
std::unique_ptr<pc::ThumbnailService> contact_sheet_maker(
    const CommandLine& cl, art::DecoderMode /*decoding*/) {
#ifdef __EMSCRIPTEN__
  static_cast<void>(cl);
  return nullptr;
#else
  return make_run_thumbnail_maker(cl.settings);
#endif
}

// --export DIR|PACK --contact-sheet OUT.png: the gallery as one picture.
int run_contact_sheet(const CommandLine& cl, art::DecoderMode decoding) {
  if (cl.export_inputs.size() != 1 || !cl.export_png.empty()) {
    std::cerr << "packview: --contact-sheet takes one folder or pack: "
                 "--export DIR|PACK --contact-sheet OUT.png\n";
    return kStatusBadCommandLine;
  }
  std::unique_ptr<pc::ThumbnailService> maker =
      contact_sheet_maker(cl, decoding);
  if (!maker) {
    std::cerr << "packview: --contact-sheet: this build has no picture "
                 "maker\n";
    return kStatusCannotStart;
  }
  pc::RomFont font;
  const bool has_font = load_installed_rom_font(*cl.settings.files, &font);
  return write_contact_sheet(cl.export_file, cl.contact_sheet, *maker,
                             has_font ? &font : nullptr, *cl.settings.files);
}

int run_export(const CommandLine& cl, art::DecoderMode decoding) {
  if (!cl.contact_sheet.empty()) return run_contact_sheet(cl, decoding);
  if (is_batch_export(cl.export_inputs, cl.export_png)) {
    return export_batch({cl.export_inputs, cl.export_png, cl.force,
                         cl.thumbnail_width, cl.jobs, decoding},
                        cl.settings);
  }
  // The playback of one piece as an animated GIF.
  if (is_gif_name(cl.export_png))
    return export_gif(cl.export_file, cl.export_png, cl.settings,
                      cl.baud >= 0 ? cl.baud : art::kDefaultBaud);
  if (is_text_output(cl.export_png))
    return export_text(cl.export_file, cl.export_png, decoding);
  return export_png(cl.export_file, cl.export_png, cl.settings,
                    cl.thumbnail_width, decoding, cl.thumbnail_height);
}

// What the argument names: the folder to show, or the pack, and the file
// to highlight.
struct Shown {
  std::unique_ptr<pc::DosSource> pack;
  std::string root;        // the folder to show; empty: the current one
  std::string start_name;  // the host name of FILE, to highlight
  std::string title;       // the name shown for the folder or pack
  std::string host_path;   // the folder's or pack's own path, absolute
};

// A folder, a zipped pack (any letter case), or an art file whose folder is
// shown with the file highlighted. A damaged pack is reported before any
// screen is touched. False, with the message written, when it names none.
bool resolve_argument(const std::string& dir, bool modern, Shown* shown) {
  shown->root = dir;
  std::error_code ec;  // a folder gone is said below
  shown->host_path =
      std::filesystem::absolute(dir.empty() ? "." : dir, ec).lexically_normal();
  struct stat st;
  const bool exists = !dir.empty() && ::stat(dir.c_str(), &st) == 0;
  if (dir.empty() || (exists && S_ISDIR(st.st_mode))) {
    if (!readable_folder(dir.empty() ? "." : dir)) {
      std::cerr << "packview: "
                << (dir.empty() ? "the current folder" : pc::printable(dir))
                << " is not a readable folder\n";
      return false;
    }
    shown->title = folder_title(dir);
  } else if (modern ? pc::is_zip_name(dir)
                    : pc::pack_kind_for_name(dir) == pc::PackKind::kZip) {
    // Classic mode opens zips only, as it always has.
    std::string why;
    shown->pack = modern ? pc::make_zip_tree_source(dir, &why)
                         : pc::make_zip_source(dir, &why);
    if (!shown->pack) {
      std::cerr << "packview: " << pc::printable(why) << '\n';
      return false;
    }
    shown->root.clear();
    shown->title = std::filesystem::path(dir).filename().string();
  } else if (exists && S_ISREG(st.st_mode)) {
    const std::filesystem::path file(dir);
    shown->root = file.has_parent_path() ? file.parent_path().string() : ".";
    shown->start_name = file.filename().string();
    shown->host_path =
        std::filesystem::absolute(shown->root, ec).lexically_normal();
    if (!readable_folder(shown->root)) {
      std::cerr << "packview: " << pc::printable(shown->root)
                << " is not a readable folder\n";
      return false;
    }
    shown->title = folder_title(shown->root);
  } else {
    std::cerr << "packview: " << pc::printable(dir)
              << " is not a readable folder, zip pack or file\n";
    return false;
  }
  return true;
}

using Program = std::function<program::Result(const program::Options&)>;

// What the user is told once the back-end has finished (a terminal back-end
// has left its alternate screen, so the lines stay where the user can read
// them): the message the program ended with, the files the menu left out,
// the outputs that failed. Returns the exit status.
int report_end(const program::Result& result, const std::string& message,
               pc::Backend& backend) {
  if (!message.empty())
    std::cerr << "packview: " << pc::printable(message) << '\n';
  if (result.files_left_out > 0) {
    std::cerr << "packview: " << result.files_left_out
              << (result.files_left_out == 1 ? " file was" : " files were")
              << " left out of the menu, which holds " << catalogue::kMaxEntries
              << " at most\n";
  }
  for (const std::string& failure : backend.output_failures()) {
    if (failure == message) continue;  // the log that ended the run
    std::cerr << "packview: " << pc::printable(failure) << '\n';
  }
  return backend.output_failures().empty() ? result.status : kStatusFailure;
}

// Brings up the back-end and a machine showing `shown`, runs `program` on
// it with `options`, and reports how it ended.
int run_on_machine(const std::string& backend_name,
                   const pc::BackendSettings& settings, Shown shown,
                   program::Options options, const Program& program) {
  std::string why_not;
  std::unique_ptr<pc::Backend> backend =
      make_backend(backend_name, settings, &why_not);
  if (!backend) {
    std::cerr << "packview: " << pc::printable(why_not) << '\n';
    return kStatusCannotStart;
  }

  auto machine = std::make_unique<pc::Machine>(backend.get());
  pc::Machine::make_current(machine.get());
  machine->files.set_source(
      shown.pack
          ? std::move(shown.pack)
          : pc::make_directory_source(shown.root.empty() ? "." : shown.root));
  machine->files.set_label(settings.title);
  // The view's pieces are named by their collection paths (the host's
  // path down through folders and packs), to the host's picture maker and
  // for favourites; the gallery's names are drawn in the installed VGA font.
  std::string collection_root = shown.host_path;
  while (collection_root.size() > 1 && collection_root.back() == '/')
    collection_root.pop_back();
  machine->files.set_collection_root(collection_root);
  machine->load_rom_font = [files = settings.files](pc::RomFont* font) {
    return files != nullptr && load_installed_rom_font(*files, font);
  };
  // The pieces a search of the index finds open through the whole
  // collection.
  machine->search.open_collection = [] { return pc::make_collection_source(); };
  // The file named on the command line, by the 8.3 name the catalogue will
  // hold (the view is listed once, so the scan sees the same aliases); in
  // modern mode by its real name.
  if (options.modern) {
    options.start_entry = shown.start_name;
  } else if (!shown.start_name.empty()) {
    for (const pc::DosEntry& entry : machine->files.entries())
      if (entry.real_name == shown.start_name)
        options.start_entry = entry.short_name;
  }
#ifndef __EMSCRIPTEN__
  // Modern mode's gallery takes its pictures from a maker on all cores,
  // kept in the thumbnail cache.
  if (options.modern) machine->thumbnails = make_run_thumbnail_maker(settings);
#endif
#ifdef PACKVIEW_HAVE_INDEX
  // Modern mode's menu searches the whole collection through the index,
  // and marks favourites by the paths the index gives pieces; the search
  // reads the favourites file for fav:.
  if (options.modern) {
    const std::string favourites =
        pc::favourites_path(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
    machine->search.index = collection::make_search_service(
        collection::default_index_path(std::getenv("XDG_CACHE_HOME"),
                                       std::getenv("HOME")),
        favourites);
    machine->favourites = make_favourites(favourites);
  }
#endif
  machine->fail_allocation_number(settings.fail_allocation);
  pc::_fmode = pc::O_TEXT_MODE;  // as the run-time library starts
  pc::setvect(pc::kKeyboardInterrupt, &pc::Machine::bios_keyboard_routine);

  program::Result result;
  std::string message;
  try {
    backend->attach(*machine);
    result = program(options);
  } catch (const pc::ProgramExit& exit) {
    result.status = exit.status;
    message = exit.message;
  } catch (const std::exception& e) {
    result.status = kStatusFailure;
    message = e.what();
  }
  // However the program ended, the system's keyboard routine is back.
  pc::setvect(pc::kKeyboardInterrupt, &pc::Machine::bios_keyboard_routine);
  backend->finish(machine->final_state(result.status));
  const int status = report_end(result, message, *backend);
  pc::Machine::make_current(nullptr);
  return status;
}

// The hidden query that the ./run script makes.
constexpr const char* kNamesQuery = "--names-what-to-show";

int run_program(int argc, char** argv, const Program& program) {
  // The zip library turns every header's DOS time into local time, and with
  // TZ unset the C library looks at /etc/localtime again on each conversion:
  // most of the time a big pack took to open. Naming that same zone keeps
  // local time as it was and lets the C library load it once.
  if (std::getenv("TZ") == nullptr) ::setenv("TZ", ":/etc/localtime", 0);
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (!args.empty() && args.front() == kNamesQuery)
    return names_what_to_show({args.begin() + 1, args.end()}) ? 0 : 1;

  CommandLine cl;
  if (!parse(args, &cl)) return kStatusBadCommandLine;
  if (cl.help || cl.version) return print_help_or_version(cl);
  if (wants_collection(cl)) return run_collection(cl);

  program::Options options;
  options.modern = decide_modern(cl, args);
  options.decoding = decoding_for(cl, options.modern);
  cl.settings.files = &pc::posix_host_files();
  if (cl.export_given) return run_export(cl, options.decoding);

  Shown shown;
  if (!resolve_argument(cl.dir, options.modern, &shown))
    return kStatusCannotStart;
  pc::BackendSettings settings = cl.settings;
  settings.modern = options.modern;
  settings.title = shown.title;
  options.viewer.slideshow = options.modern && cl.slideshow;
  options.sort = cl.sort;
  options.viewer.baud = cl.baud;
  options.viewer.mute = cl.mute;
  options.viewer.play_first = options.modern && asks_for_playback(args);
  options.shuffle = cl.shuffle;
  if (options.modern)
    options.seed = cl.seed ? *cl.seed : std::random_device{}();
  if (cl.settings.nine_dot || cl.settings.eight_dot)
    options.viewer.nine_dot = cl.settings.nine_dot;
  if (cl.settings.aspect || cl.settings.no_aspect)
    options.viewer.stretched = cl.settings.aspect;
  return run_on_machine(cl.backend, settings, std::move(shown),
                        std::move(options), program);
}

}  // namespace

int run_packview(int argc, char** argv,
                 program::Result (*program)(const program::Options&)) {
  return run_program(argc, argv, program);
}

int run_packview(int argc, char** argv, int (*program)()) {
  return run_program(argc, argv, [program](const program::Options&) {
    program::Result result;
    result.status = program();
    return result;
  });
}

}  // namespace host
