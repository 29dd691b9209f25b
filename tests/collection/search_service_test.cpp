// The index as the machine's collection search: counts, pages of hits with
// their texts back in code page 437, and a missing index.
#include "collection/search_service.h"

#include <gtest/gtest.h>

#include "collection/indexer.h"
#include "platform/cp437.h"
#include "tests/collection/collection_tree.h"

namespace collection {
namespace {

using namespace collection_tree;

// Drives a search service through its states and checks the text conversion beneath it. One
// service object first searches with no index, then again after a small tree has been indexed,
// with pages read from the run before them. Another is given a file that is no database, and a
// table of UTF-8 strings is converted directly.
TEST(SearchService, PagesOfHitsInCodePage437) {
  test_support::TempDir scratch("search-service");
  const std::string root = root_path((scratch.path() / "art").string());
  make(root);
  const std::string database = (scratch.path() / "index.sqlite").string();
  std::unique_ptr<pc::CollectionSearch> search = make_search_service(database);
  std::string why;
  EXPECT_EQ(search->run("zii", &why), -1);
  EXPECT_EQ(why, "no index yet: build one with packview --index DIR");
  {
    // The braces close the writing connection before the next search, and the service made before
    // the file existed must find the new index without being made again.
    OpenStatus status;
    std::string error;
    std::unique_ptr<Database> db =
        Database::open(database, Database::Mode::kWrite, &status, &error);
    ASSERT_TRUE(db) << error;
    update_index(*db, {root}, {});
  }

  ASSERT_EQ(search->run("author:rene", &why), 1) << why;
  const std::vector<pc::CollectionHit> one = search->hits(0, 10);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].path, root + "/1995/loose/" + kLongName);
  EXPECT_EQ(one[0].author, "Ren\x82");
  // 0x90 is the capital E with an acute accent in code page 437; the hex escape ends at 'l', which
  // is no hex digit.
  EXPECT_EQ(one[0].title, "\x90lan");
  EXPECT_EQ(one[0].group, "Blocktronics");
  EXPECT_EQ(one[0].year, 1995);
  EXPECT_EQ(one[0].format, "ans");

  const int64_t all = search->run("year:1994-1996", &why);
  ASSERT_GE(all, 3) << why;
  // Offset and page size: skipping one hit leaves all - 1, and a size past the end just gives a
  // shorter page.
  const std::vector<pc::CollectionHit> tail = search->hits(1, 1000);
  ASSERT_EQ(static_cast<int64_t>(tail.size()), all - 1) << "fewer at the end";
  EXPECT_EQ(search->hits(0, 2)[1].path, tail[0].path) << "one order";
  EXPECT_TRUE(search->hits(all, 5).empty());

  EXPECT_EQ(search->run("author:", &why), -1);
  EXPECT_EQ(why, "bad search: 'author:' wants a value");
}

TEST(SearchService, ADamagedIndexSaysHowToRebuildIt) {
  test_support::TempDir scratch("search-service");
  const fs::path database = scratch.path() / "index.sqlite";
  write_bytes(database, std::string(4096, 'x'));
  std::string why;
  EXPECT_EQ(make_search_service(database.string())->run("zii", &why), -1);
  EXPECT_EQ(why,
            "the index is damaged: rebuild it with packview --reindex DIR...");
}

TEST(SearchService, Utf8BackToCodePage437) {
  const std::pair<const char*, const char*> cases[] = {
      {"plain ASCII ~", "plain ASCII ~"},
      {"Ren\xC3\xA9", "Ren\x82"},
      {"\xE2\x96\x91\xE2\x96\x88", "\xB0\xDB"},  // shade and block
      {"\xE2\x98\xBA", "\x01"},                  // the smiling face glyph
      {"\xE2\x82\xAC uro", "? uro"},             // the euro sign: none
  };
  // '?' replaces a whole character, not a byte, so the three bytes of the euro sign give a single
  // '?'.
  for (const auto& [utf8, cp437] : cases)
    EXPECT_EQ(pc::cp437_of_utf8(utf8, '?'), cp437) << utf8;
}

}  // namespace
}  // namespace collection
