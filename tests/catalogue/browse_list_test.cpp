/*
 * Checks the rules for arranging and labelling the entries of a browsing list: how names sort,
 * which kind an extension gives, whether a name's bytes read as UTF-8, and which year an entry
 * belongs to. No files are read, as names and entries are built by hand. The larger tests walk a
 * table of inputs and answers, so covering another case there means adding a row.
 */
#include "catalogue/browse_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace catalogue {
namespace {

TEST(NaturalCompare, OrdersNamesAsACollectorReadsThem) {
  struct Case {
    const char* before;
    const char* after;
  };
  // In "a9b" against "a10a" the digit runs decide, 9 before 10, so the later b and a are never
  // weighed.
  const Case cases[] = {
      {"2", "10"},                      // digits by value
      {"piece 2.ans", "piece 10.ans"},  // within a name
      {"avg-01", "TCF-01"},             // letters without case
      {"a9b", "a10a"},
      {"x007", "x8"},         // leading zeros do not add to the value
      {"ABC", "abc"},         // a case pair: ties broken bytewise
      {"x07", "x7"},          // equal values: the bytes decide
      {"abc", "abcd"},        // a prefix first
      {"z.ans", "\xc3\xa9"},  // bytes past ASCII after the letters
  };
  for (const Case& c : cases) {
    EXPECT_LT(natural_compare(c.before, c.after), 0)
        << c.before << " " << c.after;
    // The swapped call must change sign too; a comparison that gave a negative number for both
    // orders would pass the check above, yet break a sort.
    EXPECT_GT(natural_compare(c.after, c.before), 0)
        << c.before << " " << c.after;
  }
  EXPECT_EQ(natural_compare("same 10", "same 10"), 0);
}

TEST(BrowseOrder, FoldersAndPacksComeFirstThenFilesEachByName) {
  std::vector<BrowseEntry> entries = {
      {"b.ans", false, BrowseKind::kAnsi, 0, {}},
      {"Zeta", false, BrowseKind::kFolder, 0, {}},
      {"A.BIN", false, BrowseKind::kBin, 0, {}},
      {"alpha.zip", false, BrowseKind::kPack, 0, {}},
      {"10.ans", false, BrowseKind::kAnsi, 0, {}},
      {"9.ans", false, BrowseKind::kAnsi, 0, {}},
  };
  // No two entries here tie, so only one result is right although std::sort is not stable. Folders
  // and packs share one group, which puts alpha.zip before Zeta, and files are not split by
  // format, which puts A.BIN before b.ans.
  std::sort(entries.begin(), entries.end(), browse_before);
  std::vector<std::string> names;
  for (const BrowseEntry& e : entries) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"alpha.zip", "Zeta", "9.ans",
                                             "10.ans", "A.BIN", "b.ans"}));
}

TEST(KindForName, KnowsTheFormatsByExtensionInAnyCase) {
  EXPECT_EQ(kind_for_name("x.ans"), BrowseKind::kAnsi);
  EXPECT_EQ(kind_for_name("LONG NAME.AnS"), BrowseKind::kAnsi);
  EXPECT_EQ(kind_for_name("x.BIN"), BrowseKind::kBin);
  EXPECT_EQ(kind_for_name("AK-TORCH.xb"), BrowseKind::kXbin);
  EXPECT_EQ(kind_for_name("x.txt"), BrowseKind::kText);
  EXPECT_EQ(kind_for_name("file_id.diz"), BrowseKind::kText);
  // An extension needs both a dot and something before it, and only the last one counts: x.ans.bak
  // is not ANSI.
  for (const char* other : {"x.doc", "ans", ".ans", "x.ans.bak", "file.zzz"})
    EXPECT_FALSE(kind_for_name(other).has_value()) << other;
}

TEST(ReadsAsUtf8, TellsUtf8NamesFromCodePage437Bytes) {
  struct Case {
    const char* bytes;
    bool utf8;
  };
  // Plain ASCII is valid UTF-8 but still answers false, so true means that a multi-byte sequence
  // was found. The refused rows decode as follows: C0 AF would be 2F in two bytes, ED A0 80 would
  // be D800, and F4 90 80 80 would be 110000, one past the last code point.
  const Case cases[] = {
      {"D\xc3\xa9j\xc3\xa0 vu.ans", true},  // as Linux and flagged zips write
      {"D\x82j\x85 vu.ans", false},         // code page 437 from a DOS zipper
      {"plain.ans", false},                 // nothing beyond ASCII
      {"\xe2\x94\x80\xe2\x96\x88", true},
      {"\xc3", false},              // cut short
      {"\xc0\xaf", false},          // overlong
      {"\xed\xa0\x80", false},      // a surrogate
      {"\xf4\x90\x80\x80", false},  // past Unicode
  };
  for (const Case& c : cases)
    EXPECT_EQ(reads_as_utf8(c.bytes), c.utf8) << c.bytes;
}

}  // namespace
}  // namespace catalogue

namespace catalogue {
namespace {

TEST(YearOf, TheRecordsDateElseTheInnermostYearFolder) {
  struct Case {
    const char* folder;
    const char* name;
    BrowseKind kind;
    const char* date;  // a record's, or null for none
    int year;
  };
  // A year is a whole folder name of four digits from 1900 to 2099, so 19967 gives none. Folders
  // inside the entry's own name count as well, but its last part counts only when the entry is
  // itself a folder.
  const Case cases[] = {
      {"art", "a.ans", BrowseKind::kAnsi, "19960314", 1996},
      {"art/2003", "a.ans", BrowseKind::kAnsi, "19960314", 1996},  // record
      {"art/2003", "a.ans", BrowseKind::kAnsi, nullptr, 2003},
      {"art/1995/packs/2001", "a.ans", BrowseKind::kAnsi, nullptr, 2001},
      {"art", "1999", BrowseKind::kFolder, nullptr, 1999},  // the folder
      {"art", "1999.ans", BrowseKind::kAnsi, nullptr, 0},   // a name only
      {"results", "2004/pack.zip/x.ans", BrowseKind::kAnsi, nullptr, 2004},
      {"art/1899", "a.ans", BrowseKind::kAnsi, nullptr, 0},  // first refused
      {"art/1900", "a.ans", BrowseKind::kAnsi, nullptr, 1900},
      {"art/2099", "a.ans", BrowseKind::kAnsi, nullptr, 2099},
      {"art/2100", "a.ans", BrowseKind::kAnsi, nullptr, 0},
      {"art/19967", "a.ans", BrowseKind::kAnsi, nullptr, 0},
      {"art/2003", "a.ans", BrowseKind::kAnsi, "  unknown", 2003},  // bad date
  };
  for (const Case& c : cases) {
    BrowseEntry e;
    e.name = c.name;
    e.kind = c.kind;
    if (c.date != nullptr) {
      e.sauce.present = true;
      e.sauce.date = c.date;
    }
    EXPECT_EQ(year_of(e, c.folder), c.year) << c.folder << " " << c.name;
  }
}

}  // namespace
}  // namespace catalogue
