/*
 * Holds one table of keys and draws it in two ways: as the lines of a scrollable help panel and as
 * a single row of short hints. help_lines turns the table into wrapped glyph lines and adds a
 * legend of the list's marks, and the two compose functions pass those lines to the panel code of
 * the browser screen. put_key_line reads the same table but takes the rows that carry a rank, as
 * many ranks as the width holds. The order of the table's rows is therefore the order on screen in
 * both.
 */
#include "menu/key_help.h"

#include <algorithm>
#include <string>

#include "catalogue/browse_list.h"
#include "menu/browse_screen.h"

namespace menu {

namespace {

using catalogue::BrowseKind;

// What each kind of entry is, for the legend of the marks.
const char* kind_name(BrowseKind kind) {
  // There is no default case, so a compiler that warns about unhandled enumerators can point at a
  // kind added later. The empty string after the switch is reached only by a value outside the
  // listed cases.
  switch (kind) {
    case BrowseKind::kFolder:
      return "a folder";
    case BrowseKind::kPack:
      return "a pack (zip)";
    case BrowseKind::kAnsi:
      return "ANSI (.ANS)";
    case BrowseKind::kBin:
      return "BIN, a screen dump (.BIN)";
    case BrowseKind::kXbin:
      return "XBIN (.XB)";
    case BrowseKind::kAdf:
      return "ArtWorx (.ADF)";
    case BrowseKind::kIdf:
      return "iCE Draw (.IDF)";
    case BrowseKind::kTundra:
      return "TundraDraw (.TND)";
    case BrowseKind::kPcboard:
      return "PCBoard (.PCB)";
    case BrowseKind::kAvatar:
      return "Avatar (.AVT)";
    case BrowseKind::kIceAnsi:
      return "iCE ANSI (.ICE)";
    case BrowseKind::kText:
      return "plain text (.ASC, .NFO, .DIZ, .TXT)";
  }
  return "";
}

// The order of the legend. A new kind needs an entry here as well as a case in kind_name, since
// the legend loop walks this array and not the enum.
constexpr BrowseKind kKinds[] = {
    BrowseKind::kFolder, BrowseKind::kPack,    BrowseKind::kAnsi,
    BrowseKind::kBin,    BrowseKind::kXbin,    BrowseKind::kAdf,
    BrowseKind::kIdf,    BrowseKind::kTundra,  BrowseKind::kPcboard,
    BrowseKind::kAvatar, BrowseKind::kIceAnsi, BrowseKind::kText};

// The cells of the help screen's columns: where, then the keys.
constexpr size_t kWhereCells = 7;
// Keys of up to 16 characters share a line with their text, which leaves at least one blank
// between the two.
constexpr size_t kKeysCells = 17;
constexpr size_t kLineCells = 70;

// Copies byte for byte with no mapping, so the text must already be in code page 437. That also
// lets the legend pass mark glyphs such as 0x03 through a string.
std::vector<uint8_t> glyphs_of(const std::string& text) {
  return {text.begin(), text.end()};
}

// `text` in lines of at most `width` characters, broken at blanks.
std::vector<std::string> wrapped(const std::string& text, size_t width) {
  // `width` must be above 0, or a text that does not begin with a blank would never get shorter.
  // An empty text still gives one empty line.
  std::vector<std::string> lines;
  std::string rest = text;
  while (rest.size() > width) {
    // The search includes index `width` itself, so a word ending exactly at the limit stays whole.
    // With width 5, "go on with it" has a blank at 5 and gives "go on", then "with", then "it".
    size_t cut = rest.rfind(' ', width);
    // A word longer than the line is cut hard at `width`. A blank at index 0 counts as none, as
    // cutting there would add an empty line.
    if (cut == std::string::npos || cut == 0) cut = width;
    lines.push_back(rest.substr(0, cut));
    // The blank at the break is dropped, so the next line does not start with it; after a hard cut
    // no character is lost.
    rest = rest.substr(cut + (rest[cut] == ' ' ? 1 : 0));
  }
  lines.push_back(rest);
  return lines;
}

}  // namespace

// Built on the first call and shared by reference afterwards. Rows with the same `where` must stay
// together, because help_lines starts a new group whenever it changes. The last three fields are
// the hint row's key, word and rank; a lower rank survives in narrower modes, and rank 0 keeps a
// row out of it.
const std::vector<KeyHelp>& key_table() {
  // One line a key; a key added to the menu or the viewer adds its line.
  static const std::vector<KeyHelp> table = {
      {"menu", "Up, Down", "move the highlight"},
      {"menu", "PgUp, PgDn", "a page up or down"},
      {"menu", "Home, End", "the first and the last entry"},
      {"menu", "Enter", "open the piece, or go into the folder or pack",
       "Enter", "open", 1},
      {"menu", "Backspace", "back up to the folder or pack it came from"},
      {"menu", "Esc",
       "close the panel; back up; at the top, slide the menu away and quit",
       "Esc", "quit", 1},
      {"menu", "letters, digits",
       "jump to the first name starting with what was typed; the prefix "
       "lasts about a second and any other key ends it (blanks, - _ . go on "
       "with it)"},
      {"menu", "/",
       "search this list's names, titles, authors and groups as you type; "
       "Enter goes to the next match and ends the typing, then n goes on; "
       "Esc or any other key ends the search",
       "/ ?", "find", 2},
      {"menu", "?",
       "search the whole collection index (the words of --search; fav:yes "
       "finds the favourites)"},
      {"menu", "Tab, i",
       "the info panel: the SAUCE record, a folder's or pack's FILE_ID.DIZ "
       "and NFO",
       "Tab", "info", 2},
      {"menu", "*",
       "mark or unmark the highlighted piece or pack as a favourite (a red "
       "heart on its row), kept across runs",
       "*", "favourite", 4},
      {"menu", "F3",
       "sort by name, author, group, year, size, then each reversed, and by "
       "name again",
       "F3", "sort", 3},
      {"menu", "F4",
       "the gallery: the pieces as a grid of pictures; the arrows, PgUp, "
       "PgDn, Home, End, the wheel and a click move, Enter or a double click "
       "opens, Esc backs up, F4 "
       "comes back to the list"},
      {"menu", "s",
       "a slideshow: on a folder or pack, of every piece below it; on a "
       "piece, from it on"},
      {"menu", "F5", "copy the highlighted piece's text to the clipboard"},
      {"menu", "click, double click, wheel",
       "highlight the entry, open it, scroll the list"},
      {"menu", "p", "the preview on and off (modes from 132 columns)"},
      {"menu", "F6",
       "the colours of the next piece: normal, grey scale, flat grey", "F6",
       "colours", 3},
      {"menu", "F1", "this help", "F1", "help", 1},
      {"info", "Up, Down, PgUp, PgDn, Home, End",
       "scroll the panel's lines; the list stays"},
      {"info", "Tab, i, Esc", "close the panel"},
      {"help", "Up, Down, PgUp, PgDn, Home, End",
       "scroll this help; any other key closes it"},
      {"viewer", "Up, Down, Left, Right",
       "push the view; let go and it coasts"},
      {"viewer", "PgUp, PgDn", "a screen up or down; it glides there"},
      {"viewer", "Home, End", "glide to the top or the bottom"},
      {"viewer", "Space", "start or stop scrolling down at a steady speed"},
      {"viewer", "+, -", "scroll faster or slower"},
      {"viewer", "mouse wheel", "push the view three rows a notch"},
      {"viewer", "z",
       "the mode of the piece's width; z again goes back to the one that "
       "fits"},
      {"viewer", "p", "play the piece as it arrived over a modem (--baud)"},
      {"viewer", "c", "copy the piece's text to the clipboard"},
      {"viewer", "drag", "pan the picture with the left button held"},
      {"viewer", "F6", "cycle the colours at once"},
      {"viewer", "Enter, Esc", "back to the menu"},
      {"playing", "Space", "pause and go on"},
      {"playing", "Right, .", "while paused, one frame's bytes more"},
      {"playing", "+, -", "faster or slower, 300 baud to unlimited"},
      {"playing", "Esc, Enter", "end playback and show the whole piece"},
      {"slides", "Space, Right, r",
       "pause and go on; the next piece; shuffle the pieces to come"},
      {"slides", "Enter, Esc", "end the show"},
      {"window", "Alt+Enter, F11", "full screen on and off"},
  };
  return table;
}

std::vector<HelpLine> help_lines() {
  std::vector<HelpLine> lines;
  // A mark of 0 leaves the line's first glyph in the panel's own colour.
  const auto add = [&](const std::string& text, uint8_t mark = 0) {
    lines.push_back({glyphs_of(text), mark});
  };
  add("The keys of modern mode: any key that does not scroll closes this");
  add("");
  const char* last_where = "";
  for (const KeyHelp& key : key_table()) {
    // The size test holds back the blank line before the first group, since the title and its
    // blank line are already there.
    if (std::string(key.where) != last_where && lines.size() > 2) add("");
    last_where = key.where;
    std::string left = key.where;
    left.resize(kWhereCells, ' ');
    std::string keys = key.keys;
    // 70 - 7 - 17 leaves 46 cells for the description.
    const size_t what_cells = kLineCells - kWhereCells - kKeysCells;
    // Keys too long for their column take a line of their own.
    if (keys.size() >= kKeysCells) {
      add(left + keys);
      // The group name went out with the keys, so the description below starts with blanks in both
      // columns.
      left.assign(kWhereCells, ' ');
      keys.clear();
    }
    keys.resize(kKeysCells, ' ');
    bool first = true;
    // The first part carries the group and keys, later parts 24 blanks so that they line up. The
    // text for Esc in the menu breaks after "slide", at 43 characters, because the next blank is
    // at index 47, past the limit of 46.
    for (const std::string& part : wrapped(key.what, what_cells)) {
      add((first ? left + keys : std::string(kWhereCells + kKeysCells, ' ')) +
          part);
      first = false;
    }
  }
  add("");
  add("The marks of the list");
  for (const BrowseKind kind : kKinds) {
    const KindMark mark = kind_mark(kind);
    // The glyph has to be the line's first byte, because the panel colours just that one with the
    // mark's attribute.
    add(std::string(1, static_cast<char>(mark.glyph)) + "  " + kind_name(kind),
        mark.attribute);
  }
  // The animation and favourite marks are not kinds of entry, so the loop over kKinds does not
  // reach them.
  add(std::string(1, static_cast<char>(kAnimationMark.glyph)) +
          "  an animation, once its row was highlighted: it opens in "
          "playback",
      kAnimationMark.attribute);
  add(std::string(1, static_cast<char>(kFavouriteMark.glyph)) +
          "  a favourite (before the name)",
      kFavouriteMark.attribute);
  return lines;
}

// `cells` takes `width` pairs of character and attribute, 2 * width bytes, and all of them are
// overwritten.
void put_key_line(uint8_t* cells, int width, uint8_t key_attribute,
                  uint8_t word_attribute) {
  const std::vector<KeyHelp>& table = key_table();
  // The ranks that fit: each rank in whole, the lowest first.
  const auto length_up_to = [&](int rank) {
    // Counts a key, one blank and its word, with two blanks between entries. The drawing loop
    // below must use the same gaps, or the fit and the centring go wrong.
    int length = 0;
    for (const KeyHelp& key : table) {
      if (key.line_rank == 0 || key.line_rank > rank) continue;
      if (length > 0) length += 2;
      length += static_cast<int>(std::string(key.line_key).size() + 1 +
                                 std::string(key.line_word).size());
    }
    return length;
  };
  // Ranks 1 to 4 come to 29, 49, 70 and 83 cells in total. At 80 columns 78 are allowed, so rank 3
  // is the last; at 85 all fit, and the row starts one cell in instead of two. The limit of 9 ends
  // the loop in wide modes, where the length stops growing once every rank is in.
  int rank = 0;
  while (rank < 9 && length_up_to(rank + 1) <= width - 2) ++rank;
  // Painting the whole row first means the gaps and the tail need no drawing later; the code below
  // just steps over them.
  for (int c = 0; c < width; ++c) {
    cells[2 * c] = ' ';
    cells[2 * c + 1] = word_attribute;
  }
  // Two blanks in, as the line always began, or fewer to keep the line
  // whole in the middle.
  int at = std::min(2, (width - length_up_to(rank)) / 2);
  const auto put = [&](const std::string& text, uint8_t attribute) {
    for (const char ch : text) {
      if (at >= width) return;
      cells[2 * at] = static_cast<uint8_t>(ch);
      cells[2 * at + 1] = attribute;
      ++at;
    }
  };
  bool first = true;
  for (const KeyHelp& key : table) {
    if (key.line_rank == 0 || key.line_rank > rank) continue;
    if (!first) at += 2;
    first = false;
    put(key.line_key, key_attribute);
    at += 1;
    put(key.line_word, word_attribute);
  }
}

// Returns the first line actually shown, which compose_panel may have moved to stay within the
// text, so a caller that scrolls should go on from that value.
int compose_help(uint8_t* tmp, int first) {
  std::vector<std::vector<uint8_t>> glyphs;
  std::vector<uint8_t> marks;
  for (HelpLine& line : help_lines()) {
    // The lines were built for this call alone, so their glyphs can be moved out; the shared key
    // table is not touched.
    glyphs.push_back(std::move(line.glyphs));
    marks.push_back(line.mark_attribute);
  }
  return compose_panel(tmp, glyphs, first, &marks);
}

// As compose_help, for a mode of any size. `glyphs` and `marks` grow together, because the panel
// looks up a line's colour by the line's index.
int compose_screen_help(uint8_t* screen, pc::ScreenSize size, int first) {
  std::vector<std::vector<uint8_t>> glyphs;
  std::vector<uint8_t> marks;
  for (HelpLine& line : help_lines()) {
    glyphs.push_back(std::move(line.glyphs));
    marks.push_back(line.mark_attribute);
  }
  return compose_screen_panel(screen, size, glyphs, first, &marks);
}

}  // namespace menu
