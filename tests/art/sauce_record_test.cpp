/*
 * Builds SAUCE trailers with the shared fixture, puts them after some art bytes and checks what
 * read_sauce makes of the whole. One test follows a full record with comments, the other a record
 * whose comment block has been cut away.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "art/sauce.h"
#include "tests/support/art_fixtures.h"

namespace art {
namespace {

SauceInfo Read(const std::string& file) {
  return read_sauce(reinterpret_cast<const uint8_t*>(file.data()), file.size());
}

TEST(SauceRecord, ReadsEveryFieldAndTheCommentBlock) {
  test_support::FullSauce full;
  full.title = "Title";
  full.author = "Author";
  full.group = "Group";
  full.date = "20240229";
  // More than 16 bits hold: cut to two bytes it would read back as 4464.
  full.file_size = 70000;
  full.data_type = 1;
  full.file_type = 1;
  full.tinfo1 = 132;
  full.tinfo2 = 50;
  full.flags = 0x13;
  full.font = "IBM VGA";
  full.comments = {"one", "two  "};
  const std::string art = std::string("\x1b[0mART") + "\x1a";
  const SauceInfo s = Read(art + test_support::sauce_trailer(full));
  ASSERT_TRUE(s.present);
  EXPECT_EQ(s.title, "Title");
  EXPECT_EQ(s.author, "Author");
  EXPECT_EQ(s.group, "Group");
  EXPECT_EQ(s.date, "20240229");
  EXPECT_EQ(s.file_size, 70000u);
  EXPECT_EQ(s.tinfo1, 132);
  EXPECT_EQ(s.tinfo2, 50);
  EXPECT_EQ(s.flags, 0x13);
  EXPECT_EQ(s.font_name, "IBM VGA");
  EXPECT_EQ(s.comment_lines, (std::vector<std::string>{"one", "two"}));
  // The art is 4 + 3 + 1 = 8 bytes and the expected length 7, since the end-of-file mark is not
  // counted as art.
  EXPECT_EQ(s.data_length, art.size() - 1);
}

TEST(SauceRecord, ACommentCountWithoutItsBlockGivesNoComments) {
  test_support::FullSauce full;
  full.comments = {"lost"};
  std::string trailer = test_support::sauce_trailer(full);
  // Five bytes of block identifier and one 64-byte line.
  trailer.erase(0, 5 + 64);  // the block is gone, the count stays
  const SauceInfo s = Read(std::string(300, 'x') + trailer);
  ASSERT_TRUE(s.present);
  EXPECT_EQ(s.comments, 1);
  EXPECT_TRUE(s.comment_lines.empty());
}

}  // namespace
}  // namespace art
