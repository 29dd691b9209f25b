// Modern mode's comforts end to end: the list's orders, the letter jump's
// end, favourites kept across runs and found by the search, a pack's own
// notes in the info panel, and the help screen; packview run headless over
// trees made here, read back through its frame log.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/art_fixtures.h"
#include "tests/support/child_process.h"
#include "tests/support/headless_run.h"
#include "tests/support/menu_helpers.h"

namespace {

namespace fs = std::filesystem;
using headless_run::Frame;
using headless_run::modern_highlighted;
using headless_run::modern_names;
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

constexpr int kFirstListRow = 2;
constexpr int kMenuUp = 90;  // a frame after the slide in

bool ShowsPanel(const Frame& f) { return f.ch(1, 3) == 0xC9; }

std::vector<std::string> PanelLines(const Frame& f) {
  std::vector<std::string> lines;
  for (int r = 2; r <= 22; ++r) lines.push_back(trimmed(row_text(f, r, 5, 74)));
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::string Piece(const std::string& text, const char* author,
                  const char* group, const char* date) {
  FullSauce s;
  s.title = "t";
  s.author = author;
  s.group = group;
  s.date = date;
  s.data_type = 1;
  s.file_type = 1;
  s.tinfo1 = 80;
  return text + "\r\n\x1a" + test_support::sauce_trailer(s);
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// ---------------------------------------------------------------------------
// The orders of the list.

// 1996/ holds a folder, a pack, two pieces with records (one dated 1995,
// one 1997) and two without, whose year is the folder's.
class SortOrders : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(top_ / "zines");
    write_bytes(top_ / "zines" / "old.ans",
                Piece("x", "Old", "Gone", "19930101"));
    write_bytes(top_ / "zines" / "new.ans",
                Piece("x", "New", "Here", "19990101"));
    write_bytes(top_ / "pack.zip", zip_of({{"in.ans", "in"}}));
    write_bytes(top_ / "a.ans",
                Piece(std::string(100, 'a'), "Zed", "Alpha", "19950101"));
    write_bytes(top_ / "b.ans",
                Piece(std::string(300, 'b'), "amy", "Mimic", "19970101"));
    write_bytes(top_ / "c.ans", std::string(900, 'c'));
    write_bytes(top_ / "d.ans", std::string(50, 'd'));
  }

  RunResult Run(Script& script, std::vector<std::string> extra = {}) {
    script.wait(20).tap("esc").wait(20).tap("esc").wait(20).tap("esc").wait(
        100);
    extra.insert(extra.begin(), "--modern");
    return headless_run::run_packview(top_, script.text(), extra);
  }

  TempDir dir_{"sort"};
  fs::path top_ = dir_ / "1996";
};

TEST_F(SortOrders, F3CyclesTheFiveOrdersThenTheSameReversed) {
  using Names6 = std::vector<std::string>;
  struct Case {
    const char* order;  // the status line's words, "" for name
    Names6 names;       // folders and packs first in every order
  };
  const Case cases[] = {
      {"", {"pack", "zines", "a", "b", "c", "d"}},
      {"author", {"pack", "zines", "b", "a", "c", "d"}},  // amy, Zed, none
      {"group", {"pack", "zines", "a", "b", "c", "d"}},   // Alpha, Mimic
      {"year", {"pack", "zines", "a", "c", "d", "b"}},    // 1995, 1996 x2, 1997
      {"size", {"", "", "d", "a", "b", "c"}},             // 50 .. 900 and more
      {"name, reversed", {"zines", "pack", "d", "c", "b", "a"}},
      {"author, reversed", {"zines", "pack", "a", "b", "d", "c"}},
      {"group, reversed", {"zines", "pack", "b", "a", "d", "c"}},
      {"year, reversed", {"zines", "pack", "b", "d", "c", "a"}},
      {"size, reversed", {"", "", "c", "b", "a", "d"}},
      {"", {"pack", "zines", "a", "b", "c", "d"}},  // and round again
  };
  Script script;
  script.wait(kMenuUp).tap("end").wait(2);  // on d
  std::vector<int> frames;
  for (size_t i = 0; i < std::size(cases); ++i) {
    if (i > 0) script.tap("f3").wait(3);
    frames.push_back(script.now());
  }
  script.tap("up").wait(3);  // the note gives way to the path
  const int after = script.now();
  const RunResult run = Run(script);
  ASSERT_EQ(run.status, 0) << run.stderr_text;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::string("order ") + c.order);
    const Frame& f = run.frame(frames[i]);
    Names6 names = modern_names(f);
    ASSERT_EQ(names.size(), 6u);
    if (c.names[0].empty()) {  // a folder's size is the host's
      std::sort(names.begin(), names.begin() + 2);
      names[0] = names[1] = "";
    }
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(modern_highlighted(f), "d") << "the highlight stays on its entry";
    const std::string status = modern_status(f);
    if (i > 0) {
      EXPECT_EQ(status.find(std::string("sorted by ") +
                            (*c.order ? c.order : "name")),
                0u)
          << status;
    }
    if (*c.order) {
      EXPECT_NE(status.find(std::string("by ") + c.order + "  "),
                std::string::npos)
          << status;
    }
  }
  EXPECT_EQ(modern_status(run.frame(after)).find("1996/"), 0u)
      << modern_status(run.frame(after));
}

// The order lasts into a folder and back out of it, and --sort (a line of
// the settings file) sets it from the start.
TEST_F(SortOrders, TheOrderLastsWhileBrowsingAndSortSetsIt) {
  Script script;
  script.wait(kMenuUp);
  for (int i = 0; i < 8; ++i) script.tap("f3").wait(2);  // year, reversed
  script.tap("home").wait(2).tap("enter").wait(10);      // zines, the first
  const int inside = script.now();
  script.tap("backspace").wait(10);
  const int back = script.now();
  RunResult run = Run(script);
  ASSERT_EQ(run.status, 0) << run.stderr_text;
  EXPECT_EQ(modern_names(run.frame(inside)),
            (std::vector<std::string>{"new", "old"}));
  EXPECT_NE(modern_status(run.frame(inside)).find("by year, reversed"),
            std::string::npos);
  EXPECT_EQ(modern_names(run.frame(back))[2], "b");
  EXPECT_EQ(modern_highlighted(run.frame(back)), "zines");

  const TempDir config("sort-settings");
  fs::create_directories(config / "packview");
  write_bytes(config / "packview" / "packview.conf", "--sort group,reversed\n");
  ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
  Script plain;
  plain.wait(kMenuUp);
  const int first = plain.now();
  run = Run(plain);
  ::unsetenv("XDG_CONFIG_HOME");
  ASSERT_EQ(run.status, 0) << run.stderr_text;
  EXPECT_EQ(modern_names(run.frame(first)),
            (std::vector<std::string>{"zines", "pack", "b", "a", "d", "c"}));
}

// The year of a piece comes from a year folder above the folder shown too,
// as the index reads it (its path is the host's, not only what the menu
// entered): by year reversed, x of 1997/ comes before y, dated 1990.
TEST(YearOrder, AYearFolderAboveTheFolderShownCounts) {
  const TempDir dir("year-above");
  fs::create_directories(dir / "1997" / "loose");
  write_bytes(dir / "1997" / "loose" / "x.ans", "x");
  write_bytes(dir / "1997" / "loose" / "y.ans",
              Piece("y", "A", "B", "19900101"));
  Script script;
  script.wait(kMenuUp);
  const int up = script.now();
  script.tap("esc").wait(100);
  const RunResult run =
      headless_run::run_packview(dir / "1997" / "loose", script.text(),
                                 {"--modern", "--sort=year,reversed"});
  ASSERT_EQ(run.status, 0) << run.stderr_text;
  EXPECT_EQ(modern_names(run.frame(up)), (std::vector<std::string>{"x", "y"}));
}

TEST(SortOption, NamesAnOrderOrIsRefused) {
  struct Case {
    const char* value;
    int status;
  };
  // ",reversed" alone, or after no order, is none.
  const Case cases[] = {{"size,reversed", 0}, {"year", 0}, {"colour", 2},
                        {",reversed", 2},     {"Year", 2}, {"year,", 2}};
  const TempDir dir("sort-option");
  write_bytes(dir / "a.ans", "a");
  for (const Case& c : cases) {
    Script script;
    script.wait(kMenuUp).tap("esc").wait(100);
    const RunResult run = headless_run::run_packview(
        dir.path(), script.text(),
        {"--modern", std::string("--sort=") + c.value});
    EXPECT_EQ(run.status, c.status) << c.value << ": " << run.stderr_text;
    if (c.status != 0) {
      EXPECT_NE(run.stderr_text.find("--sort wants name, author"),
                std::string::npos)
          << run.stderr_text;
    }
  }
}

// ---------------------------------------------------------------------------
// The letter jump's prefix.

// Each key that is not a letter or digit ends the prefix, so that `i` right
// after it opens the info panel (on Tab, whose panel it closes, shuts it).
// The menu is in sub/, on the entry that the prefix found.
TEST(LetterJump, EveryOtherKeyEndsThePrefix) {
  const TempDir dir("prefix");
  fs::create_directories(dir / "sub" / "deeper");
  write_bytes(dir / "sub" / "deeper" / "x.ans", "x");
  write_bytes(dir / "sub" / "piece 1.ans", "one");
  write_bytes(dir / "sub" / "piece 2.ans", "two");
  const TempDir data("prefix-data");
  ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
  struct Case {
    const char* key;
    const char* prefix;  // typed before it
    bool panel;          // shown after the `i` that follows
  };
  const Case cases[] = {
      {"enter", "de", true},  // into deeper/, on x
      {"esc", "pi", true},    // back to the top, on sub
      {"backspace", "pi", true}, {"tab", "pi", false},   {"home", "pi", true},
      {"end", "pi", true},       {"up", "pi", true},     {"down", "pi", true},
      {"pgup", "pi", true},      {"pgdn", "pi", true},   {"left", "pi", true},
      {"right", "pi", true},     {"insert", "pi", true}, {"delete", "pi", true},
      {"f3", "pi", true},        {"f6", "pi", true},     {"*", "pi", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Script script;
    script.wait(kMenuUp).tap("enter").wait(10).type(c.prefix).wait(3);
    const int typed = script.now();
    script.tap(c.key).wait(3).type("i").wait(5);
    const int after = script.now();
    script.tap("esc").wait(5).tap("esc").wait(5).tap("esc").wait(5);
    script.tap("esc").wait(100);
    const RunResult run =
        headless_run::run_packview(dir.path(), script.text(), {"--modern"});
    ASSERT_EQ(run.status, 0) << run.stderr_text;
    EXPECT_NE(modern_highlighted(run.frame(typed)), "");
    EXPECT_EQ(ShowsPanel(run.frame(after)), c.panel);
  }
  ::unsetenv("XDG_DATA_HOME");
}

// ---------------------------------------------------------------------------
// Favourites.

// root/1996/ holds a loose piece and a pack with one; the index and the
// favourites file lie in folders of the test's own.
class Favourites : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(folder_);
    write_bytes(folder_ / "ZII-2.ANS",
                Piece("loose", "Zii", "ACiD", "19960401"));
    write_bytes(
        folder_ / "acid.zip",
        zip_of({{"ZII-1.ANS", Piece("in pack", "Zii", "ACiD", "19960401")}}));
    ::setenv("XDG_CACHE_HOME", (dir_ / "cache").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    ASSERT_EQ(test_support::run_to_end(
                  {PACKVIEW_BINARY, "--index", (dir_ / "root").string()}, {}),
              0);
  }
  void TearDown() override {
    ::unsetenv("XDG_CACHE_HOME");
    ::unsetenv("XDG_DATA_HOME");
  }

  RunResult Run(Script& script) {
    script.wait(20).tap("esc").wait(20).tap("esc").wait(20).tap("esc").wait(
        100);
    return headless_run::run_packview(folder_, script.text(), {"--modern"});
  }

  // The collection path of a piece of 1996/, as the index has it.
  std::string PathOf(const std::string& name) const {
    return fs::weakly_canonical(folder_).string() + "/" + name;
  }

  static bool Marked(const Frame& f, int row) {
    return f.ch(kFirstListRow + row, 0) == 0x03 &&
           f.attr(kFirstListRow + row, 0) == 0x0C;
  }

  TempDir dir_{"favourites"};
  fs::path folder_ = dir_ / "root" / "1996";
  fs::path file_ = dir_ / "data" / "packview" / "favourites";
};

TEST_F(Favourites, AMarkLastsAcrossRunsAndFavYesFindsIt) {
  Script mark;
  mark.wait(kMenuUp).tap("down").wait(2);  // ZII-2, after the pack
  const int before = mark.now();
  mark.type("*").wait(3);
  const int marked = mark.now();
  RunResult run = Run(mark);
  ASSERT_EQ(run.status, 0) << run.stderr_text;
  EXPECT_FALSE(Marked(run.frame(before), 1));
  EXPECT_TRUE(Marked(run.frame(marked), 1));
  EXPECT_FALSE(Marked(run.frame(marked), 0));
  EXPECT_EQ(modern_status(run.frame(marked)).find("ZII-2.ANS: a favourite"), 0u)
      << modern_status(run.frame(marked));
  const std::string file = ReadFile(file_);
  EXPECT_EQ(file.substr(0, 1), "#") << "the file says what it is";
  EXPECT_NE(file.find("\n" + PathOf("ZII-2.ANS") + "\n"), std::string::npos)
      << file;

  // Run again: the mark is there, and the search finds it alone.
  Script again;
  again.wait(kMenuUp);
  const int first = again.now();
  again.tap("?").wait(2).type("fav:yes").wait(2).tap("enter").wait(10);
  const int found = again.now();
  run = Run(again);
  ASSERT_EQ(run.status, 0) << run.stderr_text;
  EXPECT_TRUE(Marked(run.frame(first), 1));
  EXPECT_EQ(modern_names(run.frame(found)),
            (std::vector<std::string>{"ZII-2"}));
  EXPECT_TRUE(Marked(run.frame(found), 0));
  EXPECT_EQ(modern_status(run.frame(found)).find("1 piece found for fav:yes"),
            0u);

  // The command line's search reads the same file.
  const TempDir out("favourites-out");
  ASSERT_EQ(
      test_support::run_to_end(
          {"/bin/sh", "-c", std::string("\"$0\" --search fav:yes > \"$1\""),
           PACKVIEW_BINARY, (out / "out").string()},
          {}),
      0);
  EXPECT_EQ(ReadFile(out / "out").find(PathOf("ZII-2.ANS") + "\t"), 0u);

  // Unmarked, it is gone from the file and from the search.
  Script unmark;
  unmark.wait(kMenuUp).tap("down").wait(2).type("*").wait(3);
  const int unmarked = unmark.now();
  unmark.tap("?").wait(2).type("fav:yes").wait(2).tap("enter").wait(10);
  const int none = unmark.now();
  run = Run(unmark);
  EXPECT_FALSE(Marked(run.frame(unmarked), 1));
  EXPECT_EQ(modern_status(run.frame(none)).find("no piece matches fav:yes"),
            0u);
  EXPECT_EQ(ReadFile(file_).find(PathOf("ZII-2.ANS")), std::string::npos);
}

// A favourite pack finds its pieces; a mark inside a pack is a path
// through it.
TEST_F(Favourites, APackMarkedHoldsItsPieces) {
  Script script;
  script.wait(kMenuUp).type("*").wait(3);  // the pack
  script.tap("?").wait(2).type("fav:yes").wait(2).tap("enter").wait(10);
  const int found = script.now();
  const RunResult run = Run(script);
  ASSERT_EQ(run.status, 0) << run.stderr_text;
  EXPECT_EQ(modern_names(run.frame(found)),
            (std::vector<std::string>{"ZII-1"}));
  EXPECT_NE(ReadFile(file_).find(PathOf("acid.zip") + "\n"), std::string::npos);
}

// A damaged file (a line that is no path) or a read-only one is told on
// the status line; the run goes on, the marks it holds show, and the file
// is left byte for byte as it was.
TEST_F(Favourites, ADamagedOrReadOnlyFileIsToldAndKeepsItsMarks) {
  struct Case {
    const char* what;
    std::string text;
    bool read_only;
    const char* at_start;  // on the status line at the start, "" for none
    const char* on_mark;   // on the status line after *
  };
  const std::string stored = PathOf("acid.zip") + "\n";
  const Case cases[] = {
      {"damaged", "# mine\n" + stored + "this is no path\n", false,
       "favourites file, line 3: not a collection path",
       "damaged, left as it is"},
      {"read-only", stored, true, "", "read-only: the mark is not kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_directories(file_.parent_path());
    std::error_code ec;  // no file the first time
    fs::permissions(file_, fs::perms::owner_all, fs::perm_options::add, ec);
    write_bytes(file_, c.text);
    if (c.read_only) fs::permissions(file_, fs::perms::owner_read);
    Script script;
    script.wait(kMenuUp);
    const int start = script.now();
    script.tap("down").wait(2).type("*").wait(3);
    const int marked = script.now();
    const RunResult run = Run(script);
    ASSERT_EQ(run.status, 0) << run.stderr_text;
    EXPECT_TRUE(shows_modern_menu(run.frame(marked)));
    if (*c.at_start) {
      EXPECT_NE(modern_status(run.frame(start)).find(c.at_start),
                std::string::npos)
          << modern_status(run.frame(start));
    }
    EXPECT_TRUE(Marked(run.frame(start), 0)) << "the pack's stored mark";
    EXPECT_NE(modern_status(run.frame(marked)).find(c.on_mark),
              std::string::npos)
        << modern_status(run.frame(marked));
    EXPECT_TRUE(Marked(run.frame(marked), 1)) << "marked for this run";
    EXPECT_EQ(ReadFile(file_), c.text);
    fs::permissions(file_, fs::perms::owner_all);
  }
}

// ---------------------------------------------------------------------------
// A pack's own notes, and the help screen.

TEST(PackNotes, ThePanelShowsAPacksDizAndNfoButNotAPackOfPacks) {
  const TempDir dir("pack-notes");
  write_bytes(dir / "acid.zip",
              zip_of({{"FILE_ID.DIZ", "\xdb ACiD Productions\r\n April 96\r\n"},
                      {"ACID.NFO", "The news\r\nof the month\r\n"},
                      {"ZII-1.ANS", "art"}}));
  write_bytes(dir / "year.zip",
              zip_of({{"FILE_ID.DIZ", "all the packs"},
                      {"acid.zip", zip_of({{"A.ANS", "a"}})}}));
  Script script;
  script.wait(kMenuUp).tap("tab").wait(10);
  const int pack = script.now();
  script.tap("tab").wait(2).tap("down").wait(2).tap("tab").wait(10);
  const int pack_of_packs = script.now();
  script.tap("tab").wait(5).tap("esc").wait(100);
  const RunResult run =
      headless_run::run_packview(dir.path(), script.text(), {"--modern"});
  ASSERT_EQ(run.status, 0) << run.stderr_text;
  const std::vector<std::string> lines = PanelLines(run.frame(pack));
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()),
            (std::vector<std::string>{"a zip pack: Enter goes in", lines[3], "",
                                      "FILE_ID.DIZ", "\xdb ACiD Productions",
                                      "April 96", "", "ACID.NFO", "The news",
                                      "of the month"}));
  const std::vector<std::string> outer = PanelLines(run.frame(pack_of_packs));
  EXPECT_EQ(outer.size(), 4u) << "no notes: " << outer.back();
}

// A record's comments scroll inside the panel, to the last and no further,
// while the list underneath stays where it was.
TEST(PackNotes, CommentsScrollInsideThePanelAndTheListStays) {
  const TempDir dir("comments");
  FullSauce s;
  s.title = "Many words";
  s.data_type = 1;
  s.file_type = 1;
  for (int i = 1; i <= 12; ++i)
    s.comments.push_back("comment " + std::to_string(i));
  write_bytes(dir / "a.ans", "a");
  write_bytes(dir / "b.ans", "b\r\n\x1a" + test_support::sauce_trailer(s));
  write_bytes(dir / "c.ans", "c");
  Script script;
  script.wait(kMenuUp).tap("down").wait(2).tap("tab").wait(5);
  const int opened = script.now();
  script.tap("down").wait(2);
  const int one = script.wait(2).now();
  script.tap("end").wait(2);
  const int last = script.now();
  script.tap("down").wait(2);
  const int past = script.now();
  script.tap("pgup").wait(2);
  const int top = script.now();
  script.tap("tab").wait(3);
  const int closed = script.now();
  script.tap("esc").wait(100);
  const RunResult run =
      headless_run::run_packview(dir.path(), script.text(), {"--modern"});
  ASSERT_EQ(run.status, 0) << run.stderr_text;
  // 12 lines of the record and 12 comments: 24 lines, 21 shown.
  EXPECT_EQ(PanelLines(run.frame(opened)).back(), "comment 9");
  EXPECT_EQ(PanelLines(run.frame(one)).back(), "comment 10");
  EXPECT_EQ(PanelLines(run.frame(one)).front(), "");
  EXPECT_EQ(PanelLines(run.frame(last)).back(), "comment 12");
  EXPECT_EQ(PanelLines(run.frame(past)), PanelLines(run.frame(last)));
  EXPECT_NE(row_text(run.frame(past), 23, 4, 75).find("lines 4-24 of 24"),
            std::string::npos);
  EXPECT_EQ(PanelLines(run.frame(top)).front(), "b.ans");
  EXPECT_EQ(modern_highlighted(run.frame(closed)), "b");
}

TEST(HelpScreen, F1ListsTheKeysAndMarksAndAnyOtherKeyClosesIt) {
  const TempDir dir("help");
  write_bytes(dir / "a.ans", "a");
  Script script;
  script.wait(kMenuUp);
  const int menu = script.now();
  script.tap("f1").wait(3);
  const int help = script.now();
  script.tap("end").wait(3);
  const int end = script.now();
  script.tap("down").wait(3);
  const int still = script.now();
  script.type("x").wait(3);
  const int closed = script.now();
  script.tap("esc").wait(100);
  const RunResult run =
      headless_run::run_packview(dir.path(), script.text(), {"--modern"});
  ASSERT_EQ(run.status, 0) << run.stderr_text;

  // The key line: each key in the key colour, its word in the word colour.
  const Frame& m = run.frame(menu);
  const std::string line = row_text(m, 24, 1, 78);
  EXPECT_EQ(trimmed(line),
            "Enter open  Esc quit  / ? find  Tab info  F3 sort  F6 colours  "
            "F1 help");
  for (const char* word :
       {"open", "quit", "find", "info", "sort", "colours", "help"}) {
    const int at = 1 + static_cast<int>(line.find(word));
    EXPECT_EQ(m.attr(24, at), 0x07) << word;
    EXPECT_EQ(m.attr(24, at - 2), 0x0B) << word << ": its key";
  }

  const std::vector<std::string> top = PanelLines(run.frame(help));
  EXPECT_EQ(
      top[0],
      "The keys of modern mode: any key that does not scroll closes this");
  EXPECT_NE(std::find(top.begin(), top.end(),
                      "menu   Enter            open the piece, or go into the "
                      "folder or pack"),
            top.end());
  const std::vector<std::string> bottom = PanelLines(run.frame(end));
  EXPECT_EQ(bottom, PanelLines(run.frame(still))) << "the end stays the end";
  EXPECT_EQ(bottom.back(), "\x03  a favourite (before the name)");
  // Each kind's mark in the list's colour, as the list shows it.
  const auto legend =
      std::find(bottom.begin(), bottom.end(), "\x92  ANSI (.ANS)");
  ASSERT_NE(legend, bottom.end());
  const int row = 2 + static_cast<int>(legend - bottom.begin());
  EXPECT_EQ(run.frame(end).attr(row, 5), 0x04);
  EXPECT_FALSE(ShowsPanel(run.frame(closed)));
  EXPECT_TRUE(shows_modern_menu(run.frame(closed)));
}

}  // namespace
