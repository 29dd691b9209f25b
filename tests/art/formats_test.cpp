// The loaders of the formats beyond ANSI and BIN, on small files written
// here from each format's own layout, checked cell by cell; and the choice
// of a kind by name and by content.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "art/art.h"
#include "art/loaded_art.h"
#include "art/sauce.h"

namespace art {
namespace {

// Low byte first, as XBIN and IDF store their sizes and bounds: 300 becomes 0x2C 0x01. Values from
// 0 to 65535 fit.
std::string u16(int v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}
// High byte first, as TundraDraw stores both colours and positions: 5 becomes 00 00 00 05.
std::string u32_big(uint32_t v) {
  return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 8), static_cast<char>(v)};
}

// A font whose glyph g has g on its first line and ~g on its last.
std::string font_bits(int count, int height) {
  // The lines between stay zero. Height must be at least 2, or the second write would replace the
  // first. In a font of 512 the glyph number wraps at a byte, so glyph 300 begins with 44.
  std::string f(static_cast<size_t>(count) * height, '\0');
  for (int g = 0; g < count; ++g) {
    f[static_cast<size_t>(g) * height] = static_cast<char>(g);
    f[static_cast<size_t>(g) * height + height - 1] = static_cast<char>(~g);
  }
  return f;
}

// 16 colours, colour n = (n, 2n, 63 - n).
std::string palette16() {
  std::string p;
  for (int n = 0; n < 16; ++n) {
    p += static_cast<char>(n);
    p += static_cast<char>(2 * n);
    p += static_cast<char>(63 - n);
  }
  return p;
}

// Puts the 11-byte header before rest, which holds what flags announce in the order palette, font,
// cells. Flag 0x01 means a palette, 0x02 a font, 0x04 runs, 0x08 bright backgrounds instead of
// blink and 0x10 a font of 512 glyphs. A rest too short for its flags makes a broken file.
std::string xbin(int width, int height, int font_height, uint8_t flags,
                 const std::string& rest) {
  return "XBIN\x1a" + u16(width) + u16(height) +
         static_cast<char>(font_height) + static_cast<char>(flags) + rest;
}

// The 2x2 piece "ab" / "cd" in four colours, raw and in runs.
const std::string kCells2x2 =
    "a\x1f"
    "b\x2e"
    "c\x3d"
    "d\x4c";
// A run starts with a byte whose top two bits give its type and whose low six give the cell count
// less one. 0x01 is two plain cells, 0x80 one cell with the attribute ahead of its character, 0xC0
// one cell of a repeated pair. The literals are split because a hex escape would take in a
// following a, b, c or d as a digit.
const std::string kRuns2x2 = std::string(
                                 "\x01"
                                 "a\x1f"
                                 "b\x2e") +
                             "\x80\x3d"
                             "c"
                             "\xc0"
                             "d\x4c";

// One version byte, 64 palette registers of three bytes and a 4096-byte font come before the
// cells, so these start at byte 4289. Text colours do not map straight to registers: 6 uses
// register 20 and 15 uses 63, and filling just these two shows whether the loader follows that
// map.
std::string adf(const std::string& cells) {
  std::string palette(192, '\0');
  palette[3 * 20] = 10;  // register 20: text colour 6
  palette[3 * 20 + 1] = 20;
  palette[3 * 20 + 2] = 30;
  palette[3 * 63] = 63;  // register 63: text colour 15
  return "\x01" + palette + font_bits(256, 16) + cells;
}

// Font and palette stand behind the cells, at the file's end. The bounds are inclusive: x1 0 and
// x2 3 make rows of 4 cells. The lower bound is fixed at 9, yet the expected row counts follow
// from the cells given.
std::string idf(int x1, int x2, const std::string& cells) {
  return std::string(
             "\x04"
             "1.4") +
         u16(x1) + u16(0) + u16(x2) + u16(9) + cells + font_bits(256, 16) +
         palette16();
}

// In body, 0x02 brings a new foreground, 0x04 a new background and 0x06 both, with the character
// first and the colours after it; 0x01 is a move with row and column, counted from 0. A byte such
// as A stands for itself in the colours last set.
std::string tundra(const std::string& body) { return "\x18TUNDRA24" + body; }

// A 128-byte record with its fields at fixed offsets; tinfo1 is the width for text types, low byte
// first. What is not set here stays zero, so the flags at 105 and the font name at 106 are empty
// until a test fills them.
std::string record(uint8_t data_type, uint8_t file_type, int tinfo1) {
  std::string r = "SAUCE00";
  r.resize(128, '\0');
  r[94] = static_cast<char>(data_type);
  r[95] = static_cast<char>(file_type);
  r[96] = static_cast<char>(tinfo1 & 0xFF);
  r[97] = static_cast<char>(tinfo1 >> 8);
  return r;
}

struct Cell {
  int row, col;
  int ch, attr;  // 0, 0: a cell left as the buffer had it
};

// One file and what load must make of it in either decoder mode. A broken file is a case too:
// either its complete part is kept with a notice, or it is unreadable and the grid stays blank.
struct FormatCase {
  const char* name;
  ArtKind kind;
  std::string bytes;
  // The width of the grid, not of the picture: a 2-column XBIN still gives 80, and one of 300
  // columns is cut to 255.
  int16_t width;
  // A count of rows in use, not an index: a two-row piece gives 2 and an unreadable file 0.
  int16_t last_row;
  bool ice;
  std::vector<Cell> cells;
  bool unreadable = false;
  const char* notice = "";  // a part of it; "" for none
};
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

// clang-format off
const FormatCase kFormatCases[] = {
  {"XbinRawWithPaletteAndFont", ArtKind::kXbin,
   xbin(2, 2, 8, 0x03, palette16() + font_bits(256, 8) + kCells2x2), 80, 2,
   false, {{0, 0, 'a', 0x1f}, {0, 1, 'b', 0x2e}, {1, 0, 'c', 0x3d},
           {1, 1, 'd', 0x4c}, {0, 2, 0, 0}}},
  {"XbinCompressedWithPaletteAndFont", ArtKind::kXbin,
   xbin(2, 2, 8, 0x07, palette16() + font_bits(256, 8) + kRuns2x2), 80, 2,
   false, {{0, 0, 'a', 0x1f}, {0, 1, 'b', 0x2e}, {1, 0, 'c', 0x3d},
           {1, 1, 'd', 0x4c}, {0, 2, 0, 0}}},
  // Attribute runs and whole-cell runs, across a row's end.
  {"XbinRunsOfEveryType", ArtKind::kXbin,
   xbin(3, 2, 16, 0x04 | 0x08, std::string("\x81\x07pq") + "\xc2z\x4f" +
        "\x40" "e\x01"), 80, 2, true,
   {{0, 0, 'p', 0x07}, {0, 1, 'q', 0x07}, {0, 2, 'z', 0x4f},
    {1, 0, 'z', 0x4f}, {1, 1, 'z', 0x4f}, {1, 2, 'e', 0x01}, {0, 3, 0, 0}}},
  {"XbinWiderThanTheGridIsCut", ArtKind::kXbin,
   xbin(300, 1, 16, 0, std::string(598, 'w') + "Zq"), 255, 1, false,
   {{0, 254, 'w', 'w'}}, false, "300 columns"},
  {"XbinCutShortKeepsItsRows", ArtKind::kXbin,
   xbin(2, 5, 16, 0, kCells2x2 + "e"), 80, 2, false,
   {{1, 1, 'd', 0x4c}, {2, 0, 0, 0}}, false, "2 of 5 rows"},
  {"XbinRunCutShort", ArtKind::kXbin,
   xbin(2, 2, 16, 0x04, kRuns2x2.substr(0, 9)), 80, 2, false,
   {{0, 1, 'b', 0x2e}, {1, 0, 'c', 0x3d}}, false, "cut short"},
  {"XbinHeaderCutShort", ArtKind::kXbin, "XBIN\x1a\x02", 80, 0, false, {},
   true, "XBIN header"},
  {"XbinNotAnXbin", ArtKind::kXbin, "hello there", 80, 0, false, {}, true,
   "XBIN header"},
  {"XbinWithoutCells", ArtKind::kXbin, xbin(0, 7, 16, 0, "abcd"), 80, 0,
   false, {}, true, "no cells"},
  {"XbinFontCutShort", ArtKind::kXbin, xbin(2, 2, 16, 0x02, "abc"), 80, 0,
   false, {}, true, "font"},
  {"XbinPaletteCutShort", ArtKind::kXbin, xbin(2, 2, 16, 0x01, "abc"), 80,
   0, false, {}, true, "palette"},
  // The tallest font there is, beside the first too tall.
  {"XbinFontOf32Lines", ArtKind::kXbin,
   xbin(2, 2, 32, 0x02, std::string(32 * 256, 'f') + kCells2x2), 80, 2,
   false, {{0, 0, 'a', 0x1f}, {1, 1, 'd', 0x4c}}},
  {"XbinFontTooTall", ArtKind::kXbin,
   xbin(2, 2, 33, 0x02, std::string(33 * 256, 'f') + kCells2x2), 80, 0,
   false, {}, true, "32"},

  {"Adf", ArtKind::kAdf, adf(std::string(160, '\0') + "x\x6f"), 80, 2, true,
   {{1, 0, 'x', 0x6f}, {1, 1, 0, 0}}},
  {"AdfCutShort", ArtKind::kAdf, adf("").substr(0, 4000), 80, 0, false, {},
   true, "cut short"},

  // A cell, a packed run of five that wraps at the bounds' width of 4, a
  // cell.
  {"IdfWithAPackedRun", ArtKind::kIdf,
   idf(0, 3, std::string("a\x07\x01\x00\x05\x00r\x1e", 8) + "b\x70"), 80, 2,
   true, {{0, 0, 'a', 0x07}, {0, 1, 'r', 0x1e}, {0, 3, 'r', 0x1e},
          {1, 1, 'r', 0x1e}, {1, 2, 'b', 0x70}, {0, 4, 0, 0}, {1, 3, 0, 0}}},
  {"IdfRunCutShort", ArtKind::kIdf,
   idf(0, 79, std::string("a\x07\x01\x00\x05", 5)), 80, 1, true,
   {{0, 0, 'a', 0x07}, {0, 1, 0, 0}}, false, "inside a run"},
  {"IdfImpossibleBounds", ArtKind::kIdf, idf(5, 4, "a\x07"), 80, 0, false,
   {}, true, "bounds"},
  {"IdfWithoutFontAndPalette", ArtKind::kIdf,
   std::string("\x04" "1.4") + u16(0) + u16(0) + u16(79) + u16(0) + "a\x07",
   80, 0, false, {}, true, "font"},

  // A character in the starting colours, one with a new foreground, one
  // with both, a move to row 2, column 5, and one with a new background.
  {"Tundra", ArtKind::kTundra,
   tundra("A\x02" "B" + u32_big(0xFF5555) + "\x06" "C" + u32_big(0x0000AA) +
          u32_big(0xAAAAAA) + "\x01" + u32_big(2) + u32_big(5) + "\x04" "D" +
          u32_big(0x00AA00)), 80, 3, true,
   {{0, 0, 'A', 0x07}, {0, 1, 'B', 0x0c}, {0, 2, 'C', 0x71},
    {2, 5, 'D', 0x21}, {0, 3, 0, 0}}},
  {"TundraCutShort", ArtKind::kTundra, tundra("AB\x02" "C\x00"), 80, 1,
   true, {{0, 1, 'B', 0x07}, {0, 2, 0, 0}}, false, "cut short"},
  {"TundraNotATundra", ArtKind::kTundra, "\x18TUNDRA2", 80, 0, false, {},
   true, "TUNDRA24"},

  // Colour codes before and after a clear, ANSI among them, an @ that is
  // no code.
  {"Pcboard", ArtKind::kPcboard,
   "@X1Fab@CLS@@X4Ecd\x1b[2;3Hx@Xzz@xc9!", 80, 2, false,
   {{0, 0, 'c', 0x4e}, {0, 1, 'd', 0x4e}, {1, 2, 'x', 0x4e},
    {1, 3, '@', 0x4e}, {1, 7, '!', 0xc9}}},

  // The same without ANSI, with a tab, a line that wraps and an end.
  {"PcboardWithoutAnsi", ArtKind::kPcboard,
   "@X1Fab@CLS@@X4Ecd\r\n\tx@Xzz@xc9!\r\n" + std::string(81, 'w') +
       "\x1a@X07after",
   80, 4, false,
   {{0, 0, 'c', 0x4e}, {0, 1, 'd', 0x4e}, {0, 2, 0, 0}, {1, 8, 'x', 0x4e},
    {1, 9, '@', 0x4e}, {1, 13, '!', 0xc9}, {2, 79, 'w', 0xc9},
    {3, 0, 'w', 0xc9}, {3, 1, 0, 0}}},
  // Colour, a repeat, a move to row 3, column 5, blink, up, and clear to
  // the end of a line.
  {"Avatar", ArtKind::kAvatar,
   "\x16\x01\x1f" "ab\x19z\x03\x16\x08\x03\x05q\x16\x02\x16\x03r\r\n\n"
   "\x16\x01\x20\x16\x07", 80, 4, false,
   {{0, 0, 'a', 0x1f}, {0, 4, 'z', 0x1f}, {0, 5, 0, 0}, {2, 4, 'q', 0x1f},
    {1, 5, 'r', 0x9f}, {3, 0, ' ', 0x20}, {3, 79, ' ', 0x20}}},
  {"AvatarClearSetsCyan", ArtKind::kAvatar, "ab\x0c" "c", 80, 1, false,
   {{0, 0, 'c', 0x03}, {0, 1, 0, 0}}},
  // Rows written before a clear are blank after it, whether the clear came
  // once or twice, and whatever row they were on.
  {"AvatarClearsLeaveOnlyWhatFollows", ArtKind::kAvatar,
   "a\r\nb\x16\x08\x05\x03y\x0c\r\n\r\nc\x0c" "d\x16\x08\x02\x01" "e", 80,
   2, false,
   {{0, 0, 'd', 0x03}, {1, 0, 'e', 0x03}, {1, 1, 0, 0}, {2, 0, 0, 0},
    {4, 2, 0, 0}, {0, 1, 0, 0}}},
  // ^V^A takes the attribute without its blink bit, which only ^V^B sets.
  {"AvatarAttributeWithoutBlink", ArtKind::kAvatar,
   "\x16\x01\x9f" "a\x16\x02" "b", 80, 1, false,
   {{0, 0, 'a', 0x1f}, {0, 1, 'b', 0x9f}}},
  {"AvatarCutShort", ArtKind::kAvatar, "ab\x19z", 80, 1, false,
   {{0, 1, 'b', 0x07}, {0, 2, 0, 0}}, false, "cut short"},

  {"IceAnsi", ArtKind::kIceAnsi, "\x1b[5;47mx", 80, 1, true,
   {{0, 0, 'x', 0xf7}}},

  // A tab, a line that wraps, one exactly as wide as the screen, a line
  // after it, and a character that is no control here.
  {"PlainText", ArtKind::kPlainText,
   "a\tb\r\n" + std::string(85, 'w') + "\n" + std::string(80, 'v') +
   "\r\nend\x0c\x1a" "after", 80, 5, false,
   {{0, 0, 'a', 0x07}, {0, 1, 0, 0}, {0, 8, 'b', 0x07}, {1, 79, 'w', 0x07},
    {2, 4, 'w', 0x07}, {2, 5, 0, 0}, {3, 79, 'v', 0x07}, {4, 0, 'e', 0x07},
    {4, 3, 0x0c, 0x07}, {4, 4, 0, 0}}},
  {"PlainTextAtTheRecordWidth", ArtKind::kPlainText,
   std::string(45, 't') + "\x1a" + record(1, 0, 40), 80, 2, false,
   {{0, 39, 't', 0x07}, {0, 40, 0, 0}, {1, 4, 't', 0x07}}},
  {"PlainTextEmpty", ArtKind::kPlainText, "", 80, 0, false, {}, true,
   "empty"},
};
// clang-format on

class Formats : public testing::TestWithParam<FormatCase> {};

TEST_P(Formats, LoadCellByCell) {
  const FormatCase& c = GetParam();
  // These formats must come out alike in both modes, so one set of expectations serves for the two
  // runs, and each run gets its own blank grid and fresh colours.
  for (DecoderMode mode : {DecoderMode::kClassic, DecoderMode::kStandard}) {
    SCOPED_TRACE(mode == DecoderMode::kClassic ? "classic" : "standard");
    std::vector<uint8_t> cells(kStandardArtBytes, 0);
    AnsiState state;
    const LoadedArt art =
        load({reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(),
              std::nullopt},
             c.kind, mode, state, {cells.data(), cells.size()});
    EXPECT_EQ(art.unreadable, c.unreadable) << art.notice;
    // Finding an empty string succeeds at once, so this line alone would let an unexpected notice
    // pass; the check after it covers the cases that want none.
    EXPECT_NE(art.notice.find(c.notice), std::string::npos) << art.notice;
    if (*c.notice == '\0') {
      EXPECT_EQ(art.notice, "");
    }
    EXPECT_EQ(art.width, c.width);
    EXPECT_EQ(art.last_row, c.last_row);
    EXPECT_EQ(art.ice, c.ice);
    for (const Cell& cell : c.cells) {
      // The step between rows is the width load returned. In the cut XBIN, row 0, column 254 is at
      // byte 508, and a second row would start at 510, not 160.
      const size_t at =
          (static_cast<size_t>(cell.row) * art.width + cell.col) * 2;
      EXPECT_EQ(cells[at], cell.ch)
          << "row " << cell.row << " col " << cell.col;
      EXPECT_EQ(cells[at + 1], cell.attr)
          << "row " << cell.row << " col " << cell.col;
    }
    // A file given up as unreadable must leave the grid untouched, even when good cells follow the
    // bad part, as behind the font that is 33 lines tall.
    if (c.unreadable) {
      EXPECT_EQ(std::count(cells.begin(), cells.end(), 0),
                static_cast<long>(cells.size()));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, Formats, testing::ValuesIn(kFormatCases),
                         [](const testing::TestParamInfo<FormatCase>& info) {
                           // GoogleTest takes letters, digits and underscores here and needs the
                           // names unique, so a new case name must have no spaces.
                           return std::string(info.param.name);
                         });

LoadedArt load_bytes(const std::string& bytes, ArtKind kind,
                     std::vector<uint8_t>& cells) {
  cells.assign(kStandardArtBytes, 0);
  AnsiState state;
  return load({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
               std::nullopt},
              kind, DecoderMode::kStandard, state,
              {cells.data(), cells.size()});
}

// What the binary formats carry besides cells: palettes as 6-bit colours
// for text colours 0-15, fonts as their glyphs' lines.
TEST(Formats, PalettesAndFontsComeAsTheFileHasThem) {
  std::vector<uint8_t> cells;
  for (bool compressed : {false, true}) {
    const LoadedArt art =
        load_bytes(xbin(2, 2, 8, compressed ? 0x07 : 0x03,
                        palette16() + font_bits(256, 8) +
                            (compressed ? kRuns2x2 : kCells2x2)),
                   ArtKind::kXbin, cells);
    ASSERT_TRUE(art.palette);
    EXPECT_EQ((*art.palette)[5], (std::array<uint8_t, 3>{5, 10, 58}));
    ASSERT_TRUE(art.font);
    EXPECT_EQ(art.font->count, 256);
    EXPECT_EQ(art.font->height, 8);
    const std::string bits = font_bits(256, 8);
    EXPECT_EQ(art.font->bits, std::vector<uint8_t>(bits.begin(), bits.end()));
  }
  // Flags 0x12 announce a font of 512 glyphs but no palette, so the font starts right behind the
  // header and takes 512 * 14 = 7168 bytes.
  const LoadedArt wide =
      load_bytes(xbin(2, 2, 14, 0x12, font_bits(512, 14) + kCells2x2),
                 ArtKind::kXbin, cells);
  ASSERT_TRUE(wide.font);
  EXPECT_EQ(wide.font->count, 512);
  EXPECT_EQ(wide.font->bits.size(), 512u * 14);
  EXPECT_EQ(wide.font->bits[300 * 14], 300 & 0xFF);
  EXPECT_FALSE(wide.palette);

  const LoadedArt adf_art = load_bytes(adf("x\x07"), ArtKind::kAdf, cells);
  ASSERT_TRUE(adf_art.palette);
  EXPECT_EQ((*adf_art.palette)[6], (std::array<uint8_t, 3>{10, 20, 30}));
  EXPECT_EQ((*adf_art.palette)[15], (std::array<uint8_t, 3>{63, 0, 0}));
  ASSERT_TRUE(adf_art.font);
  EXPECT_EQ(adf_art.font->bits[65 * 16], 65);

  const LoadedArt idf_art =
      load_bytes(idf(0, 79, "x\x07"), ArtKind::kIdf, cells);
  ASSERT_TRUE(idf_art.palette);
  EXPECT_EQ((*idf_art.palette)[15], (std::array<uint8_t, 3>{15, 30, 48}));
  ASSERT_TRUE(idf_art.font);
  // The last of glyph 66's 16 lines. ~66 is the int -67, and the cast brings it to the byte 189
  // that the font holds.
  EXPECT_EQ(idf_art.font->bits[66 * 16 + 15], static_cast<uint8_t>(~66));
}

// Every format is as tall as the standard decoding's art, kStandardMaxRows
// rows, in a buffer that grows with it; a taller piece is cut there and says
// so.
TEST(Formats, TallArtUpToTheStandardRows) {
  // Rows of 80 cells, 'a' on row r but 'z' on the last row.
  auto xbin_rows = [](int rows) {
    std::string runs;
    for (int r = 0; r < rows; ++r) {
      const char ch = r == rows - 1 ? 'z' : 'a';
      runs += std::string("\xff") + ch + "\x07" + "\xcf" + ch + "\x07";
    }
    return xbin(80, rows, 16, 0x04, runs);
  };
  auto adf_rows = [](int rows) {
    std::string cells;
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < 80; ++c) cells += r == rows - 1 ? "z\x07" : "a\x07";
    }
    return adf(cells);
  };
  struct Case {
    const char* name;
    ArtKind kind;
    std::string bytes;
    int32_t last_row;
    char bottom;         // on row kStandardMaxRows - 1
    const char* notice;  // a part of it; "" for none
  };
  const Case cases[] = {
      {"XbinOfTheMost", ArtKind::kXbin, xbin_rows(kStandardMaxRows),
       kStandardMaxRows, 'z', ""},
      {"XbinOfOneMore", ArtKind::kXbin, xbin_rows(kStandardMaxRows + 1),
       kStandardMaxRows, 'a', "XBIN art of 50001 rows: the first 50000 shown"},
      {"AdfOfTheMost", ArtKind::kAdf, adf_rows(kStandardMaxRows),
       kStandardMaxRows, 'z', ""},
      {"AdfOfOneMore", ArtKind::kAdf, adf_rows(kStandardMaxRows + 1),
       kStandardMaxRows, 'a', "ADF art of 50001 rows: the first 50000 shown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> grid;
    AnsiState state;
    const LoadedArt art =
        load({reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(),
              std::nullopt},
             c.kind, DecoderMode::kStandard, state, {nullptr, 0, &grid});
    EXPECT_EQ(art.last_row, c.last_row);
    EXPECT_EQ(art.width, 80);
    EXPECT_EQ(art.cells, grid.data());
    EXPECT_NE(art.notice.find(c.notice), std::string::npos) << art.notice;
    if (*c.notice == '\0') {
      EXPECT_EQ(art.notice, "");
    }
    // The rows and the one below them, which the viewer keeps hidden.
    ASSERT_EQ(grid.size(), (static_cast<size_t>(kStandardMaxRows) + 1) * 160);
    const size_t bottom = static_cast<size_t>(kStandardMaxRows - 1) * 160;
    EXPECT_EQ(grid[bottom], c.bottom);
    EXPECT_EQ(grid[bottom + 79 * 2], c.bottom);
    EXPECT_EQ(grid[bottom + 160], 0);
  }
  // Classic mode keeps its 2000 rows.
  {
    std::vector<uint8_t> grid;
    AnsiState state;
    const std::string tall = xbin_rows(kStandardArtRows + 1);
    const LoadedArt art =
        load({reinterpret_cast<const uint8_t*>(tall.data()), tall.size(),
              std::nullopt},
             ArtKind::kXbin, DecoderMode::kClassic, state, {nullptr, 0, &grid});
    EXPECT_EQ(art.last_row, kStandardArtRows);
    EXPECT_EQ(art.notice, "XBIN art of 2001 rows: the first 2000 shown");
  }
  // A short piece takes no more than it needs.
  std::vector<uint8_t> grid;
  AnsiState state;
  const std::string small = xbin_rows(3);
  const LoadedArt art =
      load({reinterpret_cast<const uint8_t*>(small.data()), small.size(),
            std::nullopt},
           ArtKind::kXbin, DecoderMode::kStandard, state, {nullptr, 0, &grid});
  EXPECT_EQ(art.last_row, 3);
  EXPECT_EQ(grid.size(), 4u * 160);
  EXPECT_EQ(grid[2 * 160], 'z');
}

// TundraDraw's colours, one a cell, beside the nearest text colours.
TEST(Formats, TundraKeepsItsTrueColours) {
  std::vector<uint8_t> cells;
  const LoadedArt art =
      load_bytes(tundra("A\x06"
                        "C" +
                        u32_big(0x123456) + u32_big(0xFEDCBA) + "\x01" +
                        u32_big(1) + u32_big(79) + "E"),
                 ArtKind::kTundra, cells);
  const auto& colours = art.true_colours;
  ASSERT_EQ(colours.width(), 80u);
  ASSERT_EQ(colours.cells(), 2u * 80);
  EXPECT_EQ(colours.fore(0), 0xAAAAAAu);
  EXPECT_EQ(colours.back(0), 0x000000u);
  EXPECT_EQ(colours.fore(1), 0x123456u);
  EXPECT_EQ(colours.back(1), 0xFEDCBAu);
  EXPECT_EQ(colours.fore(2), TrueColours::kTextColour);
  EXPECT_EQ(colours.fore(80 + 79), 0x123456u);
  EXPECT_EQ(cells[2 * (80 + 79)], 'E');
  EXPECT_EQ(cells[3], 0xf8);  // the nearest: dark grey on white
}

// The ending after the last dot decides, in upper or lower case. x.ans.zip ends in zip and ANS has
// no dot, so neither gives a kind, and the caller gets an empty optional.
TEST(Formats, KindForName) {
  const struct {
    const char* name;
    std::optional<ArtKind> kind;
  } cases[] = {
      {"A.ANS", ArtKind::kAnsi},
      {"a.bin", ArtKind::kBin},
      {"AK-TORCH.xb", ArtKind::kXbin},
      {"x.Adf", ArtKind::kAdf},
      {"x.IDF", ArtKind::kIdf},
      {"x.tnd", ArtKind::kTundra},
      {"x.PCB", ArtKind::kPcboard},
      {"x.avt", ArtKind::kAvatar},
      {"x.ICE", ArtKind::kIceAnsi},
      {"FILE_ID.DIZ", ArtKind::kPlainText},
      {"x.nfo", ArtKind::kPlainText},
      {"x.asc", ArtKind::kPlainText},
      {"x.TXT", ArtKind::kPlainText},
      {"x.xbin", std::nullopt},
      {"ANS", std::nullopt},
      {"x.ans.zip", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kind_for_name(c.name), c.kind) << c.name;
}

TEST(Formats, KindForContent) {
  // With its one cell this is 4291 bytes. Cutting it to 4289 leaves the complete header, palette
  // and font but no cell, and that no longer counts as ADF.
  const std::string adf_bytes = adf("x\x07");
  std::string not_adf = adf_bytes;
  // Byte 100 lies in the palette, which fills bytes 1 to 192, so the version byte still fits and
  // the palette value alone rules ADF out.
  not_adf[100] = 64;  // no 6-bit value
  const struct {
    const char* what;
    std::string bytes;
    // by_name is the kind the name suggests, kind the one expected after looking inside. A header
    // or a record can overrule the name, with exceptions: a BIN stays a BIN although its cells
    // look like an ADF header, and plain text stays plain text under an ANSI record. With neither,
    // as in the bare XBIN without its 0x1A, the name stands.
    ArtKind by_name, kind;
  } cases[] = {
      {"xbin header", xbin(2, 2, 16, 0, kCells2x2), ArtKind::kAnsi,
       ArtKind::kXbin},
      {"idf header", idf(0, 79, "a\x07"), ArtKind::kBin, ArtKind::kIdf},
      {"tundra header", tundra("x"), ArtKind::kPlainText, ArtKind::kTundra},
      {"adf header", adf_bytes, ArtKind::kAnsi, ArtKind::kAdf},
      {"adf header in raw cells", adf_bytes, ArtKind::kBin, ArtKind::kBin},
      {"palette beyond 6 bits", not_adf, ArtKind::kAnsi, ArtKind::kAnsi},
      {"short adf", adf_bytes.substr(0, 4289), ArtKind::kAnsi, ArtKind::kAnsi},
      {"binary text record", "ab" + record(5, 40, 0), ArtKind::kAnsi,
       ArtKind::kBin},
      {"xbin record", "ab" + record(6, 0, 0), ArtKind::kAnsi, ArtKind::kXbin},
      {"pcboard record", "ab" + record(1, 4, 80), ArtKind::kAnsi,
       ArtKind::kPcboard},
      {"avatar record", "ab" + record(1, 5, 80), ArtKind::kPlainText,
       ArtKind::kAvatar},
      {"ansi record on a bin", "ab" + record(1, 1, 80), ArtKind::kBin,
       ArtKind::kAnsi},
      {"ansi record on text", "ab" + record(1, 1, 80), ArtKind::kPlainText,
       ArtKind::kPlainText},
      {"ascii record on an xbin name", "ab" + record(1, 0, 80), ArtKind::kXbin,
       ArtKind::kPlainText},
      {"nothing to go by", "XBIN", ArtKind::kIdf, ArtKind::kIdf},
  };
  for (const auto& c : cases) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
    EXPECT_EQ(kind_for_content(bytes, c.bytes.size(),
                               read_sauce(bytes, c.bytes.size()), c.by_name),
              c.kind)
        << c.what;
  }
}

}  // namespace
}  // namespace art

namespace art {
namespace {

// What a record says of the font and its shape, for the formats that carry
// no font of their own.
TEST(Formats, RecordNamesTheFontAndItsShape) {
  struct Case {
    uint8_t data_type;
    // Bits 1 and 2 give the letter spacing: 0x02 is 8 pixels, 0x04 is 9, and both together name
    // none, so 0. Bits 3 and 4 give the aspect: 0x08 by itself means the legacy one, 0x18 does
    // not.
    uint8_t flags;
    // The field is 22 bytes: Amiga Topaz 1+ has 14 and is padded with 8 spaces, which must be gone
    // from the name read back; the shorter names end at a zero byte.
    std::string font;
    std::string_view name;
    int spacing;
    bool legacy;
  } const cases[] = {
      {1, 0x02 | 0x08, "IBM VGA", "IBM VGA", 8, true},
      {5, 0x04 | 0x10, std::string("Amiga Topaz 1+") + std::string(8, ' '),
       "Amiga Topaz 1+", 9, false},
      {1, 0x06 | 0x18, "IBM EGA43", "IBM EGA43", 0, false},
      {6, 0x0A, "IBM VGA", "", 0, false},  // an XBin record has no such
  };
  for (const Case& c : cases) {
    std::string r = record(c.data_type, 0, 80);
    r[105] = static_cast<char>(c.flags);
    r.replace(106, c.font.size(), c.font);
    const auto* bytes = reinterpret_cast<const uint8_t*>(r.data());
    const SauceInfo info = read_sauce(bytes, r.size());
    EXPECT_EQ(sauce_font_name(info), c.name) << c.font;
    EXPECT_EQ(sauce_letter_spacing(info), c.spacing) << c.font;
    EXPECT_EQ(sauce_legacy_aspect(info), c.legacy) << c.font;
  }
}

}  // namespace
}  // namespace art
