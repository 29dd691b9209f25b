/*
 * Checks the browse list and the info panel without a display: each page is composed into a plain
 * byte buffer, then read back cell by cell, a character byte followed by its colour byte. The
 * smaller steps are tested on their own: turning names into glyphs, cutting them to a width,
 * building the panel's lines and sharing out the columns. WithSauce() supplies the one fully
 * described piece, and tests that need other comments change their own copy. Tests share no buffer
 * or entry, so they can run in any order.
 */
#include "menu/browse_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace menu {
namespace {

using catalogue::BrowseEntry;
using catalogue::BrowseKind;
using Glyphs = std::vector<uint8_t>;

// Takes the bytes as they are, with no conversion, so expected glyphs above 0x7F are written as
// code page 437 escapes.
Glyphs G(const std::string& s) { return {s.begin(), s.end()}; }

// Both end columns are included. The stride of 160 bytes is 80 cells of two bytes, so this reads
// 80-column screens only; row 2, column 3 is byte 326. Wider modes need their own reader.
std::string Row(const uint8_t* screen, int row, int first, int last) {
  std::string text;
  for (int c = first; c <= last; ++c)
    text += static_cast<char>(screen[row * 160 + 2 * c]);
  return text;
}

TEST(NameGlyphs, MapsUtf8ToCodePage437AndKeepsOtherNamesAsBytes) {
  struct Case {
    std::string name;
    bool utf8;
    Glyphs glyphs;
  };
  // With the flag set, a whole UTF-8 sequence becomes one glyph: C3 A9 gives 0x82, and the three
  // bytes E6 97 A5 give a single kStandIn. Control codes pass through as glyphs in both modes, and
  // without the flag 0x82 stays 0x82.
  const Case cases[] = {
      {"D\xc3\xa9j\xc3\xa0 vu", true, G("D\x82j\x85 vu")},
      {"\xe2\x96\x88\xe2\x94\x80", true, {0xDB, 0xC4}},
      {"\xe6\x97\xa5!", true, {kStandIn, '!'}},  // no such glyph
      {"a\x01\x1b\x7f", true, {'a', 0x01, 0x1B, 0x7F}},
      {"D\x82j\x85", false, G("D\x82j\x85")},
      {"tab\there", false, G("tab\there")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(name_glyphs(c.name, c.utf8), c.glyphs) << c.name;
}

TEST(FitGlyphs, CutsWithTheMarkOnlyWhenTooLong) {
  // The mark counts towards the limit: ten glyphs in nine cells keep eight and add 0xAF. A name of
  // exactly nine is left whole, and a shorter one is not padded.
  EXPECT_EQ(fit_glyphs(G("abcdefghij"), 9), G("abcdefgh\xaf"));
  EXPECT_EQ(fit_glyphs(G("abcdefghi"), 9), G("abcdefghi"));
  EXPECT_EQ(fit_glyphs(G("ab"), 9), G("ab"));
}

// The title (41 characters) and the group (24) are longer than their columns at 80 columns, so the
// list has to cut them, while the info panel has room for both.
BrowseEntry WithSauce() {
  BrowseEntry e{"Long piece name.ans", false, BrowseKind::kAnsi, 12345, {}};
  e.sauce.present = true;
  e.sauce.title = "A title much longer than the column gives";
  e.sauce.author = "somebody";
  e.sauce.group = "a group with a long name";
  e.sauce.date = "19960314";
  e.sauce.data_type = 1;
  e.sauce.file_type = 1;
  e.sauce.tinfo1 = 80;
  e.sauce.tinfo2 = 120;
  // Letter spacing and aspect are two-bit fields. The sum is 0x15: bits 1-2 hold 2, for 9 pixels,
  // and bits 3-4 hold 2, for square.
  e.sauce.flags = 0x01 | 0x04 | 0x10;  // iCE, 9 pixels, square
  e.sauce.font_name = "IBM VGA";
  e.sauce.comment_lines = {"first comment", "second"};
  return e;
}

// 80x25: the name in columns 3-32, author 34-41, group 43-49, title 51-63,
// year 65-68, size 70-78; the list from row 2, the status line on row 23.
TEST(ComposeBrowse, ShowsSauceColumnsAndRunsANameWithoutThemAcross) {
  // One entry for each way a row can look: a full record, a short name without one, a folder whose
  // dot must not be taken for an extension, and a name too long even for the joined columns.
  const std::vector<BrowseEntry> entries = {
      WithSauce(),
      {"bare.bin", false, BrowseKind::kBin, 4000, {}},
      {"v1.2", false, BrowseKind::kFolder, 0, {}},
      {std::string(70, 'n') + ".ans", false, BrowseKind::kAnsi, 1, {}}};
  std::vector<uint8_t> screen(pc::kScreenBytes);
  // The 1 in the page picks the second entry, which therefore has the highlight on row 3, its name
  // in the status line and the count "2 of 4".
  compose_screen_browse(screen.data(), {}, 0, entries, {0, 1, "pack.zip", ""});
  EXPECT_EQ(Row(screen.data(), 1, 3, 6), "Name");
  EXPECT_EQ(Row(screen.data(), 2, 3, 32),
            "Long piece name" + std::string(15, ' '));
  // The mark tells the kind: a file's extension is left out, a folder's
  // name is whole.
  EXPECT_EQ(Row(screen.data(), 3, 3, 8), "bare  ");
  EXPECT_EQ(Row(screen.data(), 4, 3, 8), "v1.2  ");
  EXPECT_EQ(Row(screen.data(), 2, 34, 41), "somebody");
  // Seven cells: six glyphs of the group and the mark.
  EXPECT_EQ(Row(screen.data(), 2, 43, 49), "a grou\xaf");
  EXPECT_EQ(Row(screen.data(), 2, 51, 63), "A title much\xaf");
  EXPECT_EQ(Row(screen.data(), 2, 65, 68), "1996");
  EXPECT_EQ(Row(screen.data(), 2, 70, 78), "    12345");
  // A name without a record runs on across the empty columns, cut where
  // the year begins.
  EXPECT_EQ(Row(screen.data(), 5, 3, 63), std::string(60, 'n') + "\xaf");
  EXPECT_EQ(Row(screen.data(), 3, 34, 63), std::string(30, ' '));
  // Even offsets, so this compares the mark characters in column 1, ANSI against BIN, not their
  // colours.
  EXPECT_NE(screen[2 * 160 + 2 * 1], screen[3 * 160 + 2 * 1]);
  const std::string status = Row(screen.data(), 23, 1, 78);
  // The status line gives the name with the extension that the list leaves out.
  EXPECT_EQ(status.find("pack.zip/bare.bin"), 0u);
  EXPECT_EQ(status.substr(status.size() - 6), "2 of 4");
  // The added 1 selects the colour byte of the cell at row 3, column 3.
  EXPECT_EQ(screen[3 * 160 + 2 * 3 + 1], 0x30)
      << "the second entry is highlighted";
  // The position counts from column 1, so the text starts in screen column 15.
  EXPECT_EQ(Row(screen.data(), 24, 1, 78).find("Esc quit"), 14u)
      << "the keys that fit 80 columns, centred";
}

TEST(ComposeBrowse, SearchResultsShowTheirFileAndTheWholePath) {
  // 95 characters: 5 before the x's, 70 of them and 20 after. That is too long for the 78 cells of
  // the status line and for a panel line.
  const std::string deep =
      "/art/" + std::string(70, 'x') + ".zip/IN.ZIP/DEEP.ANS";
  const std::vector<BrowseEntry> entries = {
      {"/art/1996/acid.zip/ACID/ZII-1.ANS", false, BrowseKind::kAnsi, 0, {}},
      {deep, false, BrowseKind::kAnsi, 0, {}}};
  std::vector<uint8_t> screen(pc::kScreenBytes);
  compose_screen_browse(screen.data(), {}, 0, entries, {0, 0, "?zii", ""});
  EXPECT_EQ(Row(screen.data(), 2, 3, 8), "ZII-1 ");
  EXPECT_EQ(Row(screen.data(), 3, 3, 8), "DEEP  ");
  // The path takes 33 cells; the two blanks after it show that nothing follows directly.
  EXPECT_EQ(Row(screen.data(), 23, 1, 35),
            "/art/1996/acid.zip/ACID/ZII-1.ANS  ")
      << "the path alone, without the results' label";
  // Paths are cut at the front, with 0xAE, because the file's name stands at the end; fit_glyphs()
  // cuts at the end, with 0xAF.
  compose_screen_browse(screen.data(), {}, 0, entries, {0, 1, "?zii", ""});
  EXPECT_EQ(Row(screen.data(), 23, 1, 1), "\xae")
      << "a long path loses its start";

  // The info panel keeps the path's end, the file's name, too.
  const Glyphs first = info_lines(entries[1], {})[0];
  const std::string shown(first.begin(), first.end());
  // The mark and the last 69 characters: 49 x's and the 20 that follow them.
  EXPECT_EQ(shown.size(), 70u);
  EXPECT_EQ(shown.front(), '\xae');
  EXPECT_EQ(shown.substr(shown.size() - 20), ".zip/IN.ZIP/DEEP.ANS");
}

std::vector<std::string> Texts(const std::vector<Glyphs>& lines) {
  std::vector<std::string> out;
  for (const Glyphs& g : lines) out.emplace_back(g.begin(), g.end());
  return out;
}

TEST(InfoLines, ShowTheWholeRecordOrWhatTheDecoderFound) {
  // The second argument, what the decoder found, is empty here, so the size of 80 x 120 can only
  // come from the record.
  EXPECT_EQ(
      Texts(info_lines(WithSauce(), {})),
      (std::vector<std::string>{
          "Long piece name.ans", "",
          "Title      A title much longer than the column gives",
          "Author     somebody", "Group      a group with a long name",
          "Date       1996-03-14", "File size  12345 bytes",
          "Type       character, ANSI", "Size       80 x 120",
          "Flags      iCE yes   letter spacing 9 pixels   aspect square",
          "Font       IBM VGA", "Comments", "  first comment", "  second"}));
  const BrowseEntry pack{"p.zip", false, BrowseKind::kPack, 900, {}};
  EXPECT_EQ(Texts(info_lines(pack, {})),
            (std::vector<std::string>{"p.zip", "", "a zip pack: Enter goes in",
                                      "File size  900 bytes"}));
  const BrowseEntry bare{"bare.ans", false, BrowseKind::kAnsi, 77, {}};
  // Without a record the size comes from the decoder's 80 and 3, and the line says so.
  EXPECT_EQ(Texts(info_lines(bare, {true, 80, 3})),
            (std::vector<std::string>{"bare.ans", "", "no SAUCE record",
                                      "File size  77 bytes",
                                      "Size       80 x 3 as decoded"}));
}

// The panel holds 21 lines: a record of 9 comments is whole and does not
// scroll; one of 10 scrolls by one line to its last comment and no further,
// the frame's bottom edge saying which lines show; one of 15 by six.
TEST(ComposeInfo, CommentsScrollToTheLastLineAndNoFurther) {
  struct Case {
    int comments;
    int asked;           // the first line asked for
    int shown;           // the first line shown
    const char* last;    // row 22, the panel's last
    const char* bottom;  // what the bottom edge says, "" for nothing
  };
  // Twelve lines stand before the first comment, so 9 comments make 21 lines, 10 make 22 and 15
  // make 27. The first line shown is kept between 0 and the total less 21: for 15 comments that is
  // at most 6, and -1 becomes 0.
  const Case cases[] = {
      {9, 0, 0, "  comment 9", ""},
      {9, 1, 0, "  comment 9", ""},  // nothing to scroll
      {10, 0, 0, "  comment 9", "lines 1-21 of 22"},
      {10, 1, 1, "  comment 10", "lines 2-22 of 22"},  // the last line
      {10, 2, 1, "  comment 10", "lines 2-22 of 22"},  // one past: kept
      {15, 6, 6, "  comment 15", "lines 7-27 of 27"},
      {15, 7, 6, "  comment 15", "lines 7-27 of 27"},
      {15, -1, 0, "  comment 9", "lines 1-21 of 27"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.comments) + " comments from " +
                 std::to_string(c.asked));
    BrowseEntry entry = WithSauce();
    // The two comments from WithSauce() would otherwise add to the count.
    entry.sauce.comment_lines.clear();
    for (int i = 1; i <= c.comments; ++i)
      entry.sauce.comment_lines.push_back("comment " + std::to_string(i));
    std::vector<uint8_t> screen(pc::kScreenBytes);
    // The result is the first line really shown, which differs from the one asked for when that
    // was out of range.
    EXPECT_EQ(compose_info(screen.data(), entry, {}, {}, c.asked), c.shown);
    const std::string last = Row(screen.data(), 22, 5, 74);
    // The row is padded with blanks to the panel's width, so they are trimmed before comparing.
    EXPECT_EQ(last.substr(0, last.find_last_not_of(' ') + 1), c.last);
    const std::string bottom = Row(screen.data(), 23, 4, 75);
    if (*c.bottom == '\0') {
      // With nothing to scroll the edge must be unbroken frame, so a stray line count fails here.
      EXPECT_EQ(bottom, std::string(72, '\xcd'));
    } else {
      EXPECT_NE(bottom.find(c.bottom), std::string::npos) << bottom;
    }
  }
  // A larger mode's panel takes more lines and widens to a long line: 15
  // comments show whole in 132x50 and scroll by one in 132x30, and a
  // comment of 100 cells shows whole in 132 columns, cut in 80.
  for (const auto& [size, shown] : {std::pair{pc::ScreenSize{132, 50}, 0},
                                    std::pair{pc::ScreenSize{132, 30}, 1}}) {
    BrowseEntry entry = WithSauce();
    entry.sauce.comment_lines.clear();
    for (int i = 1; i <= 15; ++i)
      entry.sauce.comment_lines.push_back("comment " + std::to_string(i));
    std::vector<uint8_t> screen(size.columns * size.rows * 2);
    // 99 lies far past the end, so the result is the furthest scroll allowed. The panel takes four
    // rows fewer than the screen: 26 of the 27 lines fit in 30 rows, and all of them in 50.
    EXPECT_EQ(compose_screen_info(screen.data(), size, entry, {}, {}, 99),
              shown)
        << size.rows;
  }
  BrowseEntry entry = WithSauce();
  entry.sauce.comment_lines = {std::string(100, 'c')};
  for (const pc::ScreenSize size :
       {pc::ScreenSize{132, 50}, pc::ScreenSize{}}) {
    std::vector<uint8_t> screen(size.columns * size.rows * 2);
    compose_screen_info(screen.data(), size, entry, {});
    // Only the characters, row after row; the 100 c's are found only if they stand in adjoining
    // cells, so a cut or wrapped comment does not match.
    std::string all(screen.size() / 2, ' ');
    for (size_t i = 0; i < all.size(); ++i)
      all[i] = static_cast<char>(screen[2 * i]);
    EXPECT_EQ(all.find(std::string(100, 'c')) != std::string::npos,
              size.columns == 132)
        << size.columns;
  }
}

// A pack's or folder's panel shows its FILE_ID.DIZ and its NFO's start as
// code page 437, under their names; a piece's shows no notes.
TEST(ComposeInfo, APacksNotesFollowItsFacts) {
  BrowseEntry pack;
  pack.name = "acid-0496.zip";
  pack.kind = catalogue::BrowseKind::kPack;
  pack.size = 1234;
  catalogue::ContainerNotes notes;
  notes.diz_name = "FILE_ID.DIZ";
  // The tab advances to column 8 of the note's own text, before the indent of two is added, hence
  // ten blanks. The empty line at the end is dropped, leaving just the one that separates the
  // notes.
  notes.diz = "\xdb\xdb ACiD\r\n\tApril 1996\r\n\r\n";
  notes.nfo_name = "ACID.NFO";
  // A bare line feed ends a line as CR LF does, and 0x1A ends the text, so what follows it must
  // not show.
  notes.nfo = "first line\nsecond\x1a after the end";
  const std::vector<std::string> expected = {"acid-0496.zip",
                                             "",
                                             "a zip pack: Enter goes in",
                                             "File size  1234 bytes",
                                             "",
                                             "FILE_ID.DIZ",
                                             "  \xdb\xdb ACiD",
                                             "          April 1996",
                                             "",
                                             "ACID.NFO",
                                             "  first line",
                                             "  second"};
  std::vector<std::string> lines;
  for (const std::vector<uint8_t>& line : info_lines(pack, {}, notes))
    lines.emplace_back(line.begin(), line.end());
  EXPECT_EQ(lines, expected);
  BrowseEntry folder = pack;
  folder.kind = catalogue::BrowseKind::kFolder;
  // The folder still carries the size 1234 copied from the pack; the line is left out because of
  // its kind.
  EXPECT_EQ(info_lines(folder, {}, notes).size(), expected.size() - 1)
      << "a folder has no file size";
  EXPECT_EQ(info_lines(WithSauce(), {}, notes).size(),
            info_lines(WithSauce(), {}).size())
      << "a piece has no notes";
}

}  // namespace
}  // namespace menu

namespace menu {
namespace {

TEST(ScreenBrowse, TheNameColumnTakesTheRoomTheOthersLeave) {
  struct Case {
    int columns;
    int name;
  };
  // The list's width: the mode's, or what the preview leaves it. Below 76
  // columns the name takes the room of author, group and title too.
  const Case cases[] = {{59, 40}, {75, 56},  {76, 30},
                        {80, 30}, {132, 45}, {240, 88}};
  // In the two cases below 76 the name gets the width less 19: 59 gives 40, 75 gives 56. At 76 the
  // other columns come in and it drops to 30.
  for (const Case& c : cases)
    EXPECT_EQ(name_cells(c.columns), c.name) << c.columns;
}

TEST(ScreenBrowse, APreviewFromThe132ColumnsOn) {
  struct Case {
    pc::ScreenSize screen;
    int preview;
  };
  const Case cases[] = {{{131, 50}, 0},  {{132, 50}, 72}, {{139, 50}, 79},
                        {{140, 60}, 80}, {{141, 50}, 80}, {{240, 80}, 80},
                        {{80, 25}, 0}};
  // From 132 columns on the preview takes what is left after 60, up to 80: 132 gives 72, 139 gives
  // 79, and 140 and wider stay at 80.
  for (const Case& c : cases)
    EXPECT_EQ(preview_columns(c.screen), c.preview) << c.screen.columns;
  // Four rows are not the list's: two above it and the status and key lines below, so 25 rows
  // leave 21.
  EXPECT_EQ(list_rows({80, 25}), 21);
  EXPECT_EQ(list_rows({132, 50}), 46);
}

TEST(ScreenBrowse, ARowWithoutARecordShowsItsNameAcrossTheColumns) {
  const pc::ScreenSize size{132, 30};
  std::vector<BrowseEntry> entries(2);
  entries[0].name = std::string(80, 'n') + ".ans";
  entries[1].name = "short.ans";
  entries[1].sauce.present = true;
  entries[1].sauce.author = "Author";
  entries[1].sauce.title = std::string(60, 't');
  entries[1].size = 1234;
  BrowsePage page;
  page.path = "top/1997";
  std::vector<uint8_t> screen(size.columns * size.rows * 2);
  compose_screen_browse(screen.data(), size, 0, entries, page);
  // Reads a whole row at this screen's own width, since Row() assumes 80 columns.
  auto row = [&](int r) {
    std::string text;
    for (int c = 0; c < size.columns; ++c)
      text += static_cast<char>(screen[(r * size.columns + c) * 2]);
    return text;
  };
  EXPECT_NE(row(2).find(std::string(80, 'n')), std::string::npos);
  // The entry has no record and so no date; the year comes from the folder name in the page's
  // path.
  EXPECT_NE(row(2).find("1997"), std::string::npos);
  const std::string described = row(3);
  EXPECT_EQ(described.find(std::string(60, 't')), std::string::npos);
  EXPECT_NE(described.find("t\xAF"), std::string::npos);  // the title cut
  EXPECT_NE(described.find("Author"), std::string::npos);
  // The blanks on both sides make sure that the number stands alone and is not part of a longer
  // one.
  EXPECT_NE(described.find(" 1234 "), std::string::npos);
  // The highlight spans the first row, the mark keeps its colour.
  EXPECT_EQ(screen[(2 * size.columns + 3) * 2 + 1], 0x30);
  EXPECT_NE(screen[(2 * size.columns + 1) * 2 + 1], 0x30);
}

}  // namespace
}  // namespace menu
