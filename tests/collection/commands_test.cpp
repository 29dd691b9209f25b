// The index commands as packview runs them: the lines a search prints, the
// report, the summary, and the exit statuses.
#include "collection/commands.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "collection/indexer.h"
#include "tests/collection/collection_tree.h"

namespace collection {
namespace {

using namespace collection_tree;

// Runs collection requests in process against a fresh copy of the small collection and checks the
// status and the text written. `index` and `search` fill in a request and hand it to `run`, which
// points it at the scratch database and captures both streams. A search needs an earlier `index`
// in the same test, since the fixture makes the files but no database.
class CommandsTest : public ::testing::Test {
 protected:
  CommandsTest() : root_(root_path((scratch_ / "art").string())) {
    make(root_);
  }

  int run(CollectionRequest request) {
    request.database = (scratch_ / "index.sqlite").string();
    // Emptying both streams first means a check sees the text of the latest request alone.
    out_.str("");
    err_.str("");
    return run_collection_request(request, out_, err_);
  }
  int index() {
    CollectionRequest r;
    r.index = true;
    r.dirs = {root_};
    return run(r);
  }
  int search(const std::string& query) {
    CollectionRequest r;
    r.search = true;
    r.query = query;
    return run(r);
  }

  // Declared before `root_`, which is initialised from it; the order of these members matters.
  test_support::TempDir scratch_{"commands"};
  std::string root_;
  std::ostringstream out_, err_;
};

TEST_F(CommandsTest, SearchPrintsALinePerPieceInPathOrder) {
  ASSERT_EQ(index(), 0) << err_.str();
  EXPECT_NE(out_.str().find("5 pieces from 5 files read, 0 unchanged, 0 "
                            "removed, 1 damaged"),
            std::string::npos)
      << out_.str();
  EXPECT_NE(out_.str().find("packview --index --report"), std::string::npos);

  ASSERT_EQ(search("group:acid year:1996"), 0) << err_.str();
  EXPECT_EQ(out_.str(),
            root_ +
                "/1996/acid-0496.zip/ACID-ANS/ZII-1.ANS\tZii\tACiD\t"
                "Dragon\t1996\n");
  // Bytes that are not UTF-8 show escaped; empty fields stay as columns.
  ASSERT_EQ(search("format:bin"), 0);
  // A piece without a record takes the year of the folder it is in.
  EXPECT_EQ(out_.str(), root_ + "/1996/bytes\\xff.bin\t\t\t\t1996\n");
  ASSERT_EQ(search("lovers"), 0);
  EXPECT_EQ(out_.str(),
            root_ + "/1996/acid-0496.zip/ACID-ANS/NOSAUCE.ANS\t\t\t\t1996\n" +
                root_ +
                "/1996/acid-0496.zip/ACID-ANS/ZII-1.ANS\tZii\tACiD\tDragon\t"
                "1996\n");
}

TEST_F(CommandsTest, ReportListsTheDamage) {
  ASSERT_EQ(index(), 0);
  CollectionRequest r;
  r.report = true;
  ASSERT_EQ(run(r), 0);
  const std::string report = out_.str();
  // `rfind` with position 0 is a test for a prefix: the line has to start with the damaged path.
  EXPECT_EQ(report.rfind(root_ + "/bad.zip: ", 0), 0u) << report;
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << report;
}

TEST_F(CommandsTest, StatusesAndMessages) {
  // These first requests have to run before `index()`, while there is no database.
  EXPECT_EQ(search("zii"), kCollectionFailed);
  EXPECT_NE(err_.str().find("no index at"), std::string::npos) << err_.str();
  // A report asks for an index; it does not make one.
  CollectionRequest report;
  report.report = true;
  EXPECT_EQ(run(report), kCollectionFailed);
  EXPECT_NE(err_.str().find("no index at"), std::string::npos) << err_.str();
  EXPECT_FALSE(fs::exists(scratch_ / "index.sqlite"));
  CollectionRequest missing;
  missing.index = true;
  missing.dirs = {root_ + "/absent"};
  EXPECT_EQ(run(missing), kCollectionBadRequest);
  EXPECT_NE(err_.str().find("absent is not a readable folder"),
            std::string::npos);

  ASSERT_EQ(index(), 0);
  // A search that finds nothing has the failed status and prints nothing, while a query that
  // cannot be understood has the bad request status.
  EXPECT_EQ(search("nosuchword"), kCollectionFailed);
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(search("colour:red"), kCollectionBadRequest);
  EXPECT_NE(err_.str().find("bad search: no field 'colour:'"),
            std::string::npos)
      << err_.str();

  // A stop asked for before the run reads nothing and says it was stopped.
  write_bytes(root_ + "/NEW.ANS", "new");
  // NEW.ANS gives the run something to read, so the zero files below come from the stop and not
  // from an unchanged collection.
  std::atomic<bool> stop{true};
  CollectionRequest stopped;
  stopped.index = true;
  stopped.dirs = {root_};
  stopped.stop = &stop;
  EXPECT_EQ(run(stopped), kCollectionInterrupted);
  EXPECT_EQ(out_.str().rfind("interrupted: 0 pieces from 0 files read", 0), 0u)
      << out_.str();
  EXPECT_NE(out_.str().find("the next packview --index continues"),
            std::string::npos);
}

}  // namespace
}  // namespace collection

namespace collection {
namespace {

// A stream whose every write fails, as standard output on a full disk.
class FullDisk : public std::streambuf {
 protected:
  int_type overflow(int_type) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

// Every command that prints fails when what it prints is lost, and says so.
TEST_F(CommandsTest, LostOutputIsAFailure) {
  ASSERT_EQ(index(), 0) << err_.str();
  CollectionRequest search_request;
  search_request.search = true;
  search_request.query = "lovers";
  CollectionRequest report;
  report.report = true;
  CollectionRequest index_request;
  index_request.index = true;
  index_request.dirs = {root_};
  CollectionRequest index_and_report = index_request;
  index_and_report.report = true;
  struct Case {
    const char* name;
    CollectionRequest request;
  };
  const Case cases[] = {{"search", search_request},
                        {"report", report},
                        {"index", index_request},
                        {"index and report", index_and_report}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CollectionRequest request = c.request;
    request.database = (scratch_ / "index.sqlite").string();
    FullDisk full;
    std::ostream out(&full);
    std::ostringstream err;
    EXPECT_EQ(run_collection_request(request, out, err), kCollectionFailed);
    EXPECT_NE(err.str().find("cannot write standard output"), std::string::npos)
        << err.str();
  }
}

}  // namespace
}  // namespace collection

namespace collection {
namespace {

// What is not a regular file at the index's path is refused at once: a
// FIFO would stall every command that opens it.
TEST_F(CommandsTest, AnIndexThatIsNotARegularFileIsRefused) {
  const std::string fifo = (scratch_ / "fifo.sqlite").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = (scratch_ / "folder.sqlite").string();
  fs::create_directory(folder);
  for (const std::string& path : {fifo, folder}) {
    for (const bool report : {false, true}) {
      SCOPED_TRACE(path + (report ? " report" : " search"));
      CollectionRequest request;
      request.search = !report;
      request.report = report;
      request.query = "zii";
      request.database = path;
      std::ostringstream out, err;
      EXPECT_EQ(run_collection_request(request, out, err), kCollectionFailed);
      EXPECT_NE(err.str().find("is not a regular file"), std::string::npos)
          << err.str();
    }
  }
}

// A damaged index has a status of its own, apart from "no match"; an id
// far beyond the pieces (an index tampered with) is still searched.
TEST_F(CommandsTest, DamageHasItsOwnStatusAndTamperedIdsAreSearched) {
  ASSERT_EQ(index(), 0) << err_.str();
  EXPECT_EQ(search("nosuchword"), kCollectionFailed);
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((scratch_ / "index.sqlite").c_str(), &db),
              SQLITE_OK);
    const char* tamper =
        "UPDATE pieces SET id = 1099511627776 WHERE title = 'Dragon';"
        "UPDATE piece_keys SET id = 1099511627776 WHERE id NOT IN "
        "(SELECT id FROM pieces);"
        "UPDATE piece_text SET rowid = 1099511627776 WHERE rowid NOT IN "
        "(SELECT id FROM pieces);";
    ASSERT_EQ(sqlite3_exec(db, tamper, nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
  }
  ASSERT_EQ(search("dragon"), 0) << err_.str();
  EXPECT_NE(out_.str().find("ZII-1.ANS\tZii"), std::string::npos) << out_.str();

  test_support::write_bytes(scratch_ / "index.sqlite", std::string(8192, 'x'));
  EXPECT_EQ(search("zii"), kCollectionDamaged);
  EXPECT_NE(err_.str().find("damaged"), std::string::npos) << err_.str();
}

// Searching needs no write: an index the user cannot write, in a folder it
// cannot write, is searched all the same.
TEST_F(CommandsTest, AReadOnlyIndexIsSearched) {
  ASSERT_EQ(index(), 0) << err_.str();
  const fs::path folder = scratch_ / "readonly";
  fs::create_directory(folder);
  fs::copy_file(scratch_ / "index.sqlite", folder / "index.sqlite");
  fs::permissions(folder / "index.sqlite", fs::perms::owner_read |
                                               fs::perms::group_read |
                                               fs::perms::others_read);
  fs::permissions(scratch_.path(), fs::perms::all);
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec |
                              fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  // Root writes anything: the search runs as another user then.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
      _exit(100);
    CollectionRequest request;
    request.search = true;
    request.query = "dragon";
    request.database = (folder / "index.sqlite").string();
    std::ostringstream out, err;
    const int status = run_collection_request(request, out, err);
    const bool found = out.str().find("ZII-1.ANS") != std::string::npos;
    _exit(status == 0 && found ? 0 : 10 + status);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  fs::permissions(folder, fs::perms::owner_all);
}

}  // namespace
}  // namespace collection
