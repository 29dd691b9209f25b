// packview --export FILE OUT.png: one art file as a picture, the way the
// viewer would show it, without a screen.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "art/loaded_art.h"
#include "art/look.h"
#include "platform/backend_settings.h"
#include "platform/dos_files.h"
#include "platform/render/renderer.h"
#include "platform/thumbnail_service.h"
#include "services/png_stream.h"

namespace host {

// The rows of `file` that the viewer can bring on screen (rows 0 to h - 2 of
// the h rows it is handed), drawn in the standard colours with the font and
// cell width of `settings` and written to `out_png`, decoded with
// `mode`. An ANSI file goes through the decoder; a BIN file
// (by its extension, in any case) gives its first 25 rows in classic mode,
// all of them in standard mode; the other formats (art::kind_for_name, then
// art::kind_for_content) load alike in both modes, in the piece's own
// palette and font where it has them, and in its true colours (an RGB
// picture) where it has those. The picture is as wide as the art: 80
// cells, or in standard mode the width a SAUCE record gives, and art asking for
// iCE colours gets bright backgrounds instead of blinking. When part of
// the file is left out, a line on stderr says so. 0, or 1 with a
// message on stderr when the file cannot be read, no font is found or the
// picture cannot be written, and when the file cannot be read as its format
// (the message names the file and the reason).
// With a `thumbnail_width`, the picture is scaled down to that many pixels
// across (never up), box-filtered into RGB, and with a `thumbnail_height`
// only its top that many rows are kept.
int export_png(const std::string& file, const std::string& out_png,
               const pc::BackendSettings& settings, int thumbnail_width = 0,
               art::DecoderMode mode = art::DecoderMode::kClassic,
               int thumbnail_height = 0);

// packview --export FILE OUT.txt: the text of the piece, as the viewer's c
// and the menu's F5 copy it (pc::cells_utf8_text of the rows the viewer
// shows), written to `out_txt`. 0, or 1 with a message on stderr as
// export_png.
int export_text(const std::string& file, const std::string& out_txt,
                art::DecoderMode mode = art::DecoderMode::kClassic);
// Whether `out` names a text file (".txt" in any letter case), which an
// export writes as text rather than as a picture.
bool is_text_output(const std::string& out);

// The art the viewer would be handed for one file.
struct ArtFile {
  std::vector<uint8_t> cells;  // the art buffer: rows of 2 * width bytes
  int32_t rows = 0;            // the rows handed to the viewer
  int16_t width = 80;          // cells a row
  bool ice = false;            // attribute bit 7 a bright background
  std::optional<art::ArtPalette> palette;  // the piece's own colours
  std::optional<art::ArtFont> font;        // the piece's own characters
  art::TrueColours true_colours;           // its colours beyond the 16
  bool unreadable = false;  // the file could not be read as its format
  std::string notice;       // why, or what was left out
  // Its SAUCE record as read in any decoding mode, for what it asks of the
  // screen (art::decide_look): letter spacing, aspect ratio, ROM font.
  art::SauceInfo sauce;
};

// Loads `file` as the opener would, through art::read_art with the decoding
// `mode` and the buffer of the layout it gives, as the first file after
// start-up. False when it is not an ordinary file or cannot be opened.
bool load_art_file(const std::string& file, ArtFile* art,
                   art::DecoderMode mode = art::DecoderMode::kClassic);

// Loads an open file as load_art_file does; `name` gives its kind by its
// extension.
void load_art_stream(const std::string& name, pc::DosStream& stream,
                     art::DecoderMode mode, ArtFile* art);

struct PictureOptions {
  int thumbnail_width = 0;   // 0: the whole picture
  int thumbnail_height = 0;  // a thumbnail's rows at most; 0: all
  std::string source;        // the art file, which is never overwritten
  // Where a large picture's parts are compressed.
  pc::render::PartThreads threads;
};

// The lines of a picture `height` lines tall stretched to the 4:3 of an
// 80-column screen with cells `cell_width` dots wide.
int stretched_height(int height, int cell_width);

// The glyphs of a look at the renderer's cell width: the piece's own, else
// the ROM font its record names.
pc::render::Renderer::RowFont row_font(const art::Look& look,
                                       const pc::render::Renderer& renderer);
// How many times each line of a picture is written: once, or for a
// stretched picture (`height` lines to `stretched_height`) as often as a
// nearest-neighbour stretch repeats it.
class LineRepeats {
 public:
  LineRepeats(int height, int stretched_height);
  // The copies of the next line.
  int next();

 private:
  int height_, stretched_;
  int line_ = 0;
};
// A picture's 16 colours, 8-bit red, green, blue: the look's palette or the
// standard one.
std::array<uint8_t, 16 * 3> picture_colours(const art::Look& look);

// The user's choices of the command line over what a piece asks: --9dot or
// --8dot, --aspect or --no-aspect.
art::LookChoices look_choices(const pc::BackendSettings& settings);
// The look of loaded art in a picture: its own colours, font and shape as
// its record asks, unless the user chose otherwise.
art::Look look_of(const ArtFile& art, const pc::BackendSettings& settings);

// Draws loaded art in its look with `renderer` (one of the look's cell
// width) and writes it to `out_png` (an output file: a regular file is
// replaced whole or not at all), a text row at a time: the memory it takes
// is that of a few rows of the picture, whatever its height. A stretched
// look has each line repeated so that the picture is 6/5 as tall at 8-dot
// cells and 27/20 at 9 (400 lines become 480 or 540). False with the reason
// when it cannot be written.
bool write_art_picture(const ArtFile& art, const art::Look& look,
                       const pc::render::Renderer& renderer,
                       const std::string& out_png,
                       const PictureOptions& options, std::string* why_not);

// A thumbnail of loaded art as write_art_picture draws it for an export
// with a thumbnail width: the picture box-filtered down (never up) to
// `width` pixels across, its top `max_height` rows (0: all), into `out`.
struct ThumbnailTarget {
  int width = 0;
  int max_height = 0;
  pc::Thumbnail* out = nullptr;
};
// Draws every target's picture in one pass over the art, the lines stopping
// once each has its rows.
void draw_thumbnails(const ArtFile& art, const art::Look& look,
                     const pc::render::Renderer& renderer,
                     const std::vector<ThumbnailTarget>& targets);

}  // namespace host
