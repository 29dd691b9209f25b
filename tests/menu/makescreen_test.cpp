/*
 * Builds the expected menu screen cell by cell from the stored template and compares it with what
 * makescreen composes from the global catalogue tables. A test first fills those tables, then
 * copies the template, writes the digit, the rows and last the highlight into the copy, and
 * reports the cells that differ. The highlight has to come after the rows, because it replaces the
 * attribute that a row gives its mark. The tables outlive a test, so a test that composes sets
 * them itself.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "menu/menu.h"

namespace {

constexpr int kRow = 160;
using Screen = std::array<uint8_t, menu::kScreenBytes>;

// Returns a reference, so the same helper reads a cell and writes the expected value into it.
uint8_t& ch(Screen& s, int r, int c) { return s[r * kRow + 2 * c]; }
uint8_t& at(Screen& s, int r, int c) { return s[r * kRow + 2 * c + 1]; }

// The list row's field columns, as the composition uses them.
struct Span {
  int first, last;
};
// The gaps between the spans, such as columns 12 to 14, keep the template's attribute even on the
// highlighted row.
constexpr Span kFields[] = {{4, 11}, {15, 25}, {29, 60}, {63, 63}, {66, 75}};

Screen template_screen() {
  Screen s;
  std::memcpy(s.data(), menu::MENU, s.size());
  return s;
}

// Reports every cell that differs, by row and column.
void expect_same_screen(const Screen& expected, const Screen& actual) {
  int shown = 0;
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) {
      const int i = r * kRow + 2 * c;
      if (expected[i] != actual[i] || expected[i + 1] != actual[i + 1]) {
        ADD_FAILURE() << "cell (" << r << ", " << c << "): expected char 0x"
                      << std::hex << int(expected[i]) << " attr 0x"
                      << int(expected[i + 1]) << ", got char 0x"
                      << int(actual[i]) << " attr 0x" << int(actual[i + 1]);
        // Stops after 20 cells, since a screen shifted by one column would otherwise report nearly
        // all 2000.
        if (++shown == 20) return;
      }
    }
  }
}

catalogue::ANSI entry(const std::string& name, const std::string& author,
                      const std::string& disc) {
  // Starts from zeroes, so a text shorter than its field ends in zero bytes. One that fills its
  // field is cut there and has no terminator.
  catalogue::ANSI e{};
  std::memcpy(e.name, name.data(), std::min(name.size(), sizeof e.name));
  std::memcpy(e.author, author.data(),
              std::min(author.size(), sizeof e.author));
  std::memcpy(e.disc, disc.data(), std::min(disc.size(), sizeof e.disc));
  return e;
}

// Puts catalogue entries into the tables, the rest zero.
void set_catalogue(const std::vector<catalogue::ANSI>& entries,
                   const std::vector<int16_t>& kinds) {
  // Replaces whatever the previous test left. The tables hold 100 entries, and kinds must have a
  // value for each entry given, 1 for BIN and 0 for ANSI.
  catalogue::ansi.assign(100, catalogue::ANSI{});
  catalogue::status.assign(100, 0);
  for (size_t i = 0; i < entries.size(); ++i) {
    catalogue::ansi[i] = entries[i];
    catalogue::status[i] = kinds[i];
  }
}

Screen compose(int16_t tottal, int16_t off, int16_t y, int16_t color = 0) {
  Screen s;
  // A fill that differs from the template makes a cell that makescreen fails to write show up in
  // the comparison, where a zero might pass for an empty field.
  s.fill(0xEE);
  menu::makescreen(s.data(), menu::MENU, 0, color, tottal, off, y);
  return s;
}

// Expected content of one list row, written the long way: the characters of
// each field, the mark, the tag.
void expect_row(Screen& s, int r, const std::vector<uint8_t>& name8,
                const std::vector<uint8_t>& author11,
                const std::vector<uint8_t>& title32, uint8_t mark,
                uint8_t mark_attr) {
  // Writes only as many letters as given: {'X'} sets column 4 and leaves the template's spaces in
  // 5 to 11. Author and title are read at fixed lengths, so they must hold 11 and 32 bytes, zeroes
  // included.
  for (size_t t = 0; t < name8.size(); ++t) ch(s, r, 4 + int(t)) = name8[t];
  for (int t = 0; t < 11; ++t) ch(s, r, 15 + t) = author11[t];
  for (int t = 0; t < 32; ++t) ch(s, r, 29 + t) = title32[t];
  const char* tag = "<KeZ>";
  for (int t = 0; t < 5; ++t) ch(s, r, 66 + t) = uint8_t(tag[t]);
  ch(s, r, 63) = mark;
  at(s, r, 63) = mark_attr;
}

void expect_highlight(Screen& s, int r) {
  for (const Span& span : kFields) {
    for (int c = span.first; c <= span.last; ++c) at(s, r, c) = 0x30;
  }
}

// Pads with zeroes or cuts to n: 25 dots asked for as 32 bytes end in seven zeroes, and a 15-byte
// author asked for as 11 loses its last four.
std::vector<uint8_t> bytes(const std::string& text, size_t n) {
  std::vector<uint8_t> v(n, 0);
  std::memcpy(v.data(), text.data(), std::min(n, text.size()));
  return v;
}

// The other tests state only the cells that change and take the rest from the template. If its
// blanks or colours in rows 15 to 22 changed, their expectations would shift along unnoticed, so
// they are pinned here.
TEST(MenuTemplate, KeepsTheCellsTheCompositionReliesOn) {
  Screen t = template_screen();
  EXPECT_EQ(at(t, 12, 37), 0x0B) << "digit cell attribute";
  for (int r = 15; r <= 22; ++r) {
    for (const Span& span : kFields) {
      for (int c = span.first; c <= span.last; ++c) {
        EXPECT_EQ(ch(t, r, c), 0x20) << "row " << r << " column " << c;
        EXPECT_EQ(at(t, r, c), 0x03) << "row " << r << " column " << c;
      }
    }
  }
}

TEST(Makescreen, EmptyCatalogueShowsOnlyTheHighlightBars) {
  set_catalogue({}, {});
  Screen expected = template_screen();
  ch(expected, 12, 37) = '1';
  expect_highlight(expected, 15);
  // With no entries the bar still lies on the first list row.
  expect_same_screen(expected, compose(0, 0, 0));
}

TEST(Makescreen, ShortCatalogueFillsItsRowsAndLeavesTheRest) {
  std::string dots(25, '\xFA');
  std::string loser = "Some Loser\xFA\xFA\xFA\xFA\xFA";
  set_catalogue({entry("X.BIN", "", ""), entry("ABCDEFGH.ANS", loser, dots),
                 entry("100%.ANS", "ABCDEFGHIJKLMNOPQRST",
                       "0123456789abcdefghijklmnopqrstuvwxyz")},
                {1, 0, 0});

  Screen expected = template_screen();
  ch(expected, 12, 37) = '1';
  // X.BIN: the base name only; a BIN entry's author and title are zero bytes.
  expect_row(expected, 15, {'X'}, std::vector<uint8_t>(11, 0),
             std::vector<uint8_t>(32, 0), 0xE1, 0x02);
  // A 12-character name: eight letters, and the title's bytes 25-31 zero.
  expect_row(expected, 16, bytes("ABCDEFGH", 8), bytes(loser, 11),
             bytes(dots, 32), 0x92, 0x04);
  // Author bytes 0-10 and all 32 title bytes.
  expect_row(expected, 17, bytes("100%", 4), bytes("ABCDEFGHIJK", 11),
             bytes("0123456789abcdefghijklmnopqrstuv", 32), 0x92, 0x04);
  expect_highlight(expected, 17);

  // The last argument counts rows from the top of the list, so 2 puts the bar on row 15 + 2 = 17.
  expect_same_screen(expected, compose(3, 0, 2));
}

TEST(Makescreen, HighlightOnARowWithoutAnEntry) {
  set_catalogue({entry("ONE.ANS", "", "")}, {0});
  Screen expected = template_screen();
  ch(expected, 12, 37) = '1';
  expect_row(expected, 15, bytes("ONE", 3), std::vector<uint8_t>(11, 0),
             std::vector<uint8_t>(32, 0), 0x92, 0x04);
  expect_highlight(expected, 20);
  // One entry but y is 5: the bar goes to row 20 regardless of the entry count, and its cells keep
  // the template's spaces.
  expect_same_screen(expected, compose(1, 0, 5));
}

TEST(Makescreen, FullCatalogueShowsThePageFromOff) {
  std::vector<catalogue::ANSI> entries;
  std::vector<int16_t> kinds;
  for (int i = 0; i < 20; ++i) {
    // Counting from 100 keeps each base name at four characters.
    const std::string base = "E" + std::to_string(100 + i);
    entries.push_back(entry(base + (i % 3 == 0 ? ".BIN" : ".ANS"),
                            "author" + std::to_string(i),
                            "title " + std::to_string(i)));
    kinds.push_back(i % 3 == 0 ? 1 : 0);
  }
  set_catalogue(entries, kinds);

  Screen expected = template_screen();
  ch(expected, 12, 37) = '1';
  // The page starts at entry 12, so row 15 shows E112, a BIN since 12 divides by three, and row 22
  // shows E119, the last of the 20.
  for (int i = 0; i < 8; ++i) {
    const int k = 12 + i;
    const bool bin = k % 3 == 0;
    expect_row(expected, 15 + i, bytes("E" + std::to_string(100 + k), 4),
               bytes("author" + std::to_string(k), 11),
               bytes("title " + std::to_string(k), 32), bin ? 0xE1 : 0x92,
               bin ? 0x02 : 0x04);
  }
  expect_highlight(expected, 22);
  expect_same_screen(expected, compose(20, 12, 7));
}

TEST(Makescreen, ColourModeAndRepeatedCallsChangeNothing) {
  set_catalogue({entry("A.ANS", "x", "y"), entry("B.BIN", "", "")}, {0, 1});
  const Screen before = template_screen();
  const Screen first = compose(2, 0, 1, 0);
  EXPECT_EQ(compose(2, 0, 1, 0), first);
  // Modes 1 and 2 must give the same bytes as mode 0: the colour mode does not reach the text
  // cells.
  EXPECT_EQ(compose(2, 0, 1, 1), first);
  EXPECT_EQ(compose(2, 0, 1, 2), first);
  Screen copy = first;
  EXPECT_EQ(ch(copy, 12, 37), '1');
  EXPECT_EQ(template_screen(), before) << "the template was changed";
}

}  // namespace
