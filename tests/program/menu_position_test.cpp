/*
 * Checks the menu's position arithmetic without a screen, from tables of inputs and expected
 * results. In the first test a key goes through move_position and the outcome through
 * clamp_position with the number of entries; the second test gives clamp_position positions that
 * are out of range. A position pairs off, the entry at the top of the page, with y, the row on
 * that page, so the selected entry is off + y.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "program/program.h"

namespace program {

// Lets googletest print positions in failure messages. It stands outside the unnamed namespace so
// that lookup by the argument's namespace finds it.
std::ostream& operator<<(std::ostream& os, const Position& p) {
  return os << "{off " << p.off << ", y " << p.y << "}";
}

namespace {

struct Case {
  const char* what;
  // Number of entries. A page has eight rows, so the last one starts at tottal - 8, which is 12
  // for 20 entries, and at 0 when there are eight or fewer.
  int16_t tottal;
  Position before;
  // The key constants act like plain letters: 'H' has to move as kKeyUp does, while 'h' does
  // nothing.
  int8_t key;
  Position after;
};

constexpr int8_t kOther = 'x';

// clang-format off
const Case kCases[] = {
  {"Down on the bottom row scrolls by one", 20, {0, 7},  kKeyDown, {1, 7}},
  {"Down on the last entry stays",          20, {12, 7}, kKeyDown, {12, 7}},
  {"Up on the first entry stays",           20, {0, 0},  kKeyUp,   {0, 0}},
  {"Up on the top row scrolls by one",      20, {5, 0},  kKeyUp,   {4, 0}},
  {"Up inside the page",                    20, {5, 4},  kKeyUp,   {5, 3}},
  {"PgDn past the end: the last entry",     20, {10, 3}, kKeyPgDn, {12, 7}},
  {"PgDn onto exactly the last page",       20, {4, 1},  kKeyPgDn, {12, 1}},
  {"PgDn on the last page: the last entry", 20, {12, 0}, kKeyPgDn, {12, 7}},
  {"PgUp by a page keeps the row",          20, {8, 3},  kKeyPgUp, {0, 3}},
  {"PgUp past the start: the first entry",  20, {4, 5},  kKeyPgUp, {0, 0}},
  {"Other keys only clamp",                 20, {3, 5},  kOther,   {3, 5}},
  {"8 entries, Down on the last",            8, {0, 7},  kKeyDown, {0, 7}},
  {"8 entries, PgDn",                        8, {0, 7},  kKeyPgDn, {0, 7}},
  {"8 entries, PgDn from the top",           8, {0, 0},  kKeyPgDn, {0, 7}},
  {"8 entries, PgUp",                        8, {0, 4},  kKeyPgUp, {0, 0}},
  {"5 entries, Down on the last",            5, {0, 4},  kKeyDown, {0, 4}},
  {"7 entries, Down on the last",            7, {0, 6},  kKeyDown, {0, 6}},
  {"5 entries, PgDn changes nothing",        5, {0, 2},  kKeyPgDn, {0, 2}},
  {"5 entries, PgUp selects the first",      5, {0, 2},  kKeyPgUp, {0, 0}},
  {"5 entries, Up on the first",             5, {0, 0},  kKeyUp,   {0, 0}},
  {"1 entry, Down",                          1, {0, 0},  kKeyDown, {0, 0}},
  {"No entries, Down",                       0, {0, 0},  kKeyDown, {0, 0}},
  {"No entries, Up",                         0, {0, 0},  kKeyUp,   {0, 0}},
  {"No entries, PgDn",                       0, {0, 0},  kKeyPgDn, {0, 0}},
  {"No entries, PgUp",                       0, {0, 0},  kKeyPgUp, {0, 0}},
  {"The plain H is Up",                     20, {5, 4},  'H',      {5, 3}},
  {"The plain P is Down",                   20, {0, 7},  'P',      {1, 7}},
  {"The plain Q is PgDn",                   20, {0, 2},  'Q',      {8, 2}},
  {"The plain I is PgUp",                   20, {9, 2},  'I',      {1, 2}},
  {"Lower-case h is no key",                20, {5, 4},  'h',      {5, 4}},
  {"5,000 entries, PgDn to the end",      5000, {4988, 6}, kKeyPgDn, {4992, 7}},
  {"5,000 entries, Down at the end",      5000, {4992, 7}, kKeyDown, {4992, 7}},
  {"Largest catalogue, PgDn at the end", 32767, {32759, 7}, kKeyPgDn, {32759, 7}},
};
// clang-format on

TEST(MenuPosition, KeysAndClampingAsTheMenuLoopDoesThem) {
  for (const Case& c : kCases) {
    // move_position is not told the number of entries, so the end of the list is enforced only by
    // the clamping after it.
    const Position got =
        clamp_position(c.tottal, move_position(c.key, c.before));
    EXPECT_EQ(got, c.after) << c.what << " (tottal " << c.tottal << ")";
  }
}

// The clamping steps alone, in their order, from positions no key gives but
// that show which step wins.
TEST(MenuPosition, ClampingStepsInOrder) {
  // clang-format off
  const struct { int16_t tottal; Position in, out; } kSteps[] = {
    {20, {0, -1},  {0, 0}},   // step 1 lowers off, step 3 puts it back
    {20, {3, -1},  {2, 0}},   // step 1
    {20, {12, 8},  {12, 7}},  // step 2 raises off, step 4 caps it
    {20, {-8, 5},  {0, 0}},   // step 3 resets y too
    {20, {17, 2},  {12, 7}},  // step 4 sets y 7
    {5,  {0, 9},   {0, 4}},   // step 2 with fewer than 8 entries
    {5,  {8, 2},   {0, 2}},   // step 4 keeps y with fewer than 8 entries
    {0,  {0, 3},   {0, 0}},   // no entries: y 0
    {5,  {-8, 3},  {0, 0}},   // step 3 before step 4
  };
  // clang-format on
  for (const auto& s : kSteps) {
    // For example, {12, 8} of 20 is one row below the page: step 2 makes it {13, 7}, and step 4
    // brings off back to 12. {3, -1} is one row above: step 1 gives {2, 0}.
    EXPECT_EQ(clamp_position(s.tottal, s.in), s.out)
        << "tottal " << s.tottal << " from " << s.in;
  }
}

}  // namespace
}  // namespace program
