// Fixture packs and a reader of the menu screen in logged frames, shared by
// the end-to-end tests.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tests/support/headless_run.h"

namespace headless_run {

// The menu position read off a frame.
struct Shown {
  int off = 0;
  int y = 0;
  bool operator==(const Shown&) const = default;
};

std::string describe(const Shown& s);

// A SAUCE trailer: identifier and version, title, author, the rest zero.
std::string sauce_record(const std::string& title, const std::string& author);

// A BIN screen whose every cell tells its place: character 'A' + row % 26,
// attribute 1 + column % 15 on background row % 8.
std::string bin_picture(size_t bytes);

// An ANSI file of `lines` lines "ROW nnn", each ending in CR LF, in a colour
// that changes from line to line.
std::string ansi_rows(int lines);

// Twenty files: thirteen ANSI files (some with a SAUCE record) and seven BIN
// files, names of every length up to 8.3, a percent sign among them.
void make_pack_of_twenty(const TempDir& dir);

// Reads the menu off a frame and checks every list row against the
// catalogue: names, kind marks, tags, the one highlighted row. Returns the
// position shown, or nothing with the reason.
std::optional<Shown> read_menu(const Frame& f, const std::vector<Listed>& cat,
                               std::string* why);

// Modern mode's menu on a frame: the character bytes of `row` from column
// `first` to `last`, and whether the frame shows the menu's column headings
// (and not the viewer).
std::string row_text(const Frame& f, int row, int first, int last);
bool shows_modern_menu(const Frame& f);

// `text` without the spaces at either end, as a name or a line of the
// screen is compared.
std::string trimmed(std::string text);

// A screen that was showing when the program started: a prompt, some
// coloured text.
std::string start_screen();

// Modern mode's 80x25 menu on a frame: the names of its list rows that hold
// one (blanks cut), its status line, and the name of the highlighted row
// ("" when none is).
std::vector<std::string> modern_names(const Frame& f);
std::string modern_status(const Frame& f);
std::string modern_highlighted(const Frame& f);

}  // namespace headless_run
