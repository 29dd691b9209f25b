// The search over the whole indexed collection from modern mode's menu, end
// to end: an index built by packview --index over a tree made here, then
// packview run headless, read back through its frame log.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// The 80x25 browser: the list from row 2 on 21 rows, the name in columns
// 3-32, the author in 34-41, the title in 51-63; the status line on row 23.
constexpr int kFirstListRow = 2;
constexpr int kMenuUp = 90;  // a frame after the slide in

// Builds the bytes of one piece. Text, title and author vary, so a test can tell which piece it
// sees; the fixed date comes back as 1996-04-01 in the info panel.
std::string Piece(const std::string& text, const char* title,
                  const char* author) {
  FullSauce s;
  s.title = title;
  s.author = author;
  s.group = "ACiD";
  s.date = "19960401";
  s.data_type = 1;
  s.file_type = 1;
  s.tinfo1 = 80;
  // 0x1A, the end-of-file character, parts the art from the SAUCE record behind it.
  return text + "\r\n\x1a" + test_support::sauce_trailer(s);
}

// 1996/ holds a loose piece and a pack, whose one folder holds two pieces
// and a pack with one more; three of the four are by Zii.
class CollectionSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(folder_);
    write_bytes(folder_ / "ZII-2.ANS", Piece("loose piece", "Loose", "Zii"));
    const std::string inner = zip_of(
        {{"DEEP.ANS", Piece("deep inside the inner pack", "Deep", "Zii")}});
    write_bytes(
        folder_ / "acid.zip",
        zip_of({{"ACID-ANS/ZII-1.ANS", Piece("fire", "Dragon", "Zii")},
                {"ACID-ANS/OTHER.ANS", Piece("other", "Other", "Somebody")},
                {"ACID-ANS/INNER.ZIP", inner}}));
    ::setenv("XDG_CACHE_HOME", cache_.string().c_str(), 1);
  }
  void TearDown() override { ::unsetenv("XDG_CACHE_HOME"); }

  // Indexes root, the parent of the folder the menu opens on. ASSERT_EQ leaves only this function,
  // so the calling test goes on after a failure here.
  void Index() {
    ASSERT_EQ(test_support::run_to_end(
                  {PACKVIEW_BINARY, "--index", (dir_ / "root").string()}, {}),
              0);
  }

  // The menu comes up on 1996/ with its second entry, the loose piece,
  // highlighted; `then` follows; Esc quits.
  RunResult Run(Script& script) {
    // The first Esc may only leave a results list for the folder; the second then quits. Both go
    // at the end of the caller's script, so frame numbers taken before stay valid.
    script.wait(20).tap("esc").wait(20).tap("esc").wait(20);
    return headless_run::run_packview(folder_, script.text(), {"--modern"});
  }

  // Types `query` at the prompt and runs it; the frame that shows the
  // prompt typed in full goes to `prompt`.
  static Script& Search(Script& script, const std::string& query,
                        int* prompt = nullptr) {
    // Shift, which ? needs, is let go before the query is typed.
    script.tap("?").wait(2).type(query).wait(2);
    // Has to be read before Enter, which replaces the prompt with results or a notice.
    if (prompt != nullptr) *prompt = script.now();
    return script.tap("enter").wait(10);
  }

  // Has to stay the first member: folder_ and cache_ are built from it, and members are
  // initialised in the order of declaration.
  TempDir dir_{"collection-search"};
  fs::path folder_ = dir_ / "root" / "1996";
  fs::path cache_ = dir_ / "cache";
};

TEST_F(CollectionSearch, ResultsOpenLikeAFolderAndEscGoesBack) {
  Index();
  Script script;
  script.wait(kMenuUp).tap("down").wait(5);
  int prompt = 0;
  Search(script, "author:zii", &prompt);
  const int results = script.now();
  script.tap("down").wait(5);
  const int second = script.now();
  script.tap("tab").wait(10);
  const int info = script.now();
  script.tap("tab").wait(5).tap("enter").wait(60);
  const int viewer = script.now();
  script.tap("esc").wait(60);
  const int back_in_results = script.now();
  script.tap("esc").wait(20);
  const int back_in_folder = script.now();
  const RunResult run = Run(script);
  ASSERT_EQ(run.status, 0) << run.stderr_text;

  EXPECT_EQ(modern_status(run.frame(prompt)).substr(0, 11), "?author:zii");
  const Frame& r = run.frame(results);
  ASSERT_TRUE(shows_modern_menu(r));
  EXPECT_EQ(modern_names(r),
            (std::vector<std::string>{"ZII-2", "DEEP", "ZII-1"}))
      << "in path order, named by their files";
  EXPECT_EQ(modern_status(r).substr(0, 29), "3 pieces found for author:zii");
  EXPECT_EQ(row_text(r, kFirstListRow + 1, 51, 54), "Deep");
  EXPECT_EQ(trimmed(row_text(r, kFirstListRow + 1, 34, 41)), "Zii");
  const std::string where = modern_status(run.frame(second));
  EXPECT_NE(where.find("acid.zip/ACID-ANS/INNER.ZIP/DEEP.ANS"),
            std::string::npos)
      << where;
  EXPECT_NE(where.find("2 of 3"), std::string::npos) << where;

  // The index gives no date: the panel read the record from the piece.
  std::string panel;
  for (int row = 0; row < 25; ++row)
    panel += row_text(run.frame(info), row, 0, 79) + "\n";
  EXPECT_NE(panel.find("Date       1996-04-01"), std::string::npos) << panel;
  EXPECT_NE(panel.find("Title      Deep"), std::string::npos) << panel;

  const Frame& v = run.frame(viewer);
  EXPECT_FALSE(shows_modern_menu(v));
  EXPECT_EQ(row_text(v, 0, 0, 25), "deep inside the inner pack")
      << "the piece in the pack within the pack";

  const Frame& rb = run.frame(back_in_results);
  ASSERT_TRUE(shows_modern_menu(rb));
  EXPECT_EQ(modern_names(rb), modern_names(r));
  EXPECT_EQ(modern_highlighted(rb), "DEEP");

  const Frame& fb = run.frame(back_in_folder);
  ASSERT_TRUE(shows_modern_menu(fb));
  EXPECT_EQ(modern_names(fb), (std::vector<std::string>{"acid", "ZII-2"}));
  EXPECT_EQ(modern_highlighted(fb), "ZII-2") << "the entry selected before";
}

TEST_F(CollectionSearch, WithoutResultsANoticeSaysWhyAndTheFolderStays) {
  struct Case {
    bool indexed;
    std::string query, notice;
  };
  const std::vector<Case> cases = {
      {false, "zii", "no index yet: build one with packview --index DIR"},
      {true, "author:nobody", "no piece matches author:nobody"},
      {true, "author:", "bad search: 'author:' wants a value"},
      {true, "title:\"open", "bad search: a quote is not closed"},
  };
  for (const Case& c : cases) {
    if (c.indexed) Index();
    Script script;
    script.wait(kMenuUp);
    Search(script, c.query);
    const int notice = script.now();
    script.tap("down").wait(5);
    const int after = script.now();
    const RunResult run = Run(script);
    ASSERT_EQ(run.status, 0) << c.query << ": " << run.stderr_text;
    const Frame& f = run.frame(notice);
    EXPECT_EQ(modern_status(f).substr(0, c.notice.size()), c.notice) << c.query;
    EXPECT_EQ(modern_names(f), (std::vector<std::string>{"acid", "ZII-2"}));
    EXPECT_EQ(modern_highlighted(run.frame(after)), "ZII-2")
        << "the folder's keys work on, the notice gone: " << c.query;
    EXPECT_NE(modern_status(run.frame(after)).substr(0, c.notice.size()),
              c.notice);
  }
}

// The index holds what the menu lists and the viewer reads: files of other
// formats are no pieces, so the count is the list's length.
TEST_F(CollectionSearch, TheCountIsTheLengthOfTheList) {
  write_bytes(folder_ / "ZZZA.ANS", Piece("ansi", "A", "Zed"));
  write_bytes(folder_ / "ZZZB.RIP", Piece("!|rip graphics", "B", "Zed"));
  write_bytes(folder_ / "ZZZC.LIT", Piece("literature", "C", "Zed"));
  Index();
  Script script;
  script.wait(kMenuUp);
  Search(script, "zzz");
  const int results = script.now();
  const RunResult run = Run(script);
  ASSERT_EQ(run.status, 0) << run.stderr_text;
  const Frame& r = run.frame(results);
  ASSERT_TRUE(shows_modern_menu(r));
  EXPECT_EQ(modern_names(r), std::vector<std::string>{"ZZZA"});
  const std::string found = "1 piece found for zzz";
  EXPECT_EQ(modern_status(r).substr(0, found.size()), found);
}

TEST_F(CollectionSearch, APieceGoneSinceTheIndexSaysSo) {
  Index();
  fs::remove(folder_ / "ZII-2.ANS");
  Script script;
  script.wait(kMenuUp);
  Search(script, "loose").tap("enter").wait(10);
  const int opened = script.now();
  const RunResult run = Run(script);
  ASSERT_EQ(run.status, 0) << run.stderr_text;
  const Frame& f = run.frame(opened);
  ASSERT_TRUE(shows_modern_menu(f));
  const std::string status = modern_status(f);
  EXPECT_NE(status.find("ZII-2.ANS: no longer there"), std::string::npos)
      << status;
}

// The results hold 10,000 pieces at most: a search finding exactly that
// many lists them all, one finding one more lists the first 10,000 and says
// how many there were.
TEST_F(CollectionSearch, TenThousandResultsAtMost) {
  for (const int pieces : {10000, 10001}) {
    SCOPED_TRACE(pieces);
    TempDir dir("many-results");
    const fs::path folder = dir / "root";
    fs::create_directories(folder);
    std::vector<test_support::ZipMember> members = {
        {"FILE_ID.DIZ", "manyword pack"}};
    for (int i = 1; i <= pieces; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "P%05d.ANS", i);
      members.push_back({name, "x"});
    }
    write_bytes(folder / "many.zip", zip_of(members));
    ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    ASSERT_EQ(test_support::run_to_end(
                  {PACKVIEW_BINARY, "--index", folder.string()}, {}),
              0);
    Script script;
    script.wait(kMenuUp);
    Search(script, "manyword");
    const int results = script.now();
    script.tap("end").wait(5);
    const int last = script.now();
    script.wait(20).tap("esc").wait(20).tap("esc").wait(20);
    const RunResult run =
        headless_run::run_packview(folder, script.text(), {"--modern"});
    ASSERT_EQ(run.status, 0) << run.stderr_text;
    const std::string found = modern_status(run.frame(results));
    EXPECT_EQ(
        found.rfind(pieces > 10000 ? "the first 10000 of 10001 pieces found"
                                   : "10000 pieces found",
                    0),
        0u)
        << found;
    const std::string at_end = modern_status(run.frame(last));
    EXPECT_NE(at_end.find("P10000.ANS"), std::string::npos) << at_end;
    EXPECT_NE(at_end.find("10000 of 10000"), std::string::npos) << at_end;
  }
}

}  // namespace
