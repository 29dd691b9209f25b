/*
 * Builds sample art and screens as byte strings, and reads menus back out of text-mode frames.
 * sauce_record(), ansi_rows() and bin_picture() supply the contents that make_pack_of_twenty()
 * writes to a folder. On the reading side, read_menu() checks one menu layout cell by cell against
 * a catalogue, while the modern_ functions pull text from another through row_text() and
 * trimmed(). Rows and columns count from 0.
 */
#include "tests/support/menu_helpers.h"

#include <cstdio>

namespace headless_run {

std::string describe(const Shown& s) {
  return "{off " + std::to_string(s.off) + ", y " + std::to_string(s.y) + "}";
}

std::string sauce_record(const std::string& title, const std::string& author) {
  std::string record = "SAUCE00";
  // Padding before the cut gives both short and long text the exact field width. The fields fill 7
  // + 35 + 20 = 62 bytes, and resize() adds 66 zeros.
  record += (title + std::string(35, ' ')).substr(0, 35);
  record += (author + std::string(20, ' ')).substr(0, 20);
  record.resize(128, '\0');
  return record;
}

std::string bin_picture(size_t bytes) {
  std::string s(bytes, '\0');
  for (size_t i = 0; i < bytes; ++i) {
    // A row is 160 bytes: 80 cells of character, then attribute. Byte 163 is row 1, column 1, odd,
    // so it holds 1 << 4 | 2 = 0x12; byte 162 holds 'B'.
    const size_t row = i / 160, col = (i % 160) / 2;
    s[i] = (i % 2 == 0) ? static_cast<char>('A' + row % 26)
                        : static_cast<char>((row % 8) << 4 | (1 + col % 15));
  }
  return s;
}

std::string ansi_rows(int lines) {
  std::string s;
  for (int i = 0; i < lines; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "\x1b[%d;%dmROW %03d \xDB\xDB\xB2\xB1\r\n",
                  i % 2, 31 + i % 7, i);
    s += line;
  }
  return s;
}

void make_pack_of_twenty(const TempDir& dir) {
  const char* ansi[] = {
      "ABCDEFGH.ANS", "A.ANS",      "BLUE.ANS",  "CITY.ANS",   "DRAGON.ANS",
      "EAGLE.ANS",    "FOREST.ANS", "GHOST.ANS", "HARBOR.ANS", "ISLAND.ANS",
      "JUNGLE.ANS",   "KNIGHT.ANS", "LOGO.ANS"};
  const char* bin[] = {"100%.BIN",   "MOON.BIN",  "NIGHT.BIN", "OCEAN.BIN",
                       "PLANET.BIN", "QUIET.BIN", "RIVER.BIN"};
  int n = 0;
  for (const char* name : ansi) {
    std::string body = ansi_rows(3 + n);
    // Even n gets a record, so seven of the thirteen have one. The 0x1A goes in here because
    // sauce_record() leaves it out.
    if (n % 2 == 0) {
      body += '\x1a';
      body += sauce_record(std::string("Title of ") + name,
                           "artist" + std::to_string(n));
    }
    write_bytes(dir / name, body);
    ++n;
  }
  for (const char* name : bin) write_bytes(dir / name, bin_picture(4000));
}

// Finds the highlighted row, then the page offset, then checks the eight rows from 15 on against
// that offset. The first mismatch ends the check. `why` must point to a string; it is written only
// on failure.
std::optional<Shown> read_menu(const Frame& f, const std::vector<Listed>& cat,
                               std::string* why) {
  auto bad = [&](const std::string& text) {
    *why = "frame " + std::to_string(f.number) + ": " + text;
    return std::nullopt;
  };
  if (f.start != 0 || f.scan != 0) return bad("not at rest");
  if (f.ch(12, 37) != '1') return bad("no digit 1 at (12, 37)");

  int highlighted = -1;
  for (int i = 0; i < 8; ++i) {
    if (f.attr(15 + i, 4) == 0x30) {
      if (highlighted >= 0) return bad("two highlighted rows");
      highlighted = i;
    }
  }
  if (highlighted < 0) return bad("no highlighted row");

  const int total = static_cast<int>(cat.size());
  int off = 0;
  // Fewer than eight entries fit on one page, so the offset stays 0. Otherwise only full pages are
  // tried: 20 entries allow offsets 0 to 12. Comparing all eight cells, padded with spaces, keeps
  // "A" from matching "ABCDEFGH". With equal names the lowest offset wins.
  if (total >= 8) {
    off = -1;
    for (int k = 0; k <= total - 8; ++k) {
      const std::string base = base_name(cat[k].name);
      bool match = true;
      for (int t = 0; t < 8; ++t) {
        const uint8_t want =
            t < static_cast<int>(base.size()) ? uint8_t(base[t]) : 0x20;
        if (f.ch(15, 4 + t) != want) match = false;
      }
      if (match) {
        off = k;
        break;
      }
    }
    if (off < 0) return bad("the first row shows no page start");
  }

  // Inclusive column ranges that share the row's attribute. Column 63 is left out because the kind
  // mark there has its own colour on rows that aren't highlighted.
  const int spans[][2] = {{4, 11}, {15, 25}, {29, 60}, {66, 75}};
  for (int i = 0; i < 8; ++i) {
    const int r = 15 + i;
    const bool lit = i == highlighted;
    for (const auto& span : spans) {
      for (int c = span[0]; c <= span[1]; ++c) {
        if (f.attr(r, c) != (lit ? 0x30 : 0x03)) {
          return bad("row " + std::to_string(r) + " column " +
                     std::to_string(c) + " has the wrong attribute");
        }
      }
    }
    const int k = off + i;
    // Starts as a blank row, which is what rows past the end of a short catalogue must show: with
    // 3 entries, the last five.
    std::string want_name(8, ' ');
    std::string want_tag = "     ";
    uint8_t want_mark = 0x20, want_mark_attr = lit ? 0x30 : 0x03;
    if (k < total) {
      const std::string base = base_name(cat[k].name);
      want_name.replace(0, base.size(), base);
      want_tag = "<KeZ>";
      want_mark = cat[k].kind == 1 ? 0xE1 : 0x92;
      if (!lit) want_mark_attr = cat[k].kind == 1 ? 0x02 : 0x04;
    }
    for (int t = 0; t < 8; ++t) {
      if (f.ch(r, 4 + t) != uint8_t(want_name[t])) {
        return bad("row " + std::to_string(r) + " does not show " + want_name);
      }
    }
    for (int t = 0; t < 5; ++t) {
      if (f.ch(r, 66 + t) != uint8_t(want_tag[t])) {
        return bad("row " + std::to_string(r) + " has no tag " + want_tag);
      }
    }
    if (f.ch(r, 63) != want_mark || f.attr(r, 63) != want_mark_attr) {
      return bad("row " + std::to_string(r) + " has the wrong kind mark");
    }
  }
  return Shown{off, highlighted};
}

// Both ends are included, and the bytes are kept as they are on screen, with no change of
// encoding.
std::string row_text(const Frame& f, int row, int first, int last) {
  std::string text;
  for (int c = first; c <= last; ++c) text += static_cast<char>(f.ch(row, c));
  return text;
}

bool shows_modern_menu(const Frame& f) {
  return row_text(f, 1, 3, 6) == "Name";
}

std::string trimmed(std::string text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  // Some non-space exists by now, so find_last_not_of() can't fail: "  AB " gives first 2, last 3,
  // length 2.
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

namespace {
// The 80x25 browser: the list from row 2 on 21 rows, the name in columns
// 3-32, the status line on row 23.
constexpr int kModernFirstListRow = 2;
// Rows 2 to 22, which end just above the status line.
constexpr int kModernListRows = 21;
}  // namespace

// Blank rows are dropped, so an index in the result need not be a row of the list.
std::vector<std::string> modern_names(const Frame& f) {
  std::vector<std::string> names;
  for (int r = 0; r < kModernListRows; ++r) {
    std::string name = trimmed(row_text(f, kModernFirstListRow + r, 3, 32));
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

std::string modern_status(const Frame& f) {
  return trimmed(row_text(f, 23, 1, 78));
}

// Judges a row by the attribute of its first name cell and takes the topmost match. A highlighted
// row with a blank name also gives "".
std::string modern_highlighted(const Frame& f) {
  for (int r = 0; r < kModernListRows; ++r)
    if (f.attr(kModernFirstListRow + r, 3) == 0x30)
      return trimmed(row_text(f, kModernFirstListRow + r, 3, 32));
  return "";
}

std::string start_screen() {
  std::string s(4000, '\0');
  for (int i = 0; i < 2000; ++i) {
    s[2 * i] = ' ';
    s[2 * i + 1] = 0x07;
  }
  // Doesn't check bounds: text past column 79 would run on into the next row. The last call ends
  // at column 78 of row 24, within the 4000 bytes.
  auto put = [&](int row, int col, const std::string& text, uint8_t attr) {
    for (size_t i = 0; i < text.size(); ++i) {
      s[row * 160 + 2 * (col + i)] = text[i];
      s[row * 160 + 2 * (col + i) + 1] = static_cast<char>(attr);
    }
  };
  put(0, 0, "C:\\>dir /w", 0x07);
  put(1, 0, "PACK01.ZIP   README.TXT   ART", 0x0E);
  put(2, 0, "C:\\ART>", 0x07);
  put(24, 60, "bottom right corner", 0x4F);
  return s;
}

}  // namespace headless_run
