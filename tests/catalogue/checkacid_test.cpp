// The SAUCE titles of the catalogue: which file endings count as a record,
// and what reaches the catalogue entry, through real files and on bytes in
// memory.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "art/art.h"
#include "art/sauce.h"
#include "catalogue/catalogue.h"
#include "tests/art/art_folder.h"

namespace catalogue {
namespace {

using art::ArtFolder;

using namespace std::string_literals;

const std::string kDots25(25, '\xFA');
const std::string kLoser =
    "Some Loser" + std::string(5, '\xFA') + std::string(5, '\0');  // 20 bytes

// Adds `width` spaces before cutting, so short and long texts both come out at exactly `width`:
// "Me" at 20 gets 18 spaces, and a 35-letter title at 25 loses its last ten.
std::string padded(const std::string& text, size_t width) {
  return (text + std::string(width, ' ')).substr(0, width);
}

// A 128-byte record: identifier, version, title, author, the rest zero.
std::string record(const std::string& title, const std::string& author,
                   const std::string& id = "SAUCE00") {
  // The title starts at 7 and the author at 42, and the texts end at 62. This holds only for an
  // identifier of seven bytes; another length would shift both fields.
  std::string r = id + padded(title, 35) + padded(author, 20);
  r.resize(128, '\0');
  return r;
}

// Takes the whole field and does not stop at a zero, so that comparisons also see the zeros of the
// placeholder and of raw record bytes.
std::string author_of(const catalogue::ANSI& e) {
  return std::string(e.author, sizeof e.author);
}
std::string title_of(const catalogue::ANSI& e) {
  return std::string(e.disc, 25);
}
// The title takes the first 25 of the 32 bytes of disc. The seven after it must stay zero, which
// shows that a longer title did not run on.
bool tail_of_disc_zero(const catalogue::ANSI& e) {
  for (int k = 25; k < 32; ++k)
    if (e.disc[k] != 0) return false;
  return true;
}

// The catalogue tables are globals, so each test gets 100 zeroed entries and empties them
// afterwards; otherwise one test's titles would show up in the next.
class Checkacid : public ArtFolder {
 protected:
  void SetUp() override {
    ArtFolder::SetUp();
    catalogue::ansi.assign(100, catalogue::ANSI{});
    catalogue::status.assign(100, 0);
  }
  void TearDown() override {
    catalogue::ansi.clear();
    catalogue::status.clear();
    ArtFolder::TearDown();
  }
};

struct SauceCase {
  const char* name;
  std::string bytes;
  std::string title;   // 25 bytes that reach disc
  std::string author;  // 20 bytes
};
void PrintTo(const SauceCase& c, std::ostream* os) { *os << c.name; }

// Checkacid already brings in the gtest base class, so only the parameter interface is added.
// TestWithParam would bring in that base a second time.
class SauceFile : public Checkacid,
                  public testing::WithParamInterface<SauceCase> {};

TEST_P(SauceFile, FillsTheEntry) {
  const SauceCase& c = GetParam();
  write("ART.ANS", c.bytes);
  // The name is filled in beforehand so that the test can tell whether checkacid leaves it alone.
  std::memcpy(catalogue::ansi[3].name, "ART.ANS", 7);
  checkacid("ART.ANS", 3);
  const catalogue::ANSI& e = catalogue::ansi[3];
  EXPECT_EQ(title_of(e), c.title);
  EXPECT_EQ(author_of(e), c.author);
  EXPECT_TRUE(tail_of_disc_zero(e));
  // The s suffix keeps the written zero in the string, so eight bytes are compared: the seven
  // letters and the zero after them.
  EXPECT_EQ(std::string(e.name, 8), "ART.ANS\0"s);
  // The neighbours stay untouched.
  for (int k : {2, 4}) {
    EXPECT_EQ(author_of(catalogue::ansi[k]), std::string(20, '\0'));
    EXPECT_EQ(std::string(catalogue::ansi[k].disc, 32), std::string(32, '\0'));
  }
}

const std::string kBody = "\x1b[1;31mart\r\n";
// Fills the 35-byte title field. Only A to Y, the first 25 letters, reach disc.
const std::string kTitle35 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghi";
const std::string kAuthor20 = "ABCDEFGHIJKLMNOPQRST";

// clang-format off
const SauceCase kSauceCases[] = {
  {"Present", kBody + "\x1a" + record("Title", "Me"),
   padded("Title", 25), padded("Me", 20)},
  {"WithoutEndOfFileMark", kBody + record("Title", "Me"),
   padded("Title", 25), padded("Me", 20)},
  {"RecordIsTheWholeFile", record("Only", "Us"),
   padded("Only", 25), padded("Us", 20)},
  {"SevenLetterTitle", kBody + record("Seventy", "x"),
   "Seventy" + std::string(18, ' '), padded("x", 20)},
  {"LongTitleCutTo25", kBody + record(kTitle35, "x"),
   kTitle35.substr(0, 25), padded("x", 20)},
  {"AuthorFillsTheField", kBody + record("t", kAuthor20),
   padded("t", 25), kAuthor20},
  {"RawBytesGoThrough", kBody + record("a\0b\xFF"s, "\0\x01"s),
   padded("a\0b\xFF"s, 25), padded("\0\x01"s, 20)},
  {"AnyVersion", kBody + record("T", "A", "SAUxyzw"),
   padded("T", 25), padded("A", 20)},
  {"Absent", kBody + std::string(200, 'x'), kDots25, kLoser},
  {"OneByteTooMany", kBody + record("Title", "Me") + "\n", kDots25, kLoser},
  {"OneByteTooFew", kBody + record("Title", "Me").substr(1) + " ", kDots25,
   kLoser},
  {"SAX", kBody + record("Title", "Me", "SAXCE00"), kDots25, kLoser},
  {"SU", kBody + record("Title", "Me", "SUUCE00"), kDots25, kLoser},
  {"LowerCase", kBody + record("Title", "Me", "sauce00"), kDots25, kLoser},
  {"Short", std::string(100, 'x'), kDots25, kLoser},
  {"Of127Bytes", record("Title", "Me").substr(0, 127), kDots25, kLoser},
  {"Empty", "", kDots25, kLoser},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Files, SauceFile, testing::ValuesIn(kSauceCases),
                         [](const testing::TestParamInfo<SauceCase>& info) {
                           return std::string(info.param.name);
                         });

// A failed open ends in the same placeholders as a file without a record, not in an entry left
// blank.
TEST_F(Checkacid, FileThatCannotBeOpenedGetsPlaceholders) {
  checkacid("NONE.ANS", 0);
  EXPECT_EQ(title_of(catalogue::ansi[0]), kDots25);
  EXPECT_EQ(author_of(catalogue::ansi[0]), kLoser);
}

TEST_F(Checkacid, OverwritesWhatTheEntryHeld) {
  write("A.ANS", kBody + record("New", "Newer"));
  // Both fields start full of another letter, so old bytes left behind the short new texts would
  // make the comparison fail.
  std::memset(catalogue::ansi[0].author, 'q', 20);
  std::memset(catalogue::ansi[0].disc, 'q', 25);
  checkacid("A.ANS", 0);
  EXPECT_EQ(title_of(catalogue::ansi[0]), padded("New", 25));
  EXPECT_EQ(author_of(catalogue::ansi[0]), padded("Newer", 20));
}

TEST_F(Checkacid, UsesTheWholeLength) {
  // With the record the file has 40128 bytes, more than a signed 16-bit length can hold.
  std::string bytes(40000, 'x');
  write("BIG.ANS", bytes + record("Big", "Bigger"));
  checkacid("BIG.ANS", 1);
  EXPECT_EQ(title_of(catalogue::ansi[1]), padded("Big", 25));
}

TEST_F(Checkacid, FourGibibyteFile) {
  // A sparse file of 4 GiB whose last 128 bytes are a record: its offset
  // needs more than 32 bits.
  write("HUGE.ANS", "");
  const int fd = ::open(path("HUGE.ANS").c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  // The shift is done in off_t because a 32-bit int cannot be shifted by 32. The size cut to 32
  // bits would be 0.
  const off_t size = off_t{1} << 32;
  const std::string r = record("Huge", "Hugo");
  // ftruncate sets the length without writing the gap, and pwrite then fills just the last 128
  // bytes. If either falls short the test is skipped, not failed, once the descriptor is closed.
  const bool made = ::ftruncate(fd, size) == 0 &&
                    ::pwrite(fd, r.data(), r.size(), size - 128) == 128;
  ::close(fd);
  if (!made) GTEST_SKIP() << "no room for a sparse 4 GiB file here";
  relist();
  checkacid("HUGE.ANS", 2);
  EXPECT_EQ(title_of(catalogue::ansi[2]), padded("Huge", 25));
  EXPECT_EQ(author_of(catalogue::ansi[2]), padded("Hugo", 20));
}

TEST_F(Checkacid, IndexOutsideTheTablesIsLeftAlone) {
  write("A.ANS", kBody + record("Title", "Me"));
  // With three entries left, 3 is the first index past the end, -1 lies before the start and 32767
  // is the largest an int16_t holds.
  catalogue::ansi.resize(3);
  for (int16_t i : {int16_t{-1}, int16_t{3}, int16_t{32767}})
    checkacid("A.ANS", i);
  for (const catalogue::ANSI& e : catalogue::ansi) {
    EXPECT_EQ(author_of(e), std::string(20, '\0'));
  }
  // The last valid index does take the author, so the untouched entries above are due to the index
  // and not to the file.
  checkacid("A.ANS", 2);
  EXPECT_EQ(author_of(catalogue::ansi[2]), padded("Me", 20));
}

// The record test on the bytes that arrived: a read that came up short
// anywhere in the 62 bytes means no record.
TEST(TitlesFromRecord, RecordCountsOnlyWhenAllOfItArrived) {
  const std::string r = record(kTitle35, kAuthor20);
  const auto* tail = reinterpret_cast<const uint8_t*>(r.data());
  // The texts end at 7 + 35 + 20 = 62 bytes. The counts stop inside the identifier, right after it
  // at 7, one byte short of the title's end at 41, and one short of the author's end at 61.
  for (size_t available : {0u, 1u, 3u, 7u, 41u, 61u}) {
    catalogue::ANSI e{};
    store_titles(art::titles_from_record(tail, available), &e);
    EXPECT_EQ(title_of(e), kDots25) << available;
    EXPECT_EQ(author_of(e), kLoser) << available;
  }
  // 62 is the smallest count that holds both texts; the rest of the record is not needed for them.
  for (size_t available : {62u, 128u}) {
    catalogue::ANSI e{};
    store_titles(art::titles_from_record(tail, available), &e);
    EXPECT_EQ(title_of(e), kTitle35.substr(0, 25)) << available;
    EXPECT_EQ(author_of(e), kAuthor20) << available;
    EXPECT_TRUE(tail_of_disc_zero(e));
  }
}

}  // namespace
}  // namespace catalogue
