// The menu of modern mode in a text mode of any size, 80x25 and up: long
// names, SAUCE columns, a status line, a preview, and the info panel.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/browse_list.h"
#include "catalogue/pack_notes.h"
#include "platform/pc.h"

namespace menu {

// Shown where a name, title or group is cut: code page 437's right-pointing
// double angle, the nearest glyph it has to an ellipsis.
constexpr uint8_t kCutMark = 0xAF;
// Shown where the start of a path is cut: the left-pointing double angle.
constexpr uint8_t kCutStartMark = 0xAE;
// Shown for a character that code page 437 lacks: the inverted question mark.
constexpr uint8_t kStandIn = 0xA8;

// What the page shows besides the entries.
struct BrowsePage {
  int top = 0;       // the entry in the first list row
  int selected = 0;  // the highlighted entry
  std::string path;  // the folder or pack, as the platform names it
  // Shown in place of the path when not empty: the search being typed, a
  // reason a file did not open.
  std::string note;
  // The list's order when it is not by name ("year, reversed"), shown
  // before the place.
  std::string order = {};
  // The folder's collection path (pc::lfn_collection_path), which the
  // year of its entries is read from, as the index reads it; empty: `path`.
  std::string year_path = {};
};

// The mark of an entry's kind in the list, and of a favourite.
struct KindMark {
  uint8_t glyph;
  uint8_t attribute;
};
KindMark kind_mark(catalogue::BrowseKind kind);
constexpr KindMark kFavouriteMark = {0x03, 0x0C};  // a heart, bright red
// An animation's mark, in place of its kind's: a play sign, bright green.
constexpr KindMark kAnimationMark = {0x10, 0x0A};

// Code page 437 glyphs for a name: UTF-8 mapped where the code page has the
// character, `kStandIn` where it does not; other names byte for byte. Every
// byte is a glyph in the code page, control characters included, so
// nothing is passed on raw.
std::vector<uint8_t> name_glyphs(std::string_view name, bool utf8);
// `glyphs` in at most `width` cells: cut, with kCutMark in the last cell,
// when longer.
std::vector<uint8_t> fit_glyphs(std::vector<uint8_t> glyphs, size_t width);

// The browser screen of a mode of any size: a header line, column
// headings, the list on every row down to the status and key lines, and
// the columns kind mark, name, author, group, title, year and size across
// its whole width.
// The screen's rows: the header, the column headings, the list's first.
constexpr int kScreenHeaderRow = 0;
constexpr int kScreenHeadingRow = 1;
constexpr int kScreenFirstListRow = 2;
// The entries one page of the list shows: the rows between the headings
// and the status and key lines, 21 in 80x25.
int list_rows(pc::ScreenSize screen);
// The screen row (from 0) of the list's first entry, as a click finds it.
int first_list_row(pc::ScreenSize screen);
// The cells of the name column in a mode `columns` wide.
int name_cells(int columns);
// Composes the page into `screen`, screen.columns x screen.rows cells.
// The piece a preview shows: its cells, `width` a row, `rows` rows.
struct BrowsePreview {
  const uint8_t* cells = nullptr;
  int width = 0;
  int rows = 0;
};
// Modes from this many columns show a preview.
constexpr int kLeastPreviewScreenColumns = 132;
// The columns of the piece a preview shows in a mode of `screen`'s size: 0
// below kLeastPreviewScreenColumns, else up to 80.
int preview_columns(pc::ScreenSize screen);
// With `preview`, the list on the left and the piece's first screen on the
// right.
void compose_screen_browse(uint8_t* screen, pc::ScreenSize size, int16_t video,
                           const std::vector<catalogue::BrowseEntry>& entries,
                           const BrowsePage& page,
                           const BrowsePreview* preview = nullptr);

// What the decoder found for a file without a record.
struct DecodedShape {
  bool known = false;
  int width = 0;
  int rows = 0;
};

// The lines of the info panel for `entry`, glyphs of code page 437; for a
// folder or pack, its `notes` after its facts. A search result's path
// longer than `text_cells` keeps its end.
std::vector<std::vector<uint8_t>> info_lines(
    const catalogue::BrowseEntry& entry, const DecodedShape& decoded,
    const catalogue::ContainerNotes& notes = {}, size_t text_cells = 70);
// The lines of a text of code page 437 as a panel shows them: one a line
// of the text (CR LF or LF), tabs as blanks to the next eighth column, an
// end-of-file mark (0x1A) ending it, blank lines at its end left out.
std::vector<std::vector<uint8_t>> text_lines(std::string_view text);

// The rows of text the 80x25 panel shows at a time; a larger mode's panel
// shows more where it has them.
constexpr int kPanelRows = 21;
// Draws a panel over the middle of a screen of mode `size`: a double
// frame, 74 x 23 cells in 80x25, wider and taller in a larger mode as far
// as its lines need, and `lines` from line `first` on; where they do not
// all fit, the frame's bottom edge says which are shown. `first` is kept
// to the lines there are (the last page full); the first line shown is
// returned. With `marks`, a line's first glyph takes the colour
// marks[line] where that is not 0.
int compose_screen_panel(uint8_t* screen, pc::ScreenSize size,
                         const std::vector<std::vector<uint8_t>>& lines,
                         int first,
                         const std::vector<uint8_t>* marks = nullptr);
// The same panel over the 80x25 page in `tmp`.
int compose_panel(uint8_t* tmp, const std::vector<std::vector<uint8_t>>& lines,
                  int first, const std::vector<uint8_t>* marks = nullptr);
// Draws the info panel for `entry` over such a screen, its lines from
// `first` on (as compose_screen_panel).
int compose_screen_info(uint8_t* screen, pc::ScreenSize size,
                        const catalogue::BrowseEntry& entry,
                        const DecodedShape& decoded,
                        const catalogue::ContainerNotes& notes = {},
                        int first = 0);
// The same over the 80x25 page in `tmp`.
int compose_info(uint8_t* tmp, const catalogue::BrowseEntry& entry,
                 const DecodedShape& decoded,
                 const catalogue::ContainerNotes& notes = {}, int first = 0);

}  // namespace menu
