// Building and updating the index of a collection on disk: what it holds,
// what an update reads again, a stopped run continued, and the database
// locked or damaged.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iostream>
#include <set>

#include "collection/commands.h"
#include "collection/database.h"
#include "collection/indexer.h"
#include "tests/collection/collection_tree.h"
#include "tests/support/archive_kinds.h"
#include "tests/support/art_fixtures.h"
#include "tests/support/child_process.h"

namespace collection {
namespace {

using namespace collection_tree;
using Rows = std::vector<std::pair<std::string, std::string>>;
using test_support::read_text;

// Checks the index at two levels: through `update_index` and `Database` in this process, and
// through the packview program as a child. The two use separate databases, `database_` and the one
// `xdg_database` names, so a test has to look in the one it filled. `index` gives a summary of
// what a run read, and `column` shows what was stored. The tests of updates and stopped runs call
// `index` again on the same database, and their counts depend on the files that `make` wrote.
class IndexTest : public ::testing::Test {
 protected:
  IndexTest()
      : root_(root_path((scratch_ / "art").string())),
        database_((scratch_ / "cache" / "index.sqlite").string()) {
    make(root_);
  }

  // A failed open is recorded as a test failure and gives null. `index` checks for that and
  // returns an empty summary.
  std::unique_ptr<Database> open(Database::Mode mode = Database::Mode::kWrite) {
    OpenStatus status;
    std::string error;
    std::unique_ptr<Database> db =
        Database::open(database_, mode, &status, &error);
    EXPECT_TRUE(db) << error;
    return db;
  }

  // The write handle is closed on return, so a test can open the database again or call this a
  // second time.
  IndexSummary index(const IndexOptions& options = {}) {
    std::unique_ptr<Database> db = open();
    return db ? update_index(*db, {root_}, options) : IndexSummary{};
  }

  // The files a run read, below the root, in name order.
  std::vector<std::string> read_by(const IndexSummary& s) {
    std::vector<std::string> names;
    for (const std::string& path : s.files_read)
      names.push_back(path.substr(root_.size() + 1));
    // Sorting frees the expectations from the order in which a run happens to take the files.
    std::sort(names.begin(), names.end());
    return names;
  }

  Rows column(const char* name) {
    return collection_tree::column(database_, root_, name);
  }

  // packview itself on the index commands, with the scratch cache.
  int packview(std::vector<std::string> args, std::string* messages) {
    const fs::path err = scratch_ / "stderr";
    // `env` sets XDG_CACHE_HOME for the child alone, so packview works on the scratch cache and
    // not on the cache of the person running the tests.
    args.insert(args.begin(), {"/usr/bin/env",
                               "XDG_CACHE_HOME=" + (scratch_ / "xdg").string(),
                               PACKVIEW_BINARY});
    test_support::ChildOptions options;
    options.stderr_file = err.string();
    options.guard_seconds = 60;
    const int status = test_support::run_to_end(args, options);
    *messages = test_support::read_text(err);
    return status;
  }
  std::string xdg_database() {
    return (scratch_ / "xdg" / "packview" / "index.sqlite").string();
  }

  // `root_` and `database_` are built from this member, so it has to be declared first. It is also
  // destroyed last.
  test_support::TempDir scratch_{"index"};
  std::string root_;
  std::string database_;
};

TEST_F(IndexTest, HoldsEveryPieceWithItsFields) {
  const IndexSummary s = index();
  EXPECT_EQ(read_by(s),
            (std::vector<std::string>{
                "1995/loose/" + kLongName, "1995/loose/file_id.diz",
                "1996/acid-0496.zip", "1996/" + kOddName, "bad.zip"}));
  EXPECT_EQ(s.pieces_read, 5);
  EXPECT_FALSE(s.interrupted);

  const std::string zip = "1996/acid-0496.zip/";
  const std::string loose = "1995/loose/" + kLongName;
  // In the order of their bytes: the name that is not UTF-8 comes last.
  EXPECT_EQ(column("author"), (Rows{{loose, "René"},
                                    {zip + "ACID-ANS/NOSAUCE.ANS", "-"},
                                    {zip + "ACID-ANS/ZII-1.ANS", "Zii"},
                                    {zip + "INNER.ZIP/DEEP.ANS", "Lord Jazz"},
                                    {"1996/" + kOddName, "-"}}));
  const auto values = [&](const char* name) {
    std::vector<std::string> v;
    for (const auto& row : column(name)) v.push_back(row.second);
    return v;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(values("title"), (V{"Élan", "-", "Dragon", "Deep", "-"}));
  EXPECT_EQ(values("grp"), (V{"Blocktronics", "-", "ACiD", "iCE", "-"}));
  // The record's year, else the year folder on the path.
  EXPECT_EQ(values("year"), (V{"1995", "1996", "1996", "1994", "1996"}));
  EXPECT_EQ(values("date"), (V{"19950704", "-", "19960401", "19941231", "-"}));
  EXPECT_EQ(values("comments"), (V{"", "-", "drawn in one night", "", "-"}));
  EXPECT_EQ(values("font"), (V{"IBM VGA", "-", "IBM VGA", "IBM VGA", "-"}));
  EXPECT_EQ(values("sauce_width"), (V{"132", "-", "80", "80", "-"}));
  EXPECT_EQ(values("flags"), (V{"0", "-", "0", "0", "-"}));
  EXPECT_EQ(values("format"), (V{"ans", "ans", "ans", "ans", "bin"}));
  // As the viewer lays them out: the BIN file without a record makes whole
  // rows of 160 cells.
  EXPECT_EQ(values("width"), (V{"132", "80", "80", "80", "160"}));
  EXPECT_EQ(values("height"), (V{"2", "1", "2", "6", "15"}));
  // The bytes of each piece, its record and comment block included.
  EXPECT_EQ(values("size"), (V{"269", "22", "222", "139", "4800"}));
  // Pieces in a zip carry the zip's size and time; loose ones their own.
  const std::string zip_size =
      std::to_string(fs::file_size(root_ + "/1996/acid-0496.zip"));
  EXPECT_EQ(values("zip_size"), (V{"-", zip_size, zip_size, zip_size, "-"}));
  EXPECT_EQ(values("mtime")[1], "820454400");

  std::unique_ptr<Database> db = open(Database::Mode::kRead);
  ASSERT_TRUE(db);
  EXPECT_EQ(db->count("packs"), 4);  // the folder, both zips, and 1996/
  const std::vector<Problem> problems = db->problems();
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].path, root_ + "/bad.zip");
  EXPECT_FALSE(problems[0].reason.empty());
}

TEST_F(IndexTest, UpdateReadsOnlyWhatChanged) {
  {
    // Roots inside others, or twice, are read once.
    std::unique_ptr<Database> db = open();
    fs::create_directories(root_ + "-2");
    EXPECT_EQ(
        update_index(*db, {root_ + "/1996", root_, root_ + "-2", root_}, {})
            .files_read.size(),
        5u);
  }
  EXPECT_EQ(read_by(index()), std::vector<std::string>{});

  // A piece added, a zip changed (a new title, a new time), one removed.
  write_bytes(root_ + "/1996/NEW.ANS",
              "new" + sauce_tail(fields("New", "Nu", "ACiD", "1997")));
  write_bytes(root_ + "/1996/acid-0496.zip", acid_zip("Dragon II"));
  const timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
  ASSERT_EQ(
      ::utimensat(AT_FDCWD, (root_ + "/1996/acid-0496.zip").c_str(), times, 0),
      0);
  fs::remove(root_ + "/1996/" + kOddName);
  // A piece rewritten at the same size, a new title of as many letters, at
  // a new time.
  const std::string wide_piece = root_ + "/1995/loose/" + kLongName;
  test_support::SauceFields wide =
      fields("Flan", "Ren\x82", "Blocktronics", "19950704");
  wide.tinfo1 = 132;
  const auto wide_size = fs::file_size(wide_piece);
  write_bytes(wide_piece, std::string(140, '#') + sauce_tail(wide));
  ASSERT_EQ(fs::file_size(wide_piece), wide_size);
  const timespec wide_times[2] = {{0, UTIME_OMIT}, {1'000'000'001, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, wide_piece.c_str(), wide_times, 0), 0);

  const IndexSummary s = index();
  EXPECT_EQ(read_by(s),
            (std::vector<std::string>{"1995/loose/" + kLongName, "1996/NEW.ANS",
                                      "1996/acid-0496.zip"}));
  EXPECT_EQ(s.files_removed, 1);
  EXPECT_EQ(s.files_unchanged, 2);
  const Rows titles = column("title");
  EXPECT_EQ(titles,
            (Rows{{"1995/loose/" + kLongName, "Flan"},
                  {"1996/NEW.ANS", "New"},
                  {"1996/acid-0496.zip/ACID-ANS/NOSAUCE.ANS", "-"},
                  {"1996/acid-0496.zip/ACID-ANS/ZII-1.ANS", "Dragon II"},
                  {"1996/acid-0496.zip/INNER.ZIP/DEEP.ANS", "Deep"}}));

  // A folder that cannot be walked keeps its pieces; another root is left
  // alone by an update of this one.
  std::unique_ptr<Database> db = open();
  update_index(*db, {root_ + "/absent"}, {});
  EXPECT_EQ(db->count("pieces"), 5);
  EXPECT_EQ(db->count("piece_text"), 5);
  EXPECT_EQ(db->count("info_text"), 2);
}

// An index whose files were read by the rules of an earlier packview (it
// has no record of its rules) is read again whole by the next update, so
// that nothing those rules took for pieces stays; the update after reads
// nothing.
TEST_F(IndexTest, AnIndexReadByEarlierRulesIsReadAgain) {
  index();
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(database_.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DROP TABLE reading", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  const IndexSummary again = index();
  EXPECT_EQ(again.files_read.size(), 5u);
  EXPECT_EQ(again.files_unchanged, 0);
  EXPECT_EQ(index().files_read.size(), 0u);
  EXPECT_EQ(column("size").size(), 5u);
}

TEST_F(IndexTest, StoppedRunLeavesAConsistentIndexThatTheNextContinues) {
  // These 40 files and the five from `make` give the total of 45 used below.
  for (int i = 0; i < 40; ++i)
    write_bytes(root_ + "/1995/P" + std::to_string(100 + i) + ".ANS",
                "x" + sauce_tail(fields("t", "many", "g", "1995")));
  std::atomic<bool> stop{false};
  IndexOptions options;
  options.threads = 1;
  // With one thread and one file a batch, the stop set after the first batch comes while most
  // files are still unread.
  options.batch_files = 1;
  options.stop = &stop;
  options.after_batch = [&] { stop.store(true); };
  const IndexSummary first = index(options);
  EXPECT_TRUE(first.interrupted);
  // A range and not an exact number: the test needs a run that did something and did not finish,
  // wherever the stop took hold.
  ASSERT_LT(first.files_read.size(), 45u);
  ASSERT_GE(first.files_read.size(), 1u);

  // Every file recorded has all its pieces and texts: one piece a loose
  // piece, five for the zip.
  {
    std::unique_ptr<Database> db = open(Database::Mode::kRead);
    // Files without a piece, such as bad.zip and file_id.diz, have a row here too, so the count
    // matches all that was read.
    EXPECT_EQ(db->count("files"),
              static_cast<int64_t>(first.files_read.size()));
    int64_t pieces = 0;
    for (const std::string& path : first.files_read) {
      // The zip counts for three: ZII-1, NOSAUCE and DEEP. The .diz and bad.zip add none, and any
      // other file adds one.
      if (path.find("acid-0496") != std::string::npos) {
        pieces += 3;
      } else if (path.find(".diz") == std::string::npos &&
                 path.find("bad.zip") == std::string::npos) {
        pieces += 1;
      }
    }
    EXPECT_EQ(db->count("pieces"), pieces);
    EXPECT_EQ(db->count("piece_text"), pieces);
  }

  const IndexSummary second = index();
  EXPECT_FALSE(second.interrupted);
  // The sum and the size of the set are both 45, which together show that no file was read twice
  // and none was missed.
  EXPECT_EQ(first.files_read.size() + second.files_read.size(), 45u);
  std::set<std::string> both(first.files_read.begin(), first.files_read.end());
  both.insert(second.files_read.begin(), second.files_read.end());
  EXPECT_EQ(both.size(), 45u);
  // This counts pieces, not files. The 40 added files give one each and the first five files give
  // five between them, so the number is 45 again.
  EXPECT_EQ(column("author").size(), 45u);
}

TEST_F(IndexTest, DamageInsideAZipIsRecordedAndTheRestKept) {
  write_bytes(
      root_ + "/mixed.zip",
      test_support::zip_bytes(
          {{"BROKEN.ZIP", std::string("PK\x03\x04", 4) + "junk"},
           {"EXACT.ANS", std::string(4096, 'e')},  // the cap: kept
           {"HUGE.ANS", std::string(4097, 'h')},   // one past it
           {"DEEPER.ZIP", test_support::zip_bytes(
                              {{"LAST.ZIP", test_support::zip_bytes(
                                                {{"TOO-DEEP.ANS", "x"}})}})},
           {"GOOD.ANS", "good"}}));
  IndexOptions options;
  options.limits.member_bytes = 4096;
  options.limits.zip_depth = 2;
  const IndexSummary s = index(options);
  EXPECT_EQ(s.damaged, 4);  // bad.zip, and three in mixed.zip

  std::unique_ptr<Database> db = open(Database::Mode::kRead);
  std::vector<std::string> damaged;
  for (const Problem& p : db->problems())
    damaged.push_back(p.path.substr(root_.size() + 1) + ": " + p.reason);
  ASSERT_EQ(damaged.size(), 4u);
  EXPECT_EQ(damaged[0].rfind("bad.zip: ", 0), 0u);
  EXPECT_EQ(damaged[1].rfind("mixed.zip/BROKEN.ZIP: ", 0), 0u) << damaged[1];
  EXPECT_EQ(damaged[2],
            "mixed.zip/DEEPER.ZIP/LAST.ZIP: zips nested too deep "
            "to open");
  EXPECT_EQ(damaged[3], "mixed.zip/HUGE.ANS: unpacks to more than 4096 bytes");
  const Rows sizes = column("size");
  EXPECT_NE(
      std::find(sizes.begin(), sizes.end(),
                std::pair<std::string, std::string>("mixed.zip/GOOD.ANS", "4")),
      sizes.end());
  EXPECT_NE(std::find(sizes.begin(), sizes.end(),
                      std::pair<std::string, std::string>("mixed.zip/EXACT.ANS",
                                                          "4096")),
            sizes.end());
}

// A folder that cannot be read keeps its pieces at the next update, as a
// root that cannot be walked does. Root reads every folder: the update then
// runs as nobody, over a tree and an index that nobody may use.
TEST_F(IndexTest, AFolderThatCannotBeReadKeepsItsPieces) {
  const std::string locked = root_ + "/1995/locked";
  fs::create_directories(locked);
  for (int i = 0; i < 3; ++i)
    write_bytes(locked + "/L" + std::to_string(i) + ".ANS", "locked piece");
  index();
  ASSERT_EQ(column("size").size(), 8u);
  for (const auto& entry : fs::recursive_directory_iterator(scratch_.path()))
    fs::permissions(entry.path(), fs::perms::all, fs::perm_options::add);
  fs::permissions(scratch_.path(), fs::perms::all, fs::perm_options::add);
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  const bool as_root = ::geteuid() == 0;
  if (as_root) {
    ASSERT_EQ(::setegid(65534), 0);
    ASSERT_EQ(::seteuid(65534), 0);
  }
  const IndexSummary s = index();
  if (as_root) {
    ASSERT_EQ(::seteuid(0), 0);
    ASSERT_EQ(::setegid(0), 0);
  }
  ::chmod(locked.c_str(), 0755);
  EXPECT_EQ(s.files_removed, 0);
  ASSERT_EQ(s.warnings.size(), 1u);
  EXPECT_EQ(s.warnings[0].rfind(locked + ": ", 0), 0u) << s.warnings[0];
  EXPECT_EQ(column("size").size(), 8u);
}

// A zip holds for the index what the menu lists of it: UTF-8 names, pieces
// in folders within, and no resource forks or hidden files.
TEST_F(IndexTest, AZipHoldsWhatTheMenuListsOfIt) {
  write_bytes(root_ + "/named.zip",
              test_support::zip_of({
                  {"\xC3\x9C.ans", "umlaut", true},
                  {"a\xE2\x98\x85"
                   "b.ans",
                   "star", true},
                  {"GRP/sub1/A.ANS", "in a folder"},
                  {"__MACOSX/GRP/._A.ANS", "resource fork"},
                  {".hidden/B.ANS", "hidden folder"},
                  {"GRP/.C.ANS", "hidden file"},
                  {"GRP/D.RIP", "no art the viewer reads"},
              }));
  index();
  Rows pieces;
  for (const auto& row : column("size"))
    if (row.first.rfind("named.zip/", 0) == 0) pieces.push_back(row);
  EXPECT_EQ(pieces, (Rows{{"named.zip/GRP/sub1/A.ANS", "11"},
                          {"named.zip/a\xE2\x98\x85"
                           "b.ans",
                           "4"},
                          {"named.zip/\xC3\x9C.ans", "6"}}));
}

TEST_F(IndexTest, EveryArchiveKindHoldsItsPieces) {
  Rows expected;
  for (const std::string& kind : test_support::archive_kind_extensions()) {
    std::string why;
    if (!test_support::write_archive(
            root_ + "/p" + kind, {{"GRP/A.ANS", "in a folder"}, {"B.ANS", "b"}},
            &why)) {
      std::cerr << "left out: " << why << '\n';
      continue;
    }
    expected.push_back({"p" + kind + "/B.ANS", "1"});
    expected.push_back({"p" + kind + "/GRP/A.ANS", "11"});
  }
  std::sort(expected.begin(), expected.end());
  index();
  Rows pieces;
  for (const auto& row : column("size"))
    if (row.first.rfind("p.", 0) == 0) pieces.push_back(row);
  std::sort(pieces.begin(), pieces.end());
  EXPECT_EQ(pieces, expected);
}

// The budget of a zip on disk holds the zips in it: what they unpack
// counts with what it does.
TEST_F(IndexTest, AZipsBudgetHoldsTheZipsInIt) {
  write_bytes(root_ + "/budget.zip",
              test_support::zip_bytes(
                  {{"A.ANS", std::string(4000, 'a')},
                   {"IN.ZIP", test_support::zip_bytes(
                                  {{"B.ANS", std::string(4000, 'b')},
                                   {"C.ANS", std::string(4000, 'c')}})}}));
  IndexOptions options;
  options.limits.total_bytes = 10000;
  index(options);
  std::unique_ptr<Database> db = open(Database::Mode::kRead);
  std::vector<std::string> damaged;
  for (const Problem& p : db->problems())
    damaged.push_back(p.path.substr(root_.size() + 1) + ": " + p.reason);
  EXPECT_NE(std::find(damaged.begin(), damaged.end(),
                      "budget.zip/IN.ZIP/C.ANS: the pack unpacks to more "
                      "than 10000 bytes"),
            damaged.end());
  Rows pieces;
  for (const auto& row : column("size"))
    if (row.first.rfind("budget.zip/", 0) == 0) pieces.push_back(row);
  EXPECT_EQ(pieces, (Rows{{"budget.zip/A.ANS", "4000"},
                          {"budget.zip/IN.ZIP/B.ANS", "4000"}}));
}

// What one reading holds at once, a zip within a zip while its pieces are
// read and the piece read, is within its most: at the most the piece is
// kept, one byte below it the piece is damaged and the rest kept.
TEST_F(IndexTest, AReadingHoldsAtMostItsShareOfTheBytesInFlight) {
  const std::string piece(3000, 'p');
  const std::string inner = test_support::zip_of({{"DEEP.ANS", piece}});
  write_bytes(root_ + "/held.zip",
              test_support::zip_bytes({{"IN.ZIP", inner}, {"TOP.ANS", "top"}}));
  const auto most = static_cast<int64_t>(inner.size() + piece.size());
  for (const int64_t reading : {most, most - 1}) {
    SCOPED_TRACE(reading);
    fs::remove(database_);
    IndexOptions options;
    options.limits.shared_bytes = 100;
    options.limits.reading_bytes = reading;
    index(options);
    std::unique_ptr<Database> db = open(Database::Mode::kRead);
    std::vector<std::string> damaged;
    for (const Problem& p : db->problems())
      if (p.path.rfind(root_ + "/held.zip", 0) == 0)
        damaged.push_back(p.path.substr(root_.size() + 1) + ": " + p.reason);
    Rows pieces;
    for (const auto& row : column("size"))
      if (row.first.rfind("held.zip/", 0) == 0) pieces.push_back(row);
    if (reading == most) {
      EXPECT_TRUE(damaged.empty()) << testing::PrintToString(damaged);
      EXPECT_EQ(pieces, (Rows{{"held.zip/IN.ZIP/DEEP.ANS", "3000"},
                              {"held.zip/TOP.ANS", "3"}}));
    } else {
      EXPECT_EQ(damaged, std::vector<std::string>{
                             "held.zip/IN.ZIP/DEEP.ANS: more than " +
                             std::to_string(reading) +
                             " bytes to hold at once with the packs it "
                             "lies in"});
      EXPECT_EQ(pieces, (Rows{{"held.zip/TOP.ANS", "3"}}));
    }
  }
}

TEST_F(IndexTest, LockedIndexIsRefusedWithAClearMessage) {
  std::string messages;
  // Builds the database first, so that the later search has something to find while the index is
  // held.
  ASSERT_EQ(packview({"--index", root_}, &messages), 0) << messages;
  {
    // Another packview updating the index.
    OpenStatus status;
    std::string error;
    // Held until the end of the block: the open handle is what makes the child refuse.
    std::unique_ptr<Database> other =
        Database::open(xdg_database(), Database::Mode::kWrite, &status, &error);
    ASSERT_TRUE(other) << error;
    EXPECT_EQ(packview({"--index", root_}, &messages), 1);
    EXPECT_NE(messages.find("being updated by another packview"),
              std::string::npos)
        << messages;
    // A rebuild is refused as well, so it cannot replace a database that another process is
    // writing.
    EXPECT_EQ(packview({"--reindex", root_}, &messages), 1);
    // Searching needs no lock.
    EXPECT_EQ(packview({"--search", "zii"}, &messages), 0) << messages;
  }
  {
    // Any other program holding a write transaction.
    sqlite3* db = nullptr;
    // The handle above is closed by now. This is a plain SQLite connection that holds no lock of
    // packview's own, so the message is a different one.
    ASSERT_EQ(sqlite3_open(xdg_database().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_EQ(packview({"--index", root_}, &messages), 1);
    EXPECT_NE(messages.find("locked by another program"), std::string::npos)
        << messages;
    // Closing with the transaction open rolls it back, so the database is left as it was.
    sqlite3_close(db);
  }
}

// The first column of what `sql` selects from the index at `path`.
std::vector<std::string> first_column(const std::string& path,
                                      const char* sql) {
  std::vector<std::string> rows;
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_exec(
      db, sql,
      [](void* out, int, char** v, char**) {
        static_cast<std::vector<std::string>*>(out)->push_back(v[0]);
        return 0;
      },
      &rows, nullptr);
  sqlite3_close(db);
  return rows;
}

// The names of the indexes over the tables of the index at `path`.
std::vector<std::string> index_names(const std::string& path) {
  return first_column(path,
                      "SELECT name FROM sqlite_schema WHERE type = 'index' "
                      "AND sql IS NOT NULL ORDER BY name");
}

// An index filled from nothing makes its indexes at the end, a run stopped
// before it read a file included; one left without them (a run killed on
// the way) gets them back when it is next opened for writing.
TEST_F(IndexTest, AnIndexFilledFromNothingEndsWithItsIndexes) {
  const std::vector<std::string> all = {
      "infos_file",  "infos_pack",  "piece_keys_pack", "pieces_file",
      "pieces_pack", "pieces_path", "problems_file"};
  const std::atomic<bool> stop{true};
  IndexOptions options;
  options.stop = &stop;
  EXPECT_TRUE(index(options).interrupted);
  EXPECT_EQ(index_names(database_), all);
  {
    std::unique_ptr<Database> db = open();
    db->begin();
    db->drop_indexes();
    db->commit();
  }
  EXPECT_TRUE(index_names(database_).empty());
  open();
  EXPECT_EQ(index_names(database_), all);
  EXPECT_FALSE(index().interrupted);
  EXPECT_EQ(column("size").size(), 5u);
}

// What searches filter and sort on, a line a piece in path order: the
// piece's key row with its pack's path in place of the pack's id ("none"
// for a piece without one).
std::vector<std::string> keys_of(const std::string& path) {
  return first_column(
      path,
      "SELECT p.path || ' ' || ifnull(k.path_rank || ' ' || k.format || ' ' "
      "|| ifnull(k.year, '-') || ' ' || ifnull(k.width, '-') || 'x' || "
      "ifnull(k.height, '-') || ' ' || (SELECT path FROM packs WHERE id = "
      "k.pack_id), 'none') FROM pieces p LEFT JOIN piece_keys k ON k.id = "
      "p.id ORDER BY p.path");
}

// An index filled from nothing makes its pieces' keys at the end, all at
// once: they are those that reading every file into it again gives.
TEST_F(IndexTest, AnIndexFilledFromNothingHasTheKeysAnUpdateGives) {
  // Files whose pieces' path order is not the walk's (a folder's files
  // come before its folders) nor their names' (a zip's pieces after a name
  // that starts with the zip's and goes on below '/'), a zip whose members
  // are not in path order, and a zip in it.
  const std::string piece = "x" + sauce_tail(fields("t", "a", "g", "19950101"));
  write_bytes(root_ + "/k0.ans", piece);
  write_bytes(root_ + "/k.zip-x.ans", piece);
  fs::create_directories(root_ + "/k");
  write_bytes(root_ + "/k/z.ans", piece);
  write_bytes(root_ + "/k.zip",
              test_support::zip_bytes(
                  {{"B.ANS", piece},
                   {"INNER.ZIP", test_support::zip_bytes({{"C.ANS", piece}})},
                   {"A.ANS", piece}}));
  index();
  const std::vector<std::string> made = keys_of(database_);
  ASSERT_EQ(made.size(), 11u);
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(database_.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(db, "DELETE FROM reading", nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
  }
  EXPECT_EQ(index().files_read.size(), 9u);
  EXPECT_EQ(keys_of(database_), made);
  EXPECT_EQ(made[0].find("none"), std::string::npos) << made[0];
}

// An update checks every page of the index before it writes into it,
// unless the file is as the last update left it: the same file (device and
// inode), size, mtime and ctime as the update recorded when it closed it,
// no write-ahead log beside it, and the record written after the file's
// last change (a change within the same clock tick could leave its times
// as they were).
TEST_F(IndexTest, AnUpdateChecksTheIndexUnlessItIsAsTheLastOneLeftIt) {
  const std::string lock = database_ + ".lock";
  struct Case {
    const char* what;
    int64_t record_after_change_ns;  // the lock file's mtime - the ctime
    std::function<void()> change;
    bool checked;
  } cases[] = {
      {"untouched, recorded 1 ns after its last change", 1, [] {}, false},
      {"untouched, recorded in the nanosecond of its last change", 0, [] {},
       true},
      {"rewritten in place, its size and mtime as they were", 1,
       [&] {
         struct stat st;
         ::stat(database_.c_str(), &st);
         {
           std::fstream f(database_,
                          std::ios::in | std::ios::out | std::ios::binary);
           char c;
           f.seekg(100);
           f.get(c);
           f.seekp(100);
           f.put(c);
         }
         const timespec times[2] = {st.st_atim, st.st_mtim};
         ::utimensat(AT_FDCWD, database_.c_str(), times, 0);
       },
       true},
      {"grown", 1,
       [&] {
         std::ofstream(database_, std::ios::app | std::ios::binary)
             << std::string(4096, '\0');
       },
       true},
      {"replaced by a copy of itself", 1,
       [&] {
         fs::copy_file(database_, database_ + ".copy");
         fs::rename(database_ + ".copy", database_);
       },
       true},
      {"a write-ahead log beside it", 1,
       [&] { write_bytes(database_ + "-wal", ""); }, true},
      {"its record lost", 1, [&] { write_bytes(lock, ""); }, true},
      {"its record garbled", 1,
       [&] {
         std::string text = read_text(lock);
         text.insert(text.size() - 1, "7");
         write_bytes(lock, text);
       },
       true},
  };
  index();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An update with nothing to read leaves the file as it found it, and
    // its record.
    {
      std::unique_ptr<Database> db = open();
      ASSERT_TRUE(db);
      EXPECT_TRUE(update_index(*db, {root_}).files_read.empty());
    }
    struct stat st;
    ASSERT_EQ(::stat(database_.c_str(), &st), 0);
    ASSERT_NE(read_text(lock), "");
    timespec recorded = st.st_ctim;
    recorded.tv_nsec += c.record_after_change_ns;
    if (recorded.tv_nsec >= 1'000'000'000) {
      recorded.tv_nsec -= 1'000'000'000;
      ++recorded.tv_sec;
    }
    const timespec times[2] = {{0, UTIME_OMIT}, recorded};
    ASSERT_EQ(::utimensat(AT_FDCWD, lock.c_str(), times, 0), 0);
    c.change();
    std::unique_ptr<Database> db = open();
    ASSERT_TRUE(db);
    EXPECT_EQ(db->checked_on_open(), c.checked);
    db.reset();
    fs::remove(database_ + "-wal");
  }
}

TEST_F(IndexTest, DamagedIndexIsReportedAndRebuiltOnlyOnRequest) {
  struct Damage {
    const char* what;
    std::function<void(const std::string&)> apply;
  } damages[] = {
      {"not a database",
       [](const std::string& file) {
         write_bytes(file, std::string(8192, 'x'));
       }},
      {"every page but the schema's overwritten",
       [](const std::string& file) {
         std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(4096);
         const std::string junk(fs::file_size(file) - 4096, '\xA5');
         f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
       }},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    std::string messages;
    ASSERT_EQ(packview({"--reindex", root_}, &messages), 0) << messages;
    // Everything in the main file: the damage is to what a reader reads.
    {
      sqlite3* db = nullptr;
      sqlite3_open(xdg_database().c_str(), &db);
      sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr,
                   nullptr);
      sqlite3_close(db);
    }
    d.apply(xdg_database());
    const auto before = fs::file_size(xdg_database());
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--index", root_},
          std::vector<std::string>{"--search", "author:zii"}}) {
      EXPECT_EQ(packview(args, &messages), kCollectionDamaged) << args[0];
      EXPECT_NE(messages.find("damaged"), std::string::npos) << messages;
      EXPECT_NE(messages.find("--reindex"), std::string::npos) << messages;
    }
    EXPECT_EQ(fs::file_size(xdg_database()), before);
    ASSERT_EQ(packview({"--reindex", root_}, &messages), 0) << messages;
    EXPECT_EQ(packview({"--search", "author:zii"}, &messages), 0) << messages;
  }
}

}  // namespace
}  // namespace collection
