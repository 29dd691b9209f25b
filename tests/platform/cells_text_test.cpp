// The text of cells as UTF-8, what copying a piece's text gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp437.h"

namespace pc {
namespace {

// Cells of `rows` (code page 437 bytes, each padded with blanks to
// `width`), every attribute 0x1F.
std::vector<uint8_t> cells_of(const std::vector<std::string>& rows, int width) {
  std::vector<uint8_t> cells;
  for (const std::string& row : rows) {
    // Rows are padded or cut to exactly `width` cells, so that row r starts at byte 2 * width * r:
    // 160 bytes a row at 80 columns.
    for (int col = 0; col < width; ++col) {
      // A cell is two bytes, character first and attribute second.
      cells.push_back(col < static_cast<int>(row.size())
                          ? static_cast<uint8_t>(row[static_cast<size_t>(col)])
                          : uint8_t{' '});
      cells.push_back(0x1F);
    }
  }
  return cells;
}

TEST(CellsText, OneLineARowBlanksAtTheEndCut) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    int width;
    std::string text;
  };
  // 0xDB is the full block, U+2588, three bytes in UTF-8: 80 cells become 240 bytes, with no blank
  // at the end to cut.
  const std::string full(80, '\xdb');
  std::string full_text;
  for (int i = 0; i < 80; ++i) full_text += "\xe2\x96\x88";
  // Rows holding NULs are built with an explicit length, since a plain literal would end at the
  // first one.
  const std::vector<Case> cases = {
      {"nothing", {}, 80, ""},
      {"blank rows only", {"", "   "}, 80, ""},
      {"code page 437 as Unicode",
       {"\xc9\xcd\xbb \x01 \xe1"},
       80,
       "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97 \xe2\x98\xba \xc3\x9f\n"},
      {"spaces and NULs at the end cut",
       {std::string("a  \0 \0", 6)},
       80,
       "a\n"},
      {"a NUL within is a space", {std::string("a\0b", 3)}, 80, "a b\n"},
      {"the no-break space stays", {"a\xff"}, 80, "a\xc2\xa0\n"},
      {"blank rows within kept, those after the last left out",
       {"one", "", "three", "", ""},
       80,
       "one\n\nthree\n"},
      {"the last column", {full}, 80, full_text + "\n"},
      {"a wide row",
       {std::string(131, '-') + "|"},
       132,
       std::string(131, '-') + "|\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With no rows the vector is empty and data() may be null, so the row count of 0 has to be
    // enough to give the empty text.
    const std::vector<uint8_t> cells = cells_of(c.rows, c.width);
    EXPECT_EQ(
        cells_utf8_text(cells.data(), c.width, static_cast<int>(c.rows.size())),
        c.text);
  }
}

}  // namespace
}  // namespace pc
