// Modern mode end to end: packview run headless over a tree of folders and
// packs made here, read back through its frame log.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/art_fixtures.h"
#include "tests/support/headless_run.h"
#include "tests/support/menu_helpers.h"

namespace {

namespace fs = std::filesystem;
using headless_run::Frame;
using headless_run::modern_highlighted;
using headless_run::modern_status;
using headless_run::row_text;
using headless_run::RunResult;
using headless_run::Script;
using headless_run::shows_modern_menu;
using headless_run::trimmed;
using test_support::FullSauce;
using test_support::TempDir;
using test_support::write_bytes;
using test_support::zip_of;

// The 80x25 browser: the list from row 2 on 21 rows, the kind mark in
// column 1, the name in 3-32; the status line on row 23.
constexpr int kFirstListRow = 2;
// The list fills rows 2 to 22, just above the status line on row 23. It is also the distance PgDn
// and PgUp move, which the test with twenty thousand entries relies on.
constexpr int kListRows = 21;
constexpr int kMarkColumn = 1;
constexpr int kMenuUp = 90;  // a frame after the slide in

// The name cells of the list rows, blanks cut, up to the last row shown.
std::vector<std::string> Names(const Frame& f) {
  // Reads all the list rows, then drops empty ones from the end only, so a blank row between two
  // names would stay as an empty string and fail a comparison.
  std::vector<std::string> names;
  for (int r = 0; r < kListRows; ++r)
    names.push_back(trimmed(row_text(f, kFirstListRow + r, 3, 32)));
  while (!names.empty() && names.back().empty()) names.pop_back();
  return names;
}

// With its extension the name is 33 characters, too many for the 30 name cells. Without ".ans" it
// is 29 and fits, so the list can show it whole.
const std::string kLongName = "A very long name that goes on.ans";

// Title, author and group are each longer than their list columns, so the list has to cut them
// while the info panel shows them in full. A change here must be carried into the expectations of
// both tests.
FullSauce LongPieceSauce() {
  FullSauce s;
  s.title = "The longest title a record holds";
  s.author = "Somebody Famous";
  s.group = "Grand Group";
  s.date = "19960314";
  s.data_type = 1;
  s.file_type = 1;
  s.tinfo1 = 80;
  s.tinfo2 = 3;
  // The two aspect bits (0x08 and 0x10) stay clear, which is why the panel is expected to say
  // "aspect not given".
  s.flags = 0x01 | 0x04;  // iCE, 9 pixels
  s.font = "IBM VGA";
  s.comments = {"greetings to all", "second line"};
  return s;
}

// The tree every test browses.
class ModernMenu : public ::testing::Test {
 protected:
  // Runs before each test, in a fresh directory. The top level must list exactly 11 entries: two
  // folders, one pack and eight files. Tests reach entries by counting key presses, so adding or
  // renaming a file here shifts where they land.
  void SetUp() override {
    const fs::path top = dir_.path();
    fs::create_directories(top / "Folder B");
    // Stays empty on purpose: a later test enters it to see the notice for a folder with nothing
    // to show. Its lower-case name also has to sort before "Folder B", which a plain byte order
    // would not do.
    fs::create_directories(top / "folder a");
    write_bytes(top / "Folder B" / "x.ans", "in b");
    const std::string inner = zip_of({{"deep.ans", "\x1b[1;32mdeep\r\n"}});
    write_bytes(top / "pack.zip",
                zip_of({{"group/one.ans", "one"},
                        {"D\xc3\xa9j\xc3\xa0 vu.ans", "utf8 name", true},
                        {"D\x82j\x85 cp.ans", "code page name"},
                        {"locked.ans", "secret", false, true},
                        {"inner.zip", inner}}));
    // "piece 10" tells natural order from plain text order, and "Case" and "case" differ only in
    // case. ".hidden.ans" and "notes.doc" must not appear in the list at all.
    for (const char* name :
         {"piece 1.ans", "piece 2.ans", "piece 10.ans", "Case.ans", "case.ans",
          "ctrl\x01\x1b.ans", ".hidden.ans", "notes.doc"})
      write_bytes(top / name, std::string("\x1b[0m") + name + "\r\n");
    // The art comes first, then the 0x1A end-of-file character, then the SAUCE data, which readers
    // look for at the end of the file. The three rows agree with the height in the record.
    write_bytes(top / kLongName,
                headless_run::ansi_rows(3) + "\x1a" +
                    test_support::sauce_trailer(LongPieceSauce()));
    // 4000 bytes are 80 x 25 cells of two bytes each. With no record in the file, the panel has to
    // take the size from the decoding.
    write_bytes(top / "plain.bin", headless_run::bin_picture(4000));
  }

  // Appends the closing keys to the caller's script, so frame numbers taken with now() beforehand
  // stay valid. Two Escs are sent because a script may end one level down, as in "folder a": the
  // first goes up, the second leaves the program.
  RunResult Run(Script& script) {
    script.wait(20).tap("esc").wait(20).tap("esc").wait(100);
    return headless_run::run_packview(dir_.path(), script.text(), {"--modern"});
  }

  TempDir dir_{"modern"};
};

TEST_F(ModernMenu, ListsFoldersPacksThenFilesInNaturalOrderWithTheirMarks) {
  Script script;
  script.wait(kMenuUp).tap("pgdn").wait(10);
  // One run serves both checks: the frame at kMenuUp comes before the key press and shows the
  // untouched list, this later one shows where PgDn led.
  const int paged = script.now();
  const RunResult run = Run(script);
  ASSERT_EQ(run.status, 0) << run.stderr_text;
  const Frame& f = run.frame(kMenuUp);
  EXPECT_EQ(Names(f),
            (std::vector<std::string>{"folder a", "Folder B", "pack",
                                      "A very long name that goes on", "Case",
                                      "case", "ctrl\x01\x1b", "piece 1",
                                      "piece 2", "piece 10", "plain"}))
      << "control characters are their glyphs, a long name is whole, and "
         "the extension that the mark tells is left out";
  // PgDn on a list shorter than the page goes to its last entry.
  EXPECT_EQ(modern_highlighted(run.frame(paged)), "plain");
  // Each kind its own mark; the same kind the same mark.
  const uint8_t folder = f.ch(2, kMarkColumn), pack = f.ch(4, kMarkColumn),
                ansi = f.ch(5, kMarkColumn);
  // A list row is 2 plus the entry's index: rows 2 and 3 are the folders, 4 the pack, 5 the
  // long-named ANSI piece and 12 "plain.bin".
  EXPECT_EQ(f.ch(3, kMarkColumn), folder);
  EXPECT_NE(folder, pack);
  EXPECT_NE(pack, ansi);
  EXPECT_NE(ansi, f.ch(12, kMarkColumn)) << "BIN";
  EXPECT_EQ(modern_status(f).substr(modern_status(f).size() - 7), "1 of 11");
  // The SAUCE columns of the piece that has a record (author 34-41, group
  // 43-49, title 51-63, year 65-68); none for the rest.
  EXPECT_EQ(row_text(f, 5, 34, 41), "Somebod\xaf");
  // Text too long for its column gives up the last cell to the mark 0xAF. "Grand Group" in seven
  // cells becomes the six characters "Grand " and the mark.
  EXPECT_EQ(row_text(f, 5, 43, 49), "Grand \xaf");
  EXPECT_EQ(row_text(f, 5, 51, 63), "The longest \xaf");
  EXPECT_EQ(row_text(f, 5, 65, 68), "1996");
  EXPECT_EQ(row_text(f, 6, 34, 68), std::string(35, ' '));
}

TEST_F(ModernMenu, EntersPacksAndPacksWithinAndComesBackToTheEntry) {
  Script script;
  // The highlight starts on "folder a", so two steps down reach "pack".
  script.wait(kMenuUp).tap("down").wait(2).tap("down").wait(2).tap("enter");
  const int in_pack = script.wait(10).now();
  script.tap("down").wait(2).tap("enter");
  const int in_inner = script.wait(10).now();
  // Backspace leaves the inner pack and Esc the outer one: both keys go up one level, and each
  // must land on the entry that was entered.
  script.tap("backspace");
  const int back_in_pack = script.wait(10).now();
  script.tap("esc");
  const int back_on_top = script.wait(10).now();
  const RunResult run = Run(script);
  ASSERT_EQ(run.status, 0) << run.stderr_text;

  const Frame& pack = run.frame(in_pack);
  // Finding the text at position 0 means the status line begins with it: the path is shown from
  // the tree's own folder, not from the file system's root.
  EXPECT_EQ(
      modern_status(pack).find(dir_.path().filename().string() + "/pack.zip/"),
      0u)
      << modern_status(pack);
  // "group" has no entry of its own in the zip; it is listed as a folder because of
  // "group/one.ans". The UTF-8 name must come out in code page 437, where the two accented letters
  // are 0x82 and 0x85.
  EXPECT_EQ(Names(pack),
            (std::vector<std::string>{"group", "inner", "D\x82j\x85 cp",
                                      "D\x82j\x85 vu", "locked"}))
      << "flagged UTF-8 and code page 437 names both show as their glyphs";
  EXPECT_EQ(Names(run.frame(in_inner))[0], "deep");
  EXPECT_NE(
      modern_status(run.frame(in_inner)).find("pack.zip/inner.zip/deep.ans"),
      std::string::npos);
  EXPECT_EQ(modern_highlighted(run.frame(back_in_pack)), "inner");
  EXPECT_EQ(modern_highlighted(run.frame(back_on_top)), "pack");
}

TEST_F(ModernMenu, OpensArtAndSaysWhyAMemberDoesNotOpen) {
  Script script;
  script.wait(kMenuUp).tap("down").wait(2).tap("down").wait(2).tap("enter");
  script.wait(10).tap("end").wait(2).tap("enter");
  const int refused = script.wait(10).now();
  // Esc returns to the top list with "pack" highlighted, so one step down is the long-named piece.
  script.tap("esc").wait(5).tap("down").wait(2).tap("enter");
  const int viewing = script.wait(120).now();
  script.tap("esc");
  const int after = script.wait(40).now();
  const RunResult run = Run(script);
  ASSERT_EQ(run.status, 0) << run.stderr_text;
  EXPECT_TRUE(shows_modern_menu(run.frame(refused)));
  EXPECT_EQ(modern_status(run.frame(refused)).find("locked.ans: encrypted"), 0u)
      << modern_status(run.frame(refused));
  const Frame& view = run.frame(viewing);
  EXPECT_FALSE(shows_modern_menu(view));
  EXPECT_EQ(row_text(view, 0, 0, 6), "ROW 000");
  EXPECT_TRUE(shows_modern_menu(run.frame(after)));
}

// The script notes a frame after each step and everything is checked after the single run. Each
// step starts from the highlight the one before left, so the order of the keys matters.
TEST_F(ModernMenu, LettersJumpAndSearchFindsNamesAndSauce) {
  Script script;
  script.wait(kMenuUp).type("pi");
  const int jumped = script.wait(5).now();
  script.wait(80).type("c");  // the prefix has lapsed: a new one
  const int lapsed = script.wait(5).now();
  // Typed only five frames after the "c", so it extends that prefix. Had it begun a new one, "t"
  // would match no name in the list.
  script.type("t");  // still "ct"
  const int extended = script.wait(5).now();
  // From here letters go to the search and not to the jump. "famous" is in no file name, so only
  // the SAUCE author can match, and it does so whatever the case.
  script.type("/");
  script.type("famous");  // the author of the long piece
  const int by_author = script.wait(5).now();
  script.tap("esc").wait(5).type("/").type("piece").tap("enter");
  const int next = script.wait(5).now();
  // Three names match "piece". With the highlight on "piece 2" after Enter, n goes to "piece 10"
  // and the next n wraps round to "piece 1".
  script.type("n");
  const int next_again = script.wait(5).now();
  script.type("n");
  const int round = script.wait(5).now();
  script.tap("esc");
  const int ended = script.wait(5).now();
  const RunResult run = Run(script);
  ASSERT_EQ(run.status, 0) << run.stderr_text;
  EXPECT_EQ(modern_highlighted(run.frame(jumped)), "piece 1");
  EXPECT_EQ(modern_highlighted(run.frame(lapsed)), "Case");
  EXPECT_EQ(modern_highlighted(run.frame(extended)), "ctrl\x01\x1b");
  EXPECT_EQ(modern_highlighted(run.frame(by_author)),
            "A very long name that goes on");
  EXPECT_EQ(modern_status(run.frame(by_author)).find("/famous"), 0u);
  EXPECT_EQ(modern_highlighted(run.frame(next)), "piece 2");
  EXPECT_EQ(modern_highlighted(run.frame(next_again)), "piece 10");
  EXPECT_EQ(modern_highlighted(run.frame(round)), "piece 1");
  EXPECT_EQ(modern_highlighted(run.frame(ended)), "piece 1");
  // The search's line gives way to the path again.
  EXPECT_EQ(
      modern_status(run.frame(ended)).find(dir_.path().filename().string()),
      0u);
}

// Reads the inside of the info panel, whose frame has its corner at row 1, column 3. Empty lines
// at the end are dropped, but the one below the file name stays and is part of the expected text.
std::vector<std::string> PanelLines(const Frame& f) {
  std::vector<std::string> lines;
  for (int r = 2; r <= 22; ++r) lines.push_back(trimmed(row_text(f, r, 5, 74)));
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

TEST_F(ModernMenu, InfoPanelShowsTheRecordOrTheDecodedSize) {
  Script script;
  script.wait(kMenuUp).tap("down").wait(2).tap("down").wait(2).tap("down");
  script.wait(2).tap("tab");
  const int full = script.wait(5).now();
  script.tap("tab");
  const int closed = script.wait(5).now();
  // Tab and i both open and close the panel; this test uses one key for each piece. End goes to
  // "plain.bin", the last entry.
  script.tap("end").wait(2).type("i");
  const int bare = script.wait(5).now();
  script.type("i");
  const RunResult run = Run(script);
  ASSERT_EQ(run.status, 0) << run.stderr_text;
  // The file size is read from disk because it counts the SAUCE data and its comments as well as
  // the art.
  EXPECT_EQ(
      PanelLines(run.frame(full)),
      (std::vector<std::string>{
          kLongName, "", "Title      The longest title a record holds",
          "Author     Somebody Famous", "Group      Grand Group",
          "Date       1996-03-14",
          "File size  " +
              std::to_string(fs::file_size(dir_.path() / kLongName)) + " bytes",
          "Type       character, ANSI", "Size       80 x 3",
          "Flags      iCE yes   letter spacing 9 pixels   aspect not "
          "given",
          "Font       IBM VGA", "Comments", "greetings to all",
          "second line"}));
  EXPECT_EQ(run.frame(full).ch(1, 3), 0xC9) << "the panel's frame";
  EXPECT_TRUE(shows_modern_menu(run.frame(closed)));
  EXPECT_EQ(PanelLines(run.frame(bare)),
            (std::vector<std::string>{"plain.bin", "", "no SAUCE record",
                                      "File size  4000 bytes",
                                      "Size       80 x 25 as decoded"}));
}

// A BIN file of no whole rows is as tall as its part rows make it: 4,000
// bytes are 25 rows of 80 cells, 4,100 (rows of 160, as no whole rows of
// either width fit) 13 rows, the last of them part-filled.
TEST(ModernMenuInfo, ABinOfPartRowsCountsTheLastRow) {
  struct Case {
    size_t bytes;
    const char* size;
  };
  // At two bytes a cell, 4000 / 160 is exactly 25 rows of 80. 4100 / 320 is 12.8, so 12 full rows
  // of 160 and a last one holding the remaining 260 bytes, or 130 cells.
  const Case cases[] = {{4000, "Size       80 x 25 as decoded"},
                        {4100, "Size       160 x 13 as decoded"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    TempDir dir("bin-rows");
    write_bytes(dir / "odd.bin", headless_run::bin_picture(c.bytes));
    Script script;
    // The piece is the only entry and so already highlighted; no key is needed to reach it.
    script.wait(kMenuUp).type("i");
    const int panel = script.wait(5).now();
    script.type("i").wait(5).tap("esc").wait(100);
    const RunResult run =
        headless_run::run_packview(dir.path(), script.text(), {"--modern"});
    ASSERT_EQ(run.status, 0) << run.stderr_text;
    const std::vector<std::string> lines = PanelLines(run.frame(panel));
    ASSERT_FALSE(lines.empty());
    // Without a record the size is the panel's last line, so this test does not depend on the
    // lines above it.
    EXPECT_EQ(lines.back(), c.size);
  }
}

TEST_F(ModernMenu, StartsOnTheFileNamedAndSaysWhenAFolderHoldsNothing) {
  Script keys;
  keys.wait(kMenuUp).tap("esc").wait(100);
  // The path given is a file and not a folder: the browser opens the folder that holds it, with
  // that file highlighted.
  RunResult run = headless_run::run_packview(dir_.path() / "piece 10.ans",
                                             keys.text(), {"--modern"});
  ASSERT_EQ(run.status, 0) << run.stderr_text;
  EXPECT_EQ(modern_highlighted(run.frame(kMenuUp)), "piece 10");

  Script into_empty;
  into_empty.wait(kMenuUp).tap("enter");  // "folder a" holds nothing
  const int inside = into_empty.wait(10).now();
  // The list is empty here, so this Enter has no entry to act on; the menu must stay up with
  // nothing highlighted.
  into_empty.tap("enter");
  const int still = into_empty.wait(10).now();
  run = Run(into_empty);
  ASSERT_EQ(run.status, 0) << run.stderr_text;
  EXPECT_EQ(
      modern_status(run.frame(inside)).find("no art, folders or packs here"),
      0u);
  EXPECT_TRUE(shows_modern_menu(run.frame(still)))
      << "Enter on nothing opens nothing";
  EXPECT_EQ(modern_highlighted(run.frame(still)), "");
}

TEST(ModernMenuBig, TwentyThousandEntriesOpenPageToTheEndAndBack) {
  TempDir dir("big");
  constexpr int kEntries = 20000;
  // Numbered from 1, so in natural order "piece N" is the Nth entry and the place in the status
  // line can be checked against the name.
  for (int i = 1; i <= kEntries; ++i)
    write_bytes(dir / ("piece " + std::to_string(i) + ".ans"), "x");
  Script script;
  script.wait(kMenuUp);
  for (int i = 0; i < 3; ++i) script.tap("pgdn").wait(2);
  const int paged = script.wait(2).now();
  script.tap("end");
  const int at_end = script.wait(3).now();
  script.tap("pgup");
  const int page_back = script.wait(3).now();
  script.tap("home");
  const int at_start = script.wait(3).now();
  script.tap("esc").wait(100);
  const RunResult run =
      headless_run::run_packview(dir.path(), script.text(), {"--modern"});
  ASSERT_EQ(run.status, 0) << run.stderr_text;
  // Cuts the "N of M" part from the status line: what follows the last pair of spaces.
  auto place = [&](int frame) {
    const std::string s = modern_status(run.frame(frame));
    return s.substr(s.rfind("  ") + 2);
  };
  EXPECT_EQ(place(kMenuUp), "1 of 20000");
  // 1 + 3 x 21 = 64. Likewise one PgUp from the end gives 20000 - 21 = 19979.
  EXPECT_EQ(place(paged), "64 of 20000");  // three pages of 21 rows
  EXPECT_EQ(place(at_end), "20000 of 20000");
  EXPECT_EQ(Names(run.frame(at_end)).back(), "piece 20000");
  EXPECT_NE(modern_status(run.frame(at_end)).find("piece 20000.ans"),
            std::string::npos);
  EXPECT_EQ(place(page_back), "19979 of 20000");
  EXPECT_EQ(place(at_start), "1 of 20000");
}

// Without --modern the keys of modern mode are read and change nothing.
TEST(ClassicMenu, ModernKeysDoNothing) {
  TempDir dir("classic");
  headless_run::make_pack_of_twenty(dir);
  Script script;
  script.wait(kMenuUp);
  const int before = script.now();
  for (const char* key : {"home", "end", "tab", "backspace", "/", "n", "i"})
    script.tap(key).wait(3);
  // The long wait lets a delayed reaction to the keys show up before the last compared frame.
  script.type("abc").wait(90);
  const int after = script.now();
  script.tap("esc").wait(100);
  const RunResult run =
      headless_run::run_packview(dir.path(), script.text(), {});
  ASSERT_EQ(run.status, 0) << run.stderr_text;
  // Compares every frame in between and not just the last, so a change that appears for a moment
  // and goes away fails too.
  for (int n = before; n <= after; ++n)
    ASSERT_EQ(run.frame(n).cells, run.frame(before).cells) << "frame " << n;
}

}  // namespace
