// The keys of modern mode, in one table: the help screen (F1) lists them
// all with the marks of the list's kinds, and the key line under the list
// shows those the table gives a short word, as many as fit.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pc.h"

namespace menu {

// One key (or keys that do one thing) of the table.
struct KeyHelp {
  const char* where;  // "menu", "info", "help", "viewer", "window"
  const char* keys;   // as the help screen names them
  const char* what;   // what they do
  // On the key line: the key's short name and word, and its rank there
  // (1 first; the line leaves out the highest ranks when short); null and
  // 0 for keys the line does not show.
  const char* line_key = nullptr;
  const char* line_word = nullptr;
  int line_rank = 0;
};

// Every key, in the order the help screen lists them.
const std::vector<KeyHelp>& key_table();

// The lines of the help screen, code page 437: every key, then the mark of
// each kind of entry (and of a favourite) in its colour.
struct HelpLine {
  std::vector<uint8_t> glyphs;
  // A mark at the line's start in a colour of its own; 0 for none.
  uint8_t mark_attribute = 0;
};
std::vector<HelpLine> help_lines();

// Writes the key line into `width` cells at `cells` (glyph and attribute
// each): keys in `key_attribute`, their words in `word_attribute`, two
// blanks between pairs, in the table's order, as many as fit by rank.
void put_key_line(uint8_t* cells, int width, uint8_t key_attribute,
                  uint8_t word_attribute);

}  // namespace menu

namespace menu {

// Draws the help screen over the composed menu in `tmp`, or over the
// middle of a screen of mode `size`, its lines from `first` on (as
// compose_panel: the first line shown is returned).
int compose_help(uint8_t* tmp, int first);
int compose_screen_help(uint8_t* screen, pc::ScreenSize size, int first);

}  // namespace menu
