// The command line of packview.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "art/ansi_state.h"
#include "catalogue/browse_list.h"
#include "platform/backend_settings.h"

namespace host {

struct CommandLine {
  std::string backend;  // "headless", "window", "terminal"; empty: choose
  pc::BackendSettings settings;
  std::string dir;  // a folder, a PACK.zip or a FILE; empty: the current folder
  // --export FILE OUT.png: write the piece as a picture and exit.
  bool export_given = false;
  std::string export_file;
  std::string export_png;
  // The collection index: --index DIR... (with --report, or --report
  // alone, the damage recorded), --reindex DIR... and --search QUERY.
  bool index = false;
  bool reindex = false;
  bool report = false;
  bool search_given = false;
  std::string search;
  std::vector<std::string> index_dirs;
  // --export FILE... DIR... PACK.zip... OUTDIR/: every input before the
  // output folder, in order (export_file first).
  std::vector<std::string> export_inputs;
  bool force = false;       // --force: exports replace existing pictures
  int thumbnail_width = 0;  // --thumbnail WIDTH; 0: full size
  // --thumbnail SIZE FILE OUT.png: the picture's top SIZE rows; 0: all.
  int thumbnail_height = 0;
  int jobs = 0;  // --jobs N: export threads; 0: one a core
  // --export DIR|PACK --contact-sheet OUT.png: the gallery as one picture.
  std::string contact_sheet;
  art::DecoderMode decoder = art::DecoderMode::kClassic;  // --decoder
  bool decoder_given = false;
  bool slideshow = false;  // --slideshow (modern mode)
  // --sort ORDER: the order of modern mode's list (catalogue::sort_for_text).
  catalogue::BrowseSort sort;
  int baud = -1;         // --baud N: the playback rate; -1 the default
  bool mute = false;     // --mute: playback plays no music
  bool shuffle = false;  // --shuffle
  // --seed
  std::optional<uint32_t> seed;
  // --modern; --classic turns it off again and leaves the settings file
  // unread.
  bool modern = false;
  bool help = false;
  bool version = false;
};

// Whether the command line asks for one of the index commands.
inline bool wants_collection(const CommandLine& cl) {
  return cl.index || cl.reindex || cl.report || cl.search_given;
}

// Reads the arguments after the program name. Options take their value as
// --opt=value or --opt value. False with the reason when they make no sense.
bool parse_command_line(const std::vector<std::string>& args, CommandLine* cl,
                        std::string* error);

// True when `args` hold --classic among their options.
bool asks_for_classic(const std::vector<std::string>& args);
// True when `args` hold --baud among their options: the command line asks
// for playback (a settings file's --baud gives only the rate).
bool asks_for_playback(const std::vector<std::string>& args);

// One line per option, for --help.
std::string help_text();
// The short usage line for a bad command line.
std::string usage_line();

}  // namespace host
