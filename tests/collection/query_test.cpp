// The search language against the small collection: every kind of word, what
// it matches, and the queries it refuses.
#include "collection/query.h"

#include <gtest/gtest.h>

#include "collection/indexer.h"
#include "tests/collection/collection_tree.h"

namespace collection {
namespace {

using namespace collection_tree;

// Runs queries against one index of the small collection, built once and shared by the tests here,
// which only read it. `SetUpTestSuite` writes the files, indexes them through a write handle and
// leaves a read handle in `db_`. `found` runs a query that has to be accepted and cuts the root
// off the paths, so expectations can be written in short. Refused queries call `search` directly,
// because they need its error text.
class QueryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = new test_support::TempDir("query");
    root_ = new std::string(root_path((scratch_->path() / "art").string()));
    make(*root_);
    const std::string database = (scratch_->path() / "index.sqlite").string();
    OpenStatus status;
    std::string error;
    std::unique_ptr<Database> db =
        Database::open(database, Database::Mode::kWrite, &status, &error);
    // An ASSERT here leaves this function only, and `db_` then stays null.
    ASSERT_TRUE(db) << error;
    update_index(*db, {*root_}, {});
    // `release` hands the ownership to the static pointer, so `TearDownTestSuite` has to delete
    // it.
    db_ = Database::open(database, Database::Mode::kRead, &status, &error)
              .release();
  }
  static void TearDownTestSuite() {
    // The database goes first, while the folder that holds its file still exists.
    delete db_;
    delete root_;
    delete scratch_;
  }

  // The paths below the root that `query` finds, in the order given.
  static std::vector<std::string> found(const std::string& query) {
    std::vector<SearchHit> hits;
    std::string error;
    // The order of the hits is left as it came, because the expected lists check it as well.
    EXPECT_TRUE(search(*db_, query, &hits, &error)) << query << ": " << error;
    std::vector<std::string> paths;
    for (const SearchHit& h : hits)
      paths.push_back(h.path.substr(root_->size() + 1));
    return paths;
  }

  static test_support::TempDir* scratch_;
  static std::string* root_;
  static Database* db_;
};

// Plain pointers, because the objects are made in `SetUpTestSuite` and have to be gone before the
// program's own static cleanup.
test_support::TempDir* QueryTest::scratch_ = nullptr;
std::string* QueryTest::root_ = nullptr;
Database* QueryTest::db_ = nullptr;

// `word` `count` times, a space between.
std::string words(int count, const std::string& word) {
  std::string text = word;
  for (int i = 1; i < count; ++i) text += " " + word;
  return text;
}

TEST_F(QueryTest, EveryFormFindsItsPieces) {
  const std::string zii = "1996/acid-0496.zip/ACID-ANS/ZII-1.ANS";
  const std::string plain = "1996/acid-0496.zip/ACID-ANS/NOSAUCE.ANS";
  const std::string deep = "1996/acid-0496.zip/INNER.ZIP/DEEP.ANS";
  const std::string wide = "1995/loose/" + kLongName;
  const std::string odd = "1996/" + kOddName;
  using P = std::vector<std::string>;
  const std::pair<std::string, P> cases[] = {
      {"author:zii group:acid year:1996 dragon", {zii}},
      {"author:ZII", {zii}},
      {"author:lord", {deep}},
      {"author:\"lord jazz\"", {deep}},
      {"author:\"jazz lord\"", {}},
      {"author:rene", {wide}},  // accents do not count
      {"author:RENÉ", {wide}},
      {"title:elan", {wide}},
      {"title:drag", {zii}},  // the beginning of a word
      {"group:ice", {deep}},
      {"group:blocktronics title:elan", {wide}},
      {"group:acid author:lord", {}},
      {"year:1994", {deep}},
      {"year:1994-1995", {wide, deep}},
      // One year, beside 1996-1995 refused; without a SAUCE date the year
      // folder on the path counts, with one the date.
      {"year:1996-1996", {plain, zii, odd}},
      {"year:>1994", {wide, plain, zii, odd}},
      {"year:1995 format:ans", {wide}},
      {"year:<=1995", {wide, deep}},
      {"format:BIN", {odd}},
      {"format:ans width:>80", {wide}},
      {"width:80 height:>=6", {deep}},
      {"width:160 height:15", {odd}},  // as the viewer lays it out
      {"height:1-2", {wide, plain, zii}},
      {"night", {zii}},          // in the comments
      {"lovers", {plain, zii}},  // in the pack's FILE_ID.DIZ
      {"uberpack zii", {zii}},
      {"lovers author:zii", {zii}},  // free and field words together
      {"lovers height:1", {plain}},
      {"lovers year:1994", {}},
      {"loose", {wide}},    // the folder's text
      {"blocken", {wide}},  // the file name
      {"deep", {deep}},
      {"nosuchword", {}},
      {words(64, "lovers"), {plain, zii}},  // the most words taken
      // What looks like SQL or FTS5 syntax is only text to look for.
      {"author:\"zii' OR 1=1 --\"", {}},
      {"title:\"NEAR(dragon)\"", {}},
      {"\"a\" OR \"b\"", {}},
  };
  for (const auto& [query, paths] : cases)
    EXPECT_EQ(found(query), paths) << query;
}

TEST_F(QueryTest, BadQueriesAreRefusedWithTheReason) {
  const std::pair<std::string, const char*> cases[] = {
      {"", "an empty search"},
      {"   ", "an empty search"},
      {"colour:red", "no field 'colour:'"},
      {"author:", "'author:' wants a value"},
      {"author:--", "'author:' wants letters or digits"},
      {"title:\"open", "a quote is not closed"},
      {"year:199x", "'year:' wants a number"},
      {"year:1996-1994", "'year:' wants a number"},
      {"year:1996-1995", "'year:' wants a number"},
      {"width:=>80", "'width:' wants a number"},
      {"height:-5", "'height:' wants a number"},
      {"***", "has no letters or digits"},
      {"a b c d e f g h i j k l m n o p q r s t u v w x y z a b c d e f g h i "
       "j k l m n o p q r s t u v w x y z a b c d e f g h i j k l m",
       "more than 64 words"},
      {words(65, "lovers"), "more than 64 words"},
  };
  for (const auto& [query, reason] : cases) {
    std::vector<SearchHit> hits;
    std::string error;
    EXPECT_FALSE(search(*db_, query, &hits, &error)) << query;
    EXPECT_NE(error.find(reason), std::string::npos) << query << ": " << error;
  }
}

TEST_F(QueryTest, HitsCarryTheFieldsShown) {
  std::vector<SearchHit> hits;
  std::string error;
  ASSERT_TRUE(search(*db_, "author:zii", &hits, &error)) << error;
  // An ASSERT, since the checks below read the first hit.
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].author, "Zii");
  EXPECT_EQ(hits[0].group, "ACiD");
  EXPECT_EQ(hits[0].title, "Dragon");
  // Comes from the date 19960401 in the record, as the piece states no year of its own.
  EXPECT_EQ(hits[0].year, 1996);
  EXPECT_EQ(hits[0].format, "ans");
}

}  // namespace
}  // namespace collection
