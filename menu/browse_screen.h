// The menu of modern mode, composed on the same template as the classic
// one: long names, SAUCE columns, a status line, and the info panel.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/browse_list.h"
#include "platform/pc.h"

namespace menu {

constexpr int kBrowseRows = 8;  // entries shown on one page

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
};

// Code page 437 glyphs for a name: UTF-8 mapped where the code page has the
// character, `kStandIn` where it does not; other names byte for byte. Every
// byte is a glyph in the code page, control characters included, so
// nothing is passed on raw.
std::vector<uint8_t> name_glyphs(std::string_view name, bool utf8);
// `glyphs` in at most `width` cells: cut, with kCutMark in the last cell,
// when longer.
std::vector<uint8_t> fit_glyphs(std::vector<uint8_t> glyphs, size_t width);

// Composes the menu page into `tmp` from the template `menu`.
void compose_browse(uint8_t* tmp, const uint8_t* menu, int16_t video,
                    const std::vector<catalogue::BrowseEntry>& entries,
                    const BrowsePage& page);

// The browser screen of a mode larger than 80x25: a header line, column
// headings, the list on every row down to the status and key lines, and
// the columns kind mark, name, author, group, title, year and size across
// its whole width.
// The entries one page of the list shows: kBrowseRows in 80x25.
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

// The lines of the info panel for `entry`, glyphs of code page 437.
std::vector<std::vector<uint8_t>> info_lines(
    const catalogue::BrowseEntry& entry, const DecodedShape& decoded);
// Draws the info panel for `entry` over the composed menu in `tmp`.
void compose_info(uint8_t* tmp, const catalogue::BrowseEntry& entry,
                  const DecodedShape& decoded);
// Draws the info panel for `entry` over the middle of such a screen.
void compose_screen_info(uint8_t* screen, pc::ScreenSize size,
                         const catalogue::BrowseEntry& entry,
                         const DecodedShape& decoded);

}  // namespace menu
