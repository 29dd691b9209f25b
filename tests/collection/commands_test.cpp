// The index commands as packview runs them: the lines a search prints, the
// report, the summary, and the exit statuses.
#include "collection/commands.h"

#include <gtest/gtest.h>

#include <sstream>

#include "collection/indexer.h"
#include "tests/collection/collection_tree.h"

namespace collection {
namespace {

using namespace collection_tree;

class CommandsTest : public ::testing::Test {
 protected:
  CommandsTest() : root_(root_path((scratch_ / "art").string())) {
    make(root_);
  }

  int run(CollectionRequest request) {
    request.database = (scratch_ / "index.sqlite").string();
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
  EXPECT_EQ(out_.str(), root_ + "/1996/bytes\\xff.bin\t\t\t\t\n");
  ASSERT_EQ(search("lovers"), 0);
  EXPECT_EQ(out_.str(),
            root_ + "/1996/acid-0496.zip/ACID-ANS/NOSAUCE.ANS\t\t\t\t\n" +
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
  EXPECT_EQ(report.rfind(root_ + "/bad.zip: ", 0), 0u) << report;
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << report;
}

TEST_F(CommandsTest, StatusesAndMessages) {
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
  EXPECT_EQ(search("nosuchword"), kCollectionFailed);
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(search("colour:red"), kCollectionBadRequest);
  EXPECT_NE(err_.str().find("bad search: no field 'colour:'"),
            std::string::npos)
      << err_.str();

  // A stop asked for before the run reads nothing and says it was stopped.
  write_bytes(root_ + "/NEW.ANS", "new");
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
