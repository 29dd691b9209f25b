/*
 * Turns the program's arguments into a CommandLine in one pass from left to right, driven by a
 * table of options whose setters check and store their own values; the help text is built from the
 * same table. Words that are not options are sorted into folders to index, export inputs or the
 * one thing to view, depending on what the command line has asked for so far. Once the pass is
 * done, combinations that make no sense are turned down, and last the files on disk are compared
 * so that no output lands on an input. Failures come back as false with a sentence in *error.
 * Nothing here runs a command; it only fills in fields.
 */
#include "host/command_line.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

#include "art/ansi_screen.h"
#include "art/loaded_art.h"
#include "host/backends.h"
#include "host/batch_export.h"
#include "services/zip_source.h"

namespace host {

namespace {

using Setter = std::function<bool(CommandLine&, const std::string& value)>;

// One row of the option table. The setter returns false to refuse a value, and parse_command_line
// then writes the message, falling back on the value's name from this row. A switch's setter is
// called with an empty string.
struct Option {
  const char* name;   // without the dashes
  const char* value;  // the value's name in --help; null for a switch
  const char* help;
  Setter set;
};

// Takes plain digits only, so a sign, a space or an empty string is refused, and *out is written
// only on success. Leading zeros pass: "007" is 7.
bool parse_number(const std::string& s, long long low, long long high,
                  long long* out) {
  // Eighteen digits stay below the limit of a 64-bit long long (about 9.2 * 10^18), so strtoll
  // below cannot overflow and needs no errno check.
  if (s.empty() || s.size() > 18) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  const long long n = std::strtoll(s.c_str(), nullptr, 10);
  if (n < low || n > high) return false;
  *out = n;
  return true;
}

// "AxB" with A and B within their ranges.
bool parse_size(const std::string& s, long long low_a, long long high_a,
                long long low_b, long long high_b, int* a, int* b) {
  // The split is at the first 'x': "80x25" gives 80 and 25, while "80x25x1" fails because "25x1"
  // is not all digits. Both halves must pass before either output is written.
  const size_t x = s.find('x');
  long long first = 0, second = 0;
  if (x == std::string::npos ||
      !parse_number(s.substr(0, x), low_a, high_a, &first) ||
      !parse_number(s.substr(x + 1), low_b, high_b, &second))
    return false;
  *a = static_cast<int>(first);
  *b = static_cast<int>(second);
  return true;
}

// The table is built on the first call and never changes afterwards, so the parser may keep a
// pointer to a row. The order of the rows is the order of the help.
const std::vector<Option>& options() {
  static const std::vector<Option> table = {
      {"backend", "NAME",
       "headless, window or terminal (default: window, else terminal)",
       [](CommandLine& cl, const std::string& v) {
         const auto table = backend_table();
         // The accepted names come from backend_table(), but the message for a refused one is
         // spelled out in parse_command_line, so the two have to be kept in step.
         if (std::none_of(table.begin(), table.end(),
                          [&v](const BackendEntry& e) { return v == e.name; }))
           return false;
         cl.backend = v;
         return true;
       }},
      {"keys", "FILE", "headless: the key script",
       [](CommandLine& cl, const std::string& v) {
         cl.settings.keys_file = v;
         // An empty name, as in "--keys=", is refused here, because an empty field means that the
         // option was not given. The other file options do the same.
         return !v.empty();
       }},
      {"screen", "FILE", "the 4000-byte screen showing at start",
       [](CommandLine& cl, const std::string& v) {
         cl.settings.screen_file = v;
         return !v.empty();
       }},
      {"cursor", "COL,ROW", "the cursor position at start, from 1",
       [](CommandLine& cl, const std::string& v) {
         const size_t comma = v.find(',');
         long long col = 0, row = 0;
         if (comma == std::string::npos ||
             !parse_number(v.substr(0, comma), 1, 80, &col) ||
             !parse_number(v.substr(comma + 1), 1, 25, &row))
           return false;
         // Reached only when both numbers are in range, so "10,5" sets column 10 and row 5, and
         // "10,26" leaves all three fields alone.
         cl.settings.cursor_given = true;
         cl.settings.cursor_col = static_cast<int>(col);
         cl.settings.cursor_row = static_cast<int>(row);
         return true;
       }},
      {"screen-size", "COLSxROWS",
       "headless: the screen that fits, for modern mode's text modes "
       "(80x25 to 256x120; default 80x25)",
       [](CommandLine& cl, const std::string& v) {
         return parse_size(v, 80, 256, 25, 120, &cl.settings.screen_columns,
                           &cl.settings.screen_rows);
       }},
      {"frame-log", "FILE", "headless: one JSON line per displayed frame",
       [](CommandLine& cl, const std::string& v) {
         cl.settings.frame_log = v;
         return !v.empty();
       }},
      {"snap", "FRAME:FILE.png", "write displayed frame FRAME as a PNG",
       [](CommandLine& cl, const std::string& v) {
         // Splitting at the first colon lets the file name hold more of them: "12:a:b.png" is
         // frame 12 into "a:b.png". Frames count from 1, and an empty file name is refused.
         const size_t colon = v.find(':');
         long long frame = 0;
         if (colon == std::string::npos ||
             !parse_number(v.substr(0, colon), 1, 1'000'000'000'000LL,
                           &frame) ||
             colon + 1 == v.size())
           return false;
         // Snapshots add up, so the option may be given several times, unlike most others, where
         // the last value wins.
         cl.settings.snaps.emplace_back(static_cast<uint64_t>(frame),
                                        v.substr(colon + 1));
         return true;
       }},
      {"font", "FILE", "the font for the screen (default: the VGA font)",
       [](CommandLine& cl, const std::string& v) {
         cl.settings.font_file = v;
         return !v.empty();
       }},
      {"9dot", nullptr, "9-dot cells, 720 pixels wide, whatever the piece says",
       [](CommandLine& cl, const std::string&) {
         // The two cell widths exclude each other, so each switch clears the other and the last
         // one given wins. With neither set, the piece's own SAUCE setting can count. The aspect
         // switches work the same way.
         cl.settings.nine_dot = true;
         cl.settings.eight_dot = false;
         return true;
       }},
      {"8dot", nullptr, "8-dot cells, 640 pixels wide, whatever the piece says",
       [](CommandLine& cl, const std::string&) {
         cl.settings.eight_dot = true;
         cl.settings.nine_dot = false;
         return true;
       }},
      {"aspect", nullptr,
       "stretch to the 4:3 of a CRT, whatever the piece says",
       [](CommandLine& cl, const std::string&) {
         cl.settings.aspect = true;
         cl.settings.no_aspect = false;
         return true;
       }},
      {"no-aspect", nullptr, "never stretch, whatever the piece says",
       [](CommandLine& cl, const std::string&) {
         cl.settings.no_aspect = true;
         cl.settings.aspect = false;
         return true;
       }},
      {"fullscreen", nullptr, "window: start full screen",
       [](CommandLine& cl, const std::string&) {
         cl.settings.fullscreen = true;
         return true;
       }},
      {"decoder", "NAME",
       "classic (default) or standard (ECMA-48; wide, tall, iCE art)",
       [](CommandLine& cl, const std::string& v) {
         if (v != "classic" && v != "standard") return false;
         cl.decoder = v == "standard" ? art::DecoderMode::kStandard
                                      : art::DecoderMode::kClassic;
         // Remembers that the choice was explicit, so that the file manager's form of --thumbnail
         // does not replace it with the standard decoder.
         cl.decoder_given = true;
         return true;
       }},
      {"modern", nullptr,
       "long names, folders and packs, SAUCE columns, search, info panel, "
       "text modes as large as the window or terminal, a preview from 132 "
       "columns (implies --decoder=standard)",
       [](CommandLine& cl, const std::string&) {
         cl.modern = true;
         return true;
       }},
      {"slideshow", nullptr,
       "modern mode: a slideshow of every piece below the folder, at once",
       [](CommandLine& cl, const std::string&) {
         cl.slideshow = true;
         return true;
       }},
      {"sort", "ORDER",
       "modern mode: the list's order, name (default), author, group, year "
       "or size, with ,reversed after it for the other way round",
       [](CommandLine& cl, const std::string& v) {
         const auto sort = catalogue::sort_for_text(v);
         // An order that cannot be read leaves the earlier one in place and makes the setter fail.
         if (sort) cl.sort = *sort;
         return sort.has_value();
       }},
      {"baud", "N",
       "modern mode: play each piece as it arrived over a modem of N bits a "
       "second (300, 1200, 2400, 9600, 14400, 19200, 28800, 38400, 57600, "
       "115200; 0 unlimited), FILE at once; in the settings file the rate of "
       "p and of animations; with --export FILE OUT.gif, the playback as an "
       "animated GIF",
       [](CommandLine& cl, const std::string& v) {
         long long n = 0;
         // The range check keeps the number small enough for the cast to int; is_baud_rate then
         // decides, so a number within the range that is not a listed rate is still refused.
         if (!parse_number(v, 0, art::kBaudRates[art::kBaudRates.size() - 2],
                           &n) ||
             !art::is_baud_rate(static_cast<int>(n)))
           return false;
         cl.baud = static_cast<int>(n);
         return true;
       }},
      {"mute", nullptr, "modern mode: playback plays no music",
       [](CommandLine& cl, const std::string&) {
         cl.mute = true;
         return true;
       }},
      {"shuffle", nullptr, "modern mode: the slideshow in a random order",
       [](CommandLine& cl, const std::string&) {
         cl.shuffle = true;
         return true;
       }},
      {"seed", "N",
       "the slideshow's shuffle from seed N (0 to 4294967295): the same "
       "order each run",
       [](CommandLine& cl, const std::string& v) {
         long long n = 0;
         // The upper bound is 2^32 - 1, the largest value a uint32_t holds, so the cast loses
         // nothing. The field is optional, which keeps seed 0 apart from no seed at all.
         if (!parse_number(v, 0, 4294967295LL, &n)) return false;
         cl.seed = static_cast<uint32_t>(n);
         return true;
       }},
      {"classic", nullptr,
       "the classic program, whatever the settings file says (the default)",
       [](CommandLine& cl, const std::string&) {
         // Between --modern and --classic the last one wins for this field. Whether --classic
         // appears at all is a separate question, answered by asks_for_classic.
         cl.modern = false;
         return true;
       }},
      {"export", "FILE OUT.png",
       "write FILE as a PNG (OUT.txt: its text) and exit; "
       "FILE|DIR|PACK.zip... OUTDIR/: each "
       "piece",
       [](CommandLine&, const std::string&) { return false; }},
      {"index", nullptr,
       "build or update the index of the art in DIR... and exit",
       [](CommandLine& cl, const std::string&) {
         cl.index = true;
         return true;
       }},
      {"reindex", nullptr, "rebuild the index of DIR... from nothing",
       [](CommandLine& cl, const std::string&) {
         cl.reindex = true;
         return true;
       }},
      {"report", nullptr, "list the damaged files and members in the index",
       [](CommandLine& cl, const std::string&) {
         cl.report = true;
         return true;
       }},
      {"search", "QUERY", "print the indexed pieces matching QUERY, and exit",
       [](CommandLine& cl, const std::string& v) {
         // A flag of its own is needed because the query may be empty: "--search=" is accepted and
         // still counts as a search.
         cl.search_given = true;
         cl.search = v;
         return true;
       }},
      {"force", nullptr, "export: replace pictures that already exist",
       [](CommandLine& cl, const std::string&) {
         cl.force = true;
         return true;
       }},
      {"thumbnail", "WIDTH",
       "export: pictures scaled down to WIDTH pixels; --thumbnail SIZE FILE "
       "OUT.png: the top of FILE in a SIZE square, as file managers ask",
       [](CommandLine& cl, const std::string& v) {
         long long n = 0;
         // Zero is refused because it stands for full-size pictures in the field.
         if (!parse_number(v, 1, 65535, &n)) return false;
         cl.thumbnail_width = static_cast<int>(n);
         return true;
       }},
      {"jobs", "N", "export: threads (default: one a core)",
       [](CommandLine& cl, const std::string& v) {
         long long n = 0;
         if (!parse_number(v, 1, 1024, &n)) return false;
         cl.jobs = static_cast<int>(n);
         return true;
       }},
      // The gallery's graphics mode and its picture of a whole folder.
      {"pixel-size", "WxH",
       "headless: the graphics mode that fits, in pixels (320x200 to "
       "7680x4320; default: the screen size's cells of 8x16)",
       [](CommandLine& cl, const std::string& v) {
         return parse_size(v, 320, 7680, 200, 4320, &cl.settings.pixel_width,
                           &cl.settings.pixel_height);
       }},
      {"contact-sheet", "OUT.png",
       "export: the gallery of DIR or PACK as one picture, names under the "
       "tiles",
       [](CommandLine& cl, const std::string& v) {
         cl.contact_sheet = v;
         return !v.empty();
       }},
      {"fail-alloc", "N", "tests: the Nth allocation fails",
       [](CommandLine& cl, const std::string& v) {
         long long n = 0;
         if (!parse_number(v, 1, 1'000'000'000, &n)) return false;
         cl.settings.fail_allocation = static_cast<int>(n);
         return true;
       }},
      {"help", nullptr, "show this help and exit",
       [](CommandLine& cl, const std::string&) {
         cl.help = true;
         return true;
       }},
      {"version", nullptr, "show the version and exit",
       [](CommandLine& cl, const std::string&) {
         cl.version = true;
         return true;
       }},
  };
  return table;
}

// Declared here because parse_command_line ends with it. The body follows in a second unnamed
// namespace, which is the same namespace within one source file.
bool outputs_spare_inputs(const CommandLine& cl, std::string* error);

}  // namespace

// *cl is not reset first: fields that no argument touches keep what the caller put there. After a
// failure it holds whatever was set before the bad argument, so it should not be used then.
bool parse_command_line(const std::vector<std::string>& args, CommandLine* cl,
                        std::string* error) {
  bool options_end = false;
  bool have_dir = false;
  // Indexing takes any number of folders.
  bool many_dirs = false;
  // This look ahead is needed because folders may come before the command, as in "A B --index". It
  // compares bare words without knowing which are values, so "--keys --index DIR" sets the flag
  // too; the last branch of the checks below deals with folders collected that way.
  for (const std::string& arg : args) {
    if (arg == "--") break;
    if (arg == "--index" || arg == "--reindex") many_dirs = true;
  }
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Besides ordinary words, an empty argument and a lone "-" count as names here, and so does
    // everything after "--".
    if (options_end || arg.size() < 2 || arg[0] != '-') {
      if (many_dirs) {
        cl->index_dirs.push_back(arg);
        continue;
      }
      // In "--export A B C/", A is first the input and B the output; on reaching C/, B moves to
      // the inputs and C/ becomes the output. Each further word shifts the output along in the
      // same way.
      if (cl->export_given) {
        // More inputs: the last argument is the output folder.
        cl->export_inputs.push_back(cl->export_png);
        cl->export_png = arg;
        continue;
      }
      // --thumbnail SIZE FILE OUT.png, as a desktop's file manager runs
      // it: the top of FILE fitting a square of SIZE pixels, decoded as
      // modern mode decodes unless --decoder says otherwise.
      if (have_dir && cl->thumbnail_width > 0 && !cl->export_given) {
        cl->export_given = true;
        cl->export_file = cl->dir;
        cl->export_inputs = {cl->dir};
        cl->export_png = arg;
        cl->thumbnail_height = cl->thumbnail_width;
        if (!cl->decoder_given) cl->decoder = art::DecoderMode::kStandard;
        // FILE was taken for the thing to view when it was read. It has to be forgotten here, or
        // the check after the loop would refuse it as a folder given beside an export.
        cl->dir.clear();
        have_dir = false;
        continue;
      }
      if (have_dir) {
        *error = "one folder, pack or file only, not also '" + arg + "'";
        return false;
      }
      cl->dir = arg;
      have_dir = true;
      continue;
    }
    // Only the first "--" is swallowed; a second one is past the end of the options and is taken
    // as a name.
    if (arg == "--") {
      options_end = true;
      continue;
    }
    // The one option with two values.
    if (arg == "--export" || arg.rfind("--export=", 0) == 0) {
      // This branch runs before the table lookup, so the table's export row serves the help alone;
      // its setter refuses everything.
      std::string file;
      if (arg == "--export") {
        if (i + 1 < args.size()) file = args[++i];
      } else {
        file = arg.substr(std::string("--export=").size());
      }
      // A contact sheet names its picture in its own option instead.
      const bool sheet =
          i + 1 < args.size() && args[i + 1].rfind("--contact-sheet", 0) == 0;
      // At this point i is on FILE, or on the joined "--export=FILE", so i + 1 is the output. When
      // a contact sheet option stands there, it is left unread for the next turn of the loop and
      // export_png stays as it is.
      if (file.empty() ||
          (!sheet && (i + 1 >= args.size() || args[i + 1].empty()))) {
        *error = "--export needs FILE OUT.png";
        return false;
      }
      cl->export_given = true;
      cl->export_file = file;
      // A repeated --export starts the list of inputs afresh instead of adding to it.
      cl->export_inputs = {file};
      if (!sheet) cl->export_png = args[++i];
      continue;
    }
    if (arg.compare(0, 2, "--") != 0) {
      *error = "unknown option '" + arg + "'";
      return false;
    }
    // Only the first '=' separates name from value, so "--snap=1:a=b.png" gives the name "snap"
    // and the value "1:a=b.png".
    const size_t equals = arg.find('=');
    const std::string name = arg.substr(
        2, equals == std::string::npos ? std::string::npos : equals - 2);
    const Option* option = nullptr;
    for (const Option& o : options())
      if (name == o.name) option = &o;
    if (option == nullptr) {
      *error = "unknown option '--" + name + "'";
      return false;
    }
    std::string value;
    // A switch refuses any '=', even "--force=" with nothing after it. An option with a value
    // takes the next argument whatever it looks like, so "--search -x" searches for "-x"; an empty
    // value is left to the setter to judge.
    if (option->value == nullptr) {
      if (equals != std::string::npos) {
        *error = "--" + name + " takes no value";
        return false;
      }
    } else if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      *error = "--" + name + " needs " + option->value;
      return false;
    }
    if (!option->set(*cl, value)) {
      // Three options list their accepted words; the others show the value's name from the table,
      // as in "--cursor wants COL,ROW, not '90,1'".
      const std::string wants =
          name == "backend"   ? "headless, window or terminal"
          : name == "decoder" ? "classic or standard"
          : name == "sort"    ? "name, author, group, year or size, "
                                "each alone or with ,reversed"
                              : option->value;
      *error = "--" + name + " wants " + wants + ", not '" + value + "'";
      return false;
    }
  }
  // Names after --export join its inputs, so this catches one that came before it, as in "A
  // --export B C.png".
  if (cl->export_given && have_dir) {
    *error = "--export takes FILE OUT.png, not also '" + cl->dir + "'";
    return false;
  }
  // The sheet's name takes the place of OUT.png, so an output picked up from --export or from a
  // later word is a contradiction.
  if (!cl->contact_sheet.empty() &&
      (!cl->export_given || !cl->export_png.empty())) {
    *error = "--contact-sheet goes with --export DIR|PACK alone";
    return false;
  }
  if (wants_collection(*cl)) {
    // Index, reindex and report count as one command because they may be combined; a search or an
    // export beside them makes two.
    const int commands = (cl->index || cl->reindex || cl->report ? 1 : 0) +
                         (cl->search_given ? 1 : 0) +
                         (cl->export_given ? 1 : 0);
    if (commands > 1) {
      *error = "--search, --export and --index/--reindex/--report go alone";
      return false;
    }
    if (cl->search_given && have_dir) {
      *error = "--search searches the whole index, not '" + cl->dir + "'";
      return false;
    }
    // Without --index or --reindex a folder lands in dir, where a bare --report has no use for it.
    if (cl->report && !cl->index && !cl->reindex && have_dir) {
      *error = "--report lists the index, not '" + cl->dir +
               "' (--index --report DIR... updates it first)";
      return false;
    }
    // "--index --report" may go without folders, while "--reindex --report" may not.
    if ((cl->index || cl->reindex) && cl->index_dirs.empty() &&
        !(cl->index && cl->report)) {
      *error = std::string(cl->reindex ? "--reindex" : "--index") +
               " needs one folder or more";
      return false;
    }
  } else if (!cl->index_dirs.empty()) {
    // Folders were taken for an index command that never came.
    cl->dir = cl->index_dirs.front();
  }
  // This comes last because it needs the final fields and looks at the disk.
  return outputs_spare_inputs(*cl, error);
}

namespace {

// No file the run writes (the frame log, snapshots) may be one it reads:
// the key script, the screen, the font, the pack or file it views, what it
// exports, or a piece of the folder it views. A batch export writes into a
// folder, which its target names.
bool outputs_spare_inputs(const CommandLine& cl, std::string* error) {
  namespace fs = std::filesystem;
  // Passing an error code keeps is_directory from throwing; a path that cannot be examined then
  // counts as no folder.
  std::error_code ec;
  // Several inputs with a last word such as "C.png" that is no folder are refused here, before
  // anything is written. A contact sheet is left out, as its picture is named in its own option.
  if (cl.export_given && cl.contact_sheet.empty() &&
      is_batch_export(cl.export_inputs, cl.export_png) &&
      cl.export_png.back() != '/' && !fs::is_directory(cl.export_png, ec)) {
    *error = "a batch export writes into a folder: end '" + cl.export_png +
             "' with '/'";
    return false;
  }
  // Each pair is a label for the message and a path. Options that were not given have empty paths,
  // which have no identity and so match nothing. Labels starting with "--" are worded as "the file
  // of" that option.
  std::vector<std::pair<std::string, std::string>> inputs = {
      {"--keys", cl.settings.keys_file},
      {"--screen", cl.settings.screen_file},
      {"--font", cl.settings.font_file},
      {"the art viewed", cl.dir}};
  for (const std::string& input : cl.export_inputs)
    inputs.emplace_back("the art exported", input);
  std::vector<std::pair<std::string, std::string>> outputs = {
      {"--frame-log", cl.settings.frame_log},
      {"--contact-sheet", cl.contact_sheet}};
  for (const auto& [frame, file] : cl.settings.snaps)
    outputs.emplace_back("--snap", file);
  // A one-file export's picture is checked here too; a batch export's,
  // each under its folder, as it is written.
  if (cl.export_given && !is_batch_export(cl.export_inputs, cl.export_png))
    outputs.emplace_back("--export", cl.export_png);
  // The folder viewed: DIR, the folder of FILE, or the current one.
  std::string viewed = cl.dir.empty() ? "." : cl.dir;
  if (!cl.dir.empty() && !fs::is_directory(cl.dir, ec) &&
      !pc::is_zip_name(cl.dir)) {
    // "art/A.ANS" gives "art", and a bare "A.ANS" has an empty parent, which stands for the
    // current folder.
    viewed = fs::path(cl.dir).parent_path().string();
    if (viewed.empty()) viewed = ".";
  }
  // Left empty for an export or a zipped pack, which view no folder on disk; that switches off the
  // folder check at the end of the loop.
  const auto viewed_folder = cl.export_given || pc::is_zip_name(cl.dir)
                                 ? std::nullopt
                                 : file_identity(viewed);
  for (const auto& [option, output] : outputs) {
    // Comparing identities rather than spellings catches "k.txt" against "./k.txt" and a link to
    // the same file. An output that does not exist yet has no identity and can replace nothing, so
    // it skips both checks.
    const auto target = file_identity(output);
    if (!target) continue;
    for (const auto& [what, input] : inputs) {
      if (file_identity(input) == target) {
        *error = option + " " + output + " is also " +
                 (what.rfind("--", 0) == 0 ? "the file of " + what : what) +
                 ": an output never replaces an input";
        return false;
      }
    }
    const fs::path path(output);
    std::string folder = path.parent_path().string();
    if (folder.empty()) folder = ".";
    const std::string name = path.filename().string();
    // Reached only for an output that already exists. In the folder viewed, it is refused when its
    // name is that of art or a pack; another existing file there, such as a log from an earlier
    // run, may be written again.
    if (viewed_folder && file_identity(folder) == viewed_folder &&
        (art::kind_for_name(name) || pc::is_zip_name(name))) {
      *error = option + " " + output +
               " is a piece of the folder viewed: an output never replaces "
               "an input";
      return false;
    }
  }
  return true;
}

}  // namespace

// Scans the bare words without parsing, so it works on arguments that parse_command_line would
// refuse. The rate is not checked, and a "--baud" standing as another option's value counts as
// well.
bool asks_for_playback(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == "--") return false;
    if (arg == "--baud" || arg.rfind("--baud=", 0) == 0) return true;
  }
  return false;
}

// Order does not matter here: "--classic --modern" gives true, although parsing the same arguments
// leaves modern set. Only the exact word counts, since the switch takes no value.
bool asks_for_classic(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == "--") return false;
    if (arg == "--classic") return true;
  }
  return false;
}

// Also the first line of help_text, so a change here shows in both places.
std::string usage_line() {
  return "usage: packview [--backend=headless|window|terminal] [OPTION]... "
         "[DIR | PACK.zip | FILE]";
}

// The introduction and the closing notes are wrapped by hand, while the option list between them
// comes from the table, so a new row there needs no change here.
std::string help_text() {
  std::string out =
      usage_line() + "\n" +
      "       packview --index [--report] DIR... | --reindex DIR... | "
      "--search QUERY\n" +
      "\npackview --modern browses whole collections: folders of packs, zips "
      "in zips,\nevery format, sorting, favourites, a search of everything "
      "indexed. The line\n--modern in ~/.config/packview/packview.conf (the "
      "settings file, below) makes\nit the default; without it packview is "
      "the classic program.\n\n"
      "Views the text-mode art (*.ANS, *.BIN) in DIR, in a zipped "
      "pack, or in the folder\nof FILE with FILE highlighted; "
      "with no argument, in the current folder.\n"
      "--index keeps an index of every piece under folders of packs (zips in "
      "zips too)\nby SAUCE fields and NFO/DIZ text, in "
      "$XDG_CACHE_HOME/packview (else ~/.cache/\npackview); --search finds "
      "the pieces matching every word of QUERY: author:NAME\ngroup:NAME "
      "title:WORDS year:1996 year:1994-1996 format:ans width:>80 "
      "height:<=25\nfav:yes (the favourites marked with * in the menu) or a "
      "free word (any SAUCE\ntext, the name, the pack's NFO/DIZ). In the menu "
      "of --modern, ? runs the same\nsearch and lists the pieces it finds; "
      "F1 there lists every key.\n\n";
  for (const Option& o : options()) {
    std::string left = std::string("  --") + o.name;
    if (o.value != nullptr) left += std::string(" ") + o.value;
    // Pads the left column to 25 characters but keeps at least two spaces before the help: "
    // --keys FILE" grows from 13 to 25, and "  --screen-size COLSxROWS", already 25 long, goes to
    // 27.
    left.resize(std::max<size_t>(left.size() + 2, 25), ' ');
    out += left + o.help + "\n";
  }
  out +=
      "\nWithout --9dot or --8dot, --aspect or --no-aspect, export and the "
      "standard\ndecoding's viewer take a piece's SAUCE letter spacing and "
      "aspect ratio.\n";
  out +=
      "\nSettings: $XDG_CONFIG_HOME/packview/packview.conf, else "
      "~/.config/packview/packview.conf,\none long option a line as on the "
      "command line ('#' starts a comment); the\ncommand line wins, and "
      "--classic leaves the file unread.\n";
  return out;
}

}  // namespace host
