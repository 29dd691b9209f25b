/*
 * Checks the naming rules with tables of plain strings, without touching any files: which names
 * already fit 8.3, which short name each real name gets, and which names a wildcard pattern
 * matches. Short names are given to a whole list at once, because a name's alias depends on the
 * others in the list. The larger cases therefore check that the results stay unique, valid and in
 * upper case as the numbers grow.
 */
#include "platform/dos_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace pc {
namespace {

// The views point into names, which outlives the call. Result i belongs to name i, and the tests
// rely on that order.
std::vector<std::string> short_names_of(const std::vector<std::string>& names) {
  std::vector<std::string_view> views(names.begin(), names.end());
  return assign_short_names(views);
}

TEST(DosNames, Fits83) {
  // A name fits with 1 to 8 characters before the point and, if there is a point, 1 to 3 after it.
  // The name with a zero byte is built with an explicit length, since from a bare literal it would
  // end at "A", which fits.
  struct Case {
    std::string name;
    bool fits;
  };
  // clang-format off
  const Case cases[] = {
      {"A.ANS",          true},
      {"a.ans",          true},
      {"ABCDEFGH.ANS",   true},
      {"README",         true},
      {"X.A",            true},
      {"100%.ANS",       true},
      {"-X.ANS",         true},
      {"{~}!#$&'.()@",   true},
      {"^_`.ANS",        true},
      {"ABCDEFGHI.ANS",  false},  // base too long
      {"A.ANSI",         false},  // extension too long
      {"A.",             false},  // point without extension
      {".ANS",           false},  // no base
      {"",               false},
      {"A.B.C",          false},  // two points
      {"MY ART.ANS",     false},  // space
      {"A+B.ANS",        false},
      {"A[1].ANS",       false},
      {"\xC3\xA9.ANS",   false},  // UTF-8 letter
      {"\x80.ANS",       false},
      {"\x1B[0m.ANS",    false},  // ESC
      {"A\x07.ANS",      false},  // BEL
      {std::string("A\0.ANS", 6), false},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(fits_8_3(c.name), c.fits) << c.name;
  }
}

TEST(DosNames, OneNameEach) {
  // In "a+b=c.t x t" the + and = become underscores and the spaces drop out, giving A_B_C and TXT.
  // That would fit, yet the name still gets ~1 because the real name did not. The last point
  // splits off the extension and earlier ones vanish. A name ending in a point has no extension,
  // so "abc.ans." becomes ABCANS~1. Bytes outside ASCII are replaced one by one, so a two-byte
  // letter gives two underscores.
  struct Case {
    std::string real;
    std::string short_name;
  };
  // clang-format off
  const Case cases[] = {
      {"a.ans",                "A.ANS"},
      {"ABCDEFGH.ANS",         "ABCDEFGH.ANS"},
      {"longer name.ans",      "LONGER~1.ANS"},
      {"My Art.ANS",           "MYART~1.ANS"},
      {"x.ansi",               "X~1.ANS"},
      {"a.b.c.ans",            "ABC~1.ANS"},
      {"abc.",                 "ABC~1"},
      {"abc.ans.",             "ABCANS~1"},
      {"no extension at all",  "NOEXTE~1"},
      {"  .ans",               "~1.ANS"},
      {"a+b=c.t x t",          "A_B_C~1.TXT"},
      {"caf\xC3\xA9.ans",      "CAF__~1.ANS"},
      {"\x1B[31m.ans",         "__31M~1.ANS"},
      {"bell\x07\x9B.ans",     "BELL__~1.ANS"},
      {"%s%n%x.ans",           "%S%N%X.ANS"},
      {"100% art.ans",         "100%AR~1.ANS"},
      {"-rf .ans",             "-RF~1.ANS"},
      {std::string(255, 'z'),  "ZZZZZZ~1"},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Each name goes in alone, so any number added is ~1.
    EXPECT_EQ(short_names_of({c.real}), std::vector<std::string>{c.short_name})
        << c.real;
  }
}

TEST(DosNames, CollisionsGetTheNextFreeNumber) {
  struct Case {
    std::vector<std::string> real;
    std::vector<std::string> short_names;
  };
  // The second case shows that names later in the list matter: "longer name.ans" comes first but
  // must leave LONGER~1 to the real name after it. No alias can be settled before the whole list
  // has been searched for names that already fit.
  const Case cases[] = {
      // Names that differ only in case: the first keeps the name.
      {{"A.ANS", "a.ans", "A.ans"}, {"A.ANS", "A~1.ANS", "A~2.ANS"}},
      // A real 8.3 name is never taken by an alias, wherever it stands.
      {{"longer name.ans", "LONGER~1.ANS"}, {"LONGER~2.ANS", "LONGER~1.ANS"}},
      {{"LONGER~1.ANS", "longer name.ans"}, {"LONGER~1.ANS", "LONGER~2.ANS"}},
      // Only names with the same stem and extension count up together.
      {{"longer name.ans", "longer name.bin", "longer game.ans"},
       {"LONGER~1.ANS", "LONGER~1.BIN", "LONGER~2.ANS"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(short_names_of(c.real), c.short_names) << c.real[0];
  }
}

TEST(DosNames, StemShrinksAsTheNumberGrows) {
  std::vector<std::string> names;
  for (int i = 0; i < 12; ++i)
    names.push_back("long name " + std::to_string(i));
  std::vector<std::string> shorts = short_names_of(names);
  // Stem, tilde and number share eight characters: six letters with one digit, five with two.
  EXPECT_EQ(shorts[0], "LONGNA~1");
  EXPECT_EQ(shorts[8], "LONGNA~9");
  EXPECT_EQ(shorts[9], "LONGN~10");
  EXPECT_EQ(shorts[11], "LONGN~12");

  // Two stems that meet once they shrink to five characters.
  names.clear();
  for (int i = 0; i < 10; ++i)
    names.push_back("abcdex long " + std::to_string(i));
  for (int i = 0; i < 10; ++i)
    names.push_back("abcdey long " + std::to_string(i));
  shorts = short_names_of(names);
  // Names 0 to 9 use ABCDEX~1 to ABCDEX~9 and then ABCDE~10. The second group counts ABCDEY~1 to
  // ABCDEY~9 at 10 to 18, and its tenth name also shrinks to ABCDE. There ~10 is taken, so it gets
  // ~11.
  EXPECT_EQ(shorts[9], "ABCDE~10");
  EXPECT_EQ(shorts[18], "ABCDEY~9");
  EXPECT_EQ(shorts[19], "ABCDE~11");
}

TEST(DosNames, TenThousandNamesAreUniqueDosNames) {
  std::vector<std::string> names;
  for (int i = 0; i < 10000; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 4) {
      case 0:
        names.push_back("Long Art Name " + n + ".ans");
        break;
      case 1:
        names.push_back("x" + n + ".ans");
        break;  // fits 8.3
      case 2:
        names.push_back("X" + n + ".ANS");
        break;  // same, other case
      case 3:
        // Only LONGAR~3 and LONGAR~7 fit in eight characters. From LONGAR~11 on these names are
        // too long and need an alias themselves.
        names.push_back("LONGAR~" + n);
        break;  // real ~ names
    }
  }
  const std::vector<std::string> shorts = short_names_of(names);
  std::set<std::string> seen;
  for (size_t i = 0; i < shorts.size(); ++i) {
    ASSERT_TRUE(fits_8_3(shorts[i])) << names[i] << " -> " << shorts[i];
    // A character that dos_upper leaves unchanged is not a small letter, so this shows the whole
    // name is in upper case.
    for (char c : shorts[i]) ASSERT_EQ(c, dos_upper(c)) << shorts[i];
    ASSERT_TRUE(seen.insert(shorts[i]).second) << shorts[i];
  }
}

TEST(DosNames, Wildcards) {
  // The match must cover the whole name, and ? takes exactly one character. "ABC.*" also matches a
  // name without a point, but "*.ANS" needs one. For "A*B" against "axxbyyb" the star must reach
  // past the first b, so stopping at the first possible match would wrongly fail.
  struct Case {
    const char* pattern;
    std::string name;
    bool match;
  };
  // clang-format off
  const Case cases[] = {
      {"*.ANS",   "x.ans",           true},
      {"*.ANS",   "My Art.ANS",      true},
      {"*.ANS",   "a.b.ans",         true},
      {"*.ANS",   "%s%n.ans",        true},
      {"*.ANS",   "\xC3\xA9.ANS",    true},
      {"*.ANS",   ".ans",            true},   // hiding is the listing's job
      {"*.ANS",   "x.ansi",          false},
      {"*.ANS",   "x.an",            false},
      {"*.ANS",   "ans",             false},
      {"*.ANS",   "x.ans.bin",       false},
      {"*.BIN",   "X.BIN",           true},
      {"*.*",     "README",          true},   // DOS: no point needed
      {"*.*",     "a.b",             true},
      {"*.*",     "a.",              true},
      {"ABC.*",   "abc",             true},
      {"ABC.*",   "abcd",            false},
      {"*",       "a.b.c",           true},
      {"?.ANS",   "a.ans",           true},
      {"?.ANS",   "ab.ans",          false},
      {"?.ANS",   ".ans",            false},
      {"A*B",     "axxbyyb",         true},
      {"A*B",     "axxbyy",          false},
      {"*.AN?",   "x.anz",           true},
      {"*.AN?",   "x.an",            false},
      {"\xE9.ANS", "\xC9.ans",       false},  // only ASCII letters fold
      {"",        "",                true},
      {"",        "a",               false},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(dos_match(c.pattern, c.name), c.match)
        << c.pattern << " vs " << c.name;
  }
}

}  // namespace
}  // namespace pc
