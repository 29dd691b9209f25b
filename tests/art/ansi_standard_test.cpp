// The standard ANSI decoding beside the classic one: each case is a byte
// string decoded in both modes, with the cells and rows each must give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "art/ansi_decoder.h"
#include "art/art.h"
#include "art/loaded_art.h"
#include "art/sauce.h"
#include "art_folder.h"

namespace art {
namespace {

using namespace std::string_literals;

// One decoding into a buffer of the mode's size, row stride 2 * width.
struct Decoded {
  std::vector<uint8_t> cells;
  int width = kArtColumns;
  int32_t rows = 0;  // tottal_y, or the standard decoding's last_row
  bool ice = false;
  AnsiState state;      // classic's colours and saved cursor
  TrueColours colours;  // the standard decoding's plane

  uint8_t ch(int row, int col) const {
    return cells[(static_cast<size_t>(row) * width + col) * 2];
  }
  uint8_t attr(int row, int col) const {
    return cells[(static_cast<size_t>(row) * width + col) * 2 + 1];
  }
  // Where the only cell holding `c` is; nothing when none or several do.
  std::optional<std::pair<int, int>> only(uint8_t c) const {
    std::optional<std::pair<int, int>> at;
    for (size_t i = 0; i < cells.size(); i += 2) {
      if (cells[i] != c) continue;
      if (at) return std::nullopt;
      const int cell = static_cast<int>(i / 2);
      at = std::make_pair(cell / width, cell % width);
    }
    return at;
  }
};

Decoded classic(std::string_view bytes) {
  Decoded d;
  d.cells.assign(kArtBytes, 0);
  int16_t last_row = 0;
  decode_classic(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                 d.cells.data(), &last_row, &d.state);
  d.rows = last_row;
  return d;
}

// A whole file, its SAUCE record included.
Decoded standard(std::string_view file, size_t art_bytes = kStandardArtBytes) {
  Decoded d;
  d.cells.assign(art_bytes, 0);
  const StandardArt r =
      decode_standard_file(reinterpret_cast<const uint8_t*>(file.data()),
                           file.size(), d.cells.data(), d.cells.size());
  d.width = r.width;
  d.rows = r.last_row;
  d.ice = r.ice;
  d.colours = r.true_colours;
  return d;
}

// A SAUCE record (with the 0x1A before it): character data of `width`
// columns, or BinaryText when `binary_text` (the width in the file type).
std::string sauce(int width, uint8_t flags, bool binary_text = false,
                  uint8_t comments = 0) {
  std::string r = "SAUCE00" + std::string(35, 'T') + std::string(20, 'A');
  r.resize(128, '\0');
  r[94] = binary_text ? 5 : 1;
  r[95] = binary_text ? static_cast<char>(width / 2) : 1;
  if (!binary_text) {
    r[96] = static_cast<char>(width & 0xFF);
    r[97] = static_cast<char>(width >> 8);
  }
  r[104] = static_cast<char>(comments);
  r[105] = static_cast<char>(flags);
  return r;
}

// ---------------------------------------------------------------------------
// Where a marker '@' lands, in each mode. Row -1: no single '@' anywhere.
struct Where {
  int row, col;
  int rows;  // tottal_y or last_row
};
struct MarkerCase {
  const char* name;
  std::string bytes;
  Where classic, standard;
};
void PrintTo(const MarkerCase& c, std::ostream* os) { *os << c.name; }

class BothModes : public testing::TestWithParam<MarkerCase> {};

void expect_marker(const Decoded& d, const Where& w, const char* mode) {
  const auto at = d.only('@');
  if (w.row < 0) {
    EXPECT_FALSE(at) << mode;
  } else {
    ASSERT_TRUE(at) << mode;
    EXPECT_EQ(*at, std::make_pair(w.row, w.col)) << mode;
  }
  EXPECT_EQ(d.rows, w.rows) << mode;
}

TEST_P(BothModes, MarkerLandsWhereEachModePutsTheCursor) {
  const MarkerCase& c = GetParam();
  expect_marker(classic(c.bytes), c.classic, "classic");
  expect_marker(standard(c.bytes), c.standard, "standard");
}

// The standard rows count the row below the last one written, so art whose
// last line has no line end still shows it.
// clang-format off
const MarkerCase kMarkerCases[] = {
  // H and f: missing parameters mean 1, further ones are ignored, the
  // column stops at the right edge.
  {"Home",                "abc\r\n\r\nxy\x1b[H@",        {0, 0, 2},  {0, 0, 3}},
  {"ZeroCountsAsOne",     "\x1b[0;0H@",                  {0, 0, 0},  {0, 0, 1}},
  {"RowAndColumn",        "\x1b[10;20H@",                {9, 19, 9}, {9, 19, 10}},
  {"RowOnlyIsColumnOne",  "\x1b[1;31H\x1b[5H@",          {4, 30, 4}, {4, 0, 5}},
  {"EmptyRowIsRowOne",    "\x1b[3;3H\x1b[;7H@",          {0, 6, 2},  {0, 6, 2}},
  {"ThirdParameter",      "\x1b[3;3H\x1b[1;2;3H@",       {2, 2, 2},  {0, 1, 2}},
  {"ColumnPastTheEdge",   "\x1b[1;200H@",                {1, 0, 1},  {0, 79, 1}},
  {"FIsH",                "\x1b[10;20f@",                {9, 19, 9}, {9, 19, 10}},
  {"Saturates",           "\x1b[1;99999H@",              {1, 0, 1},  {0, 79, 1}},
  {"ManyParameters",      "\x1b[1;2;3;4;5;6H\x1b[2B@",   {2, 0, 2},  {2, 1, 3}},
  // A B C D: missing or 0 moves one; the column stays on the grid, the row
  // at 0 and below.
  {"UpOne",               "\x1b[3;3H\x1b[A@",            {1, 2, 2},  {1, 2, 2}},
  {"UpZeroIsOne",         "\x1b[3;3H\x1b[0A@",           {2, 2, 2},  {1, 2, 2}},
  {"UpStopsAtTheTop",     "\x1b[5Aabc\x1b[7B@",          {2, 3, 2},  {7, 3, 8}},
  {"DownTwo",             "\x1b[2B@",                    {2, 0, 2},  {2, 0, 3}},
  {"ForwardStopsAtEdge",  "\x1b[1;79H\x1b[3C@",          {1, 0, 1},  {0, 79, 1}},
  {"ForwardFar",          "\x1b[999C@",                  {1, 0, 1},  {0, 79, 1}},
  {"BackStopsAtLeft",     "\x1b[3Dabcd@",                {0, 1, 0},  {0, 4, 1}},
  {"Back255",             "\x1b[1;51H\x1b[255D@",        {0, 0, 0},  {0, 0, 1}},
  {"Back254",             "\x1b[1;51H\x1b[254D\x1b[205C@", {0, 1, 0}, {0, 79, 1}},
  {"SaveRestore",         "\x1b[5;10H\x1b[s\x1b[H\x1b[u@", {4, 9, 4}, {4, 9, 5}},
  // Wrap: drawing the last column moves the cursor to the next row at once,
  // so a full row and a line end leave a blank row, and moves after a full
  // row start from the next one.
  {"ColumnSeventyNine",   std::string(79, 'a') + "@",    {0, 79, 1}, {0, 79, 1}},
  {"WrapAfterEighty",     std::string(80, 'a') + "@",    {1, 0, 1},  {1, 0, 2}},
  {"FullLineThenCrLf",    std::string(80, 'a') + "\r\n@", {2, 0, 2}, {2, 0, 3}},
  {"FullLineThenBack",    std::string(80, 'a') + "\x1b[2D@", {-1, 0, 1}, {1, 0, 2}},
  {"FullLineThenForward", std::string(80, 'a') + "\x1b[19C@", {1, 19, 1}, {1, 19, 2}},
  {"FullLineCrLfUp",      std::string(80, 'a') + "\r\n\x1b[A@", {1, 0, 2}, {1, 0, 2}},
  {"CarriageReturn",      "abc\r@",                      {0, 0, 0},  {0, 0, 1}},
  {"LineFeedAlone",       "abc\n@",                      {1, 0, 1},  {1, 0, 2}},
  // TAB: to the next multiple of 8, drawing nothing, at most the last
  // column.
  {"Tab",                 "a\tb@",                       {0, 3, 0},  {0, 9, 1}},
  {"TabOnAStop",          "\x1b[1;9H\t@",                {0, 9, 0},  {0, 16, 1}},
  {"TabNearTheEdge",      "\x1b[1;78H\t@",               {0, 78, 0}, {0, 79, 1}},
  // Sequence syntax: any final byte ends a sequence, unknown ones and
  // private or intermediate ones do nothing; a stray ESC is passed over.
  {"StrayEscape",         "\x1b" "ab@",                  {0, 3, 0},  {0, 2, 1}},
  {"StrayEscapeSequence", "\x1b\x1b[3C@",                {0, 4, 0},  {0, 3, 1}},
  {"PrivateMode",         "ab\x1b[?7lHi\x1b[H@",         {0, 0, 6},  {0, 0, 1}},
  {"IceOffSwallowsText",  "\x1b[?33lab@",                {-1, 0, 0}, {0, 2, 1}},
  {"UnknownFinal",        "ab\x1b[5lcd@",                {-1, 0, 0}, {0, 4, 1}},
  {"IntermediateByte",    "\x1b[5 q\x1b[2C@",            {0, 52, 0}, {0, 2, 1}},
  // The standard decoding ends at a 0x1A wherever it stands.
  {"ControlsInside",      "\x1b[2\r\n\x1a\x1b;3H@",      {1, 2, 1},  {-1, 0, 0}},
  // A whole-screen erase starts the art again.
  {"EraseHomesTheCursor", "ab\r\ncd\x1b[2J@",            {1, 2, 1},  {0, 0, 1}},
  // Sequences of other systems: SkyPix's end at '!', a parameter after an
  // intermediate byte breaks one off, an overlong one is a stray ESC.
  {"SkyPixCommand",       "\x1b[2;0;0;640;200;16!ab@",  {-1, 0, 0}, {0, 2, 1}},
  {"ParameterAfterSpace", "\x1b[1 2Cab@",                {0, 14, 0}, {0, 4, 1}},
  {"OverlongSequence",    "\x1b[" + std::string(300, '1') + "m@", {0, 0, 0}, {3, 62, 4}},
  {"DecSoftReset",        "\x1b[!pab@",                  {-1, 0, 0}, {0, 2, 1}},
  // E and F: to column 1 of a row below or above, F stopping at the top.
  {"NextLine",            "\x1b[3;5H\x1b[2E@",            {-1, 0, 2}, {4, 0, 5}},
  {"NextLineZeroIsOne",   "\x1b[3;5H\x1b[0E@",            {-1, 0, 2}, {3, 0, 4}},
  {"PreviousLine",        "\x1b[5;5H\x1b[2F@",            {-1, 0, 4}, {2, 0, 4}},
  {"PreviousLineAtTop",   "\x1b[2;5H\x1b[9F@",            {-1, 0, 1}, {0, 0, 1}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cursor, BothModes, testing::ValuesIn(kMarkerCases),
                         [](const testing::TestParamInfo<MarkerCase>& info) {
                           return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------
// SGR: the attribute of the 'X' after the sequences, from the colours a
// program start gives.
struct ColourCase {
  const char* name;
  std::string sequences;
  uint8_t classic, standard;
};
void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }

class Colours : public testing::TestWithParam<ColourCase> {};

TEST_P(Colours, GiveTheAttributeInEachMode) {
  const ColourCase& c = GetParam();
  const Decoded a = classic(c.sequences + "X");
  const Decoded b = standard(c.sequences + "X");
  ASSERT_EQ(a.ch(0, 0), 'X');
  ASSERT_EQ(b.ch(0, 0), 'X');
  EXPECT_EQ(a.attr(0, 0), c.classic) << "classic";
  EXPECT_EQ(b.attr(0, 0), c.standard) << "standard";
}

// clang-format off
const ColourCase kColourCases[] = {
  {"BoldThenRed",        "\x1b[1;31m",            0x0C, 0x0C},
  {"RedThenBold",        "\x1b[31;1m",            0x0C, 0x0C},
  {"BlueBackYellow",     "\x1b[44;33m",           0x16, 0x16},
  {"ResetBoldYellowBlue","\x1b[0;1;33;44m",       0x1E, 0x1E},
  {"EmptyIsReset",       "\x1b[1;44m\x1b[m",      0x07, 0x07},
  {"EmptySecondIsReset", "\x1b[1;m",              0x07, 0x07},
  {"FiveParameters",     "\x1b[0;1;33;44;5m",     0x07, 0x9E},
  {"Blink",              "\x1b[5m",               0x07, 0x87},
  {"BlinkOff",           "\x1b[5m\x1b[25m",       0x07, 0x07},
  {"NormalIntensity",    "\x1b[1m\x1b[22m",       0x0F, 0x07},
  {"FaintIsNormal",      "\x1b[1m\x1b[2m",        0x0F, 0x07},
  {"DefaultForeground",  "\x1b[31;42m\x1b[39m",   0x24, 0x27},
  {"DefaultBackground",  "\x1b[31;42m\x1b[49m",   0x24, 0x04},
  {"BrightColours",      "\x1b[91;101m",          0x07, 0xCC},
  {"BrightWhiteOnBlue",  "\x1b[97;104m",          0x07, 0x9F},
  {"Concealed",          "\x1b[8m",               0x00, 0x07},
  // Reverse video swaps the colours as a cell is drawn, so later colours
  // and brightness go to the side they name.
  {"Reverse",            "\x1b[7m",               0x70, 0x70},
  {"ReverseThenBold",    "\x1b[7;1m",             0x78, 0xF0},
  {"ReverseColours",     "\x1b[7;31;44m",         0x14, 0x41},
  {"ReverseOff",         "\x1b[7m\x1b[27m",       0x70, 0x07},
  // 256 colours and 24 bits: the nearest text colour; their values are
  // never read as renditions.
  {"Indexed196",         "\x1b[38;5;196m",        0x07, 0x04},
  {"IndexedOneIsRed",    "\x1b[38;5;1m",          0x0F, 0x04},
  {"IndexedBackground",  "\x1b[48;5;12m",         0x07, 0x97},
  {"IndexedGrey",        "\x1b[38;5;240m",        0x07, 0x08},
  {"DirectYellow",       "\x1b[38;2;255;255;0m",  0x07, 0x0E},
  {"DirectThenBold",     "\x1b[48;2;0;0;170;1m",  0x07, 0x1F},
  {"DirectCutShort",     "\x1b[38;2;1;2m",        0x0F, 0x07},
  {"UnknownKind",        "\x1b[38;7;1m",          0x78, 0x07},
  {"FourDigits",         "\x1b[0441m",            0x17, 0x07},
  {"ControlsInside",     "\x1b[1;\r\n31m",        0x0C, 0x0C},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Sgr, Colours, testing::ValuesIn(kColourCases),
                         [](const testing::TestParamInfo<ColourCase>& info) {
                           return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------
// Colours beyond the 16 (PabloDraw's ESC[0;R;G;Bt for the background and
// ESC[1;R;G;Bt for the foreground, 38/48 with ;2 and ;5): the plane keeps
// them for each cell, the attribute the nearest text colours.
TEST(StandardDecoder, TrueColourPlane) {
  constexpr uint32_t kText = TrueColours::kTextColour;
  constexpr uint32_t kNoPlane = 0;  // both: the plane is empty
  struct Case {
    const char* name;
    std::string sequences;  // before an 'X' at row 0, column 0
    uint8_t attr;
    uint32_t fore, back;
  };
  const Case cases[] = {
      {"PabloForeground", "\x1b[1;250;0;0t", 0x04, 0xFA0000, kText},
      {"PabloBackground", "\x1b[0;0;0;200t", 0x17, kText, 0x0000C8},
      {"PabloTooFew", "\x1b[1;2;3t", 0x07, kNoPlane, kNoPlane},
      {"PabloOtherKind", "\x1b[2;1;2;3t", 0x07, kNoPlane, kNoPlane},
      // Four parameters are taken, a fifth makes it no colour at all.
      {"PabloExtraParameter", "\x1b[1;250;0;0;9t", 0x07, kNoPlane, kNoPlane},
      {"DirectForeground", "\x1b[38;2;10;20;30m", 0x00, 0x0A141E, kText},
      {"IndexedCube", "\x1b[48;5;196m", 0x47, kText, 0xFF0000},
      {"IndexedGrey", "\x1b[38;5;232m", 0x00, 0x080808, kText},
      // The last entry of the table, beside the first past it (no colour).
      {"IndexedLastGrey", "\x1b[38;5;255m", 0x0F, 0xEEEEEE, kText},
      {"IndexedPastTheTable", "\x1b[38;5;256m", 0x07, kNoPlane, kNoPlane},
      {"IndexedTextColour", "\x1b[38;5;9m", 0x0C, kNoPlane, kNoPlane},
      {"TextColourAfter", "\x1b[38;2;1;2;3m\x1b[31m", 0x04, kText, kText},
      {"ResetAfter", "\x1b[1;250;0;0t\x1b[0m", 0x07, kText, kText},
      {"Reverse", "\x1b[1;250;0;0t\x1b[7m", 0x40, kText, 0xFA0000},
      // A PabloDraw colour refines the 16-colour choice before it: the next
      // SGR that chooses that colour from the palette ends it, brightness
      // included; the other side's keeps it, and so does a 38;2 colour.
      {"PabloThenBold", "\x1b[1;168;168;168t\x1b[1m", 0x0F, kText, kText},
      {"PabloThenRed", "\x1b[1;168;168;168t\x1b[31m", 0x04, kText, kText},
      {"PabloThenBright", "\x1b[1;168;0;0t\x1b[92m", 0x0A, kText, kText},
      {"PabloThenDefault", "\x1b[1;250;0;0t\x1b[39m", 0x07, kText, kText},
      {"PabloThenNormal", "\x1b[1;250;0;0t\x1b[22m", 0x04, kText, kText},
      {"PabloThenBackground", "\x1b[1;250;0;0t\x1b[44m", 0x14, 0xFA0000, kText},
      {"PabloBackThenBlink", "\x1b[0;0;0;200t\x1b[5m", 0x97, kText, kText},
      {"PabloBackThenGreen", "\x1b[0;0;0;200t\x1b[42m", 0x27, kText, kText},
      {"PabloBackThenBright", "\x1b[0;0;0;200t\x1b[103m", 0xE7, kText, kText},
      {"PabloBackThenDefault", "\x1b[0;0;0;200t\x1b[49m", 0x07, kText, kText},
      {"PabloBackThenBold", "\x1b[0;0;0;200t\x1b[1m", 0x1F, kText, 0x0000C8},
      {"DirectThenBold", "\x1b[38;2;10;20;30m\x1b[1m", 0x08, 0x0A141E, kText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded d = standard(c.sequences + "Xy");
    ASSERT_EQ(d.ch(0, 0), 'X');
    EXPECT_EQ(d.attr(0, 0), c.attr);
    if (c.fore == kNoPlane) {
      EXPECT_TRUE(d.colours.empty());
      continue;
    }
    // The row in use and the one below, as the viewer is handed them.
    ASSERT_EQ(d.colours.width(), 80u);
    ASSERT_EQ(d.colours.cells(), 160u);
    EXPECT_EQ(d.colours.fore(0), c.fore);
    EXPECT_EQ(d.colours.back(0), c.back);
    EXPECT_EQ(d.colours.fore(1), c.fore);  // the 'y' too
    EXPECT_EQ(d.colours.fore(2), kText);   // never drawn
  }
  // As PabloDraw draws it: grey from ESC[...t, then bright white.
  const Decoded pablo =
      standard("\x1b[0m\x1b[1;168;168;168tAB\x1b[1mCD\x1b[0m");
  EXPECT_EQ(pablo.attr(0, 1), 0x07);
  EXPECT_EQ(pablo.colours.fore(1), 0xA8A8A8u);
  EXPECT_EQ(pablo.attr(0, 2), 0x0F);
  EXPECT_EQ(pablo.colours.fore(2), kText);
  EXPECT_EQ(pablo.colours.fore(3), kText);
  // Erased cells take the background; cells drawn over take theirs.
  const Decoded erased =
      standard("\x1b[0;0;0;200t\x1b[2J\x1b[5;1H\x1b[K\x1b[0mX");
  ASSERT_EQ(erased.colours.cells(), 25u * 80);
  EXPECT_EQ(erased.colours.back(24 * 80 + 79), 0x0000C8u);
  EXPECT_EQ(erased.colours.back(4 * 80), kText);
  EXPECT_EQ(erased.colours.back(4 * 80 + 1), 0x0000C8u);
}

// ---------------------------------------------------------------------------
// Erasing: blanks in the current colours, only in standard mode.
TEST(StandardDecoder, EraseInLineAndDisplay) {
  struct Case {
    const char* name;
    std::string bytes;  // after two rows of "abcdef", blue background set
    // The cells of rows 0-2, columns 0-5 afterwards: character or '.' for a
    // blank in attribute 0x17; columns 6 on follow column 5.
    const char* rows[3];
    int untouched_from = 3;  // the first row no erase reached
  };
  const std::string two_rows = "\x1b[1;31mabcdef\r\nabcdef\r\n\x1b[0;44m";
  const Case cases[] = {
      {"LineToTheEnd", "\x1b[1;3H\x1b[K", {"ab....", "abcdef", "      "}},
      {"LineFromTheStart", "\x1b[1;3H\x1b[1K", {"...def", "abcdef", "      "}},
      {"WholeLine", "\x1b[2;3H\x1b[2K", {"abcdef", "......", "      "}},
      {"DisplayToTheEnd", "\x1b[1;3H\x1b[J", {"ab....", "......", "......"}},
      {"DisplayFromStart", "\x1b[2;3H\x1b[1J", {"......", "...def", "      "}},
      // The whole screen, 25 rows, however few are in use.
      {"WholeDisplay", "\x1b[2;3H\x1b[2J", {"......", "......", "......"}, 25},
      {"DisplayAfterPreviousLine",
       "\x1b[3;3H\x1b[F\x1b[J",
       {"abcdef", "......", "......"}},
      {"UnknownKind",
       "\x1b[2;3H\x1b[3J\x1b[5K",
       {"abcdef", "abcdef", "      "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded d = standard(two_rows + c.bytes);
    for (int row = 0; row < 3; ++row) {
      for (int col = 0; col < 80; ++col) {
        const char want = c.rows[row][std::min(col, 5)];
        if (want == '.') {
          ASSERT_EQ(d.ch(row, col), ' ') << row << "," << col;
          ASSERT_EQ(d.attr(row, col), 0x17) << row << "," << col;
        } else if (want == ' ') {
          ASSERT_EQ(d.ch(row, col), 0) << row << "," << col;
        } else if (col < 6) {
          ASSERT_EQ(d.ch(row, col), want) << row << "," << col;
          ASSERT_EQ(d.attr(row, col), 0x0C) << row << "," << col;
        }
      }
    }
    // Rows below those in use are never touched.
    if (c.untouched_from > 3) {
      EXPECT_EQ(d.attr(c.untouched_from - 1, 79), 0x17);
    }
    EXPECT_EQ(d.ch(c.untouched_from, 0), 0);
    EXPECT_EQ(d.attr(c.untouched_from, 0), 0);
    // Classic mode reads the same sequences and erases nothing.
    const Decoded a = classic(two_rows + c.bytes);
    EXPECT_EQ(a.ch(0, 2), 'c');
    EXPECT_EQ(a.ch(1, 0), 'a');
    EXPECT_EQ(a.ch(2, 0), 0);
  }
}

TEST(StandardDecoder, ErasedRowsTakeLaterWritesOverTheBlanks) {
  // Many whole-screen erases of a tall screen, then a character: the row it
  // lands on is blank in the last erase's colours around it. Erases that
  // change colours each time: the decoder keeps 65,536 colours of erases
  // at most before it applies them (the last count kept, the first past
  // it), and one erase from the bottom up in other colours after them,
  // which only the rows above the cursor take.
  for (const int erases : {1000, 65536, 65537}) {
    SCOPED_TRACE(erases);
    std::string bytes = "\x1b[1500;1Hz";
    for (int i = 0; i < erases; ++i) {
      bytes += (erases - 1 - i) % 2 == 0 ? "\x1b[42m" : "\x1b[41m";
      bytes += "\x1b[H\x1b[J";
    }
    bytes += "\x1b[3;5H\x1b[0mq\x1b[1400;1H\x1b[44m\x1b[1J";
    const Decoded d = standard(bytes);
    EXPECT_EQ(d.ch(2, 4), ' ');  // erased again by ESC[1J
    EXPECT_EQ(d.attr(2, 4), 0x17);
    EXPECT_EQ(d.attr(1398, 79), 0x17);
    EXPECT_EQ(d.ch(1399, 0), ' ');  // the cursor's row, up to the cursor
    EXPECT_EQ(d.attr(1399, 0), 0x17);
    EXPECT_EQ(d.attr(1399, 1), 0x27);
    EXPECT_EQ(d.ch(1499, 0), ' ');  // the 'z' row, erased
    EXPECT_EQ(d.attr(1499, 79), 0x27);
    EXPECT_EQ(d.ch(1500, 0), 0);
    EXPECT_EQ(d.rows, 1500);
  }
}

// ---------------------------------------------------------------------------
// iCE colours: the SAUCE flag or ESC[?33h; ESC[?33l turns the latter off.
TEST(StandardDecoder, IceColours) {
  struct Case {
    const char* name;
    std::string file;
    bool ice;
  };
  const Case cases[] = {
      {"None", "\x1b[5;41mX", false},
      {"FileSaysOn", "\x1b[?33h\x1b[5;41mX", true},
      {"FileSaysOnThenOff", "\x1b[?33h\x1b[?33lX", false},
      {"OtherPrivateMode", "\x1b[?34hX", false},
      {"TwoParameters", "\x1b[?33;1hX", false},
      {"NotPrivate", "\x1b[33hX", false},
      {"SauceFlag", "X\x1a" + sauce(80, 1), true},
      {"SauceOtherFlags", "X\x1a" + sauce(80, 6), false},
      {"SauceAndFileOff", "\x1b[?33lX\x1a" + sauce(80, 1), true},
  };
  for (const Case& c : cases) {
    const Decoded d = standard(c.file);
    EXPECT_EQ(d.ice, c.ice) << c.name;
    EXPECT_EQ(d.ch(0, 0), 'X') << c.name;
  }
}

// ---------------------------------------------------------------------------
// The file's end: the SAUCE record, its comment block and the 0x1A before
// them are never drawn.
TEST(StandardDecoder, SauceRecordIsNeverDrawn) {
  const std::string comment = "COMNT" + std::string(64, 'c');
  struct Case {
    const char* name;
    std::string file;
  };
  const Case cases[] = {
      {"AfterEndOfFile", "ab\x1a" + sauce(80, 0)},
      {"WithoutEndOfFile", "ab" + sauce(80, 0)},
      {"WithComments", "ab\x1a" + comment + sauce(80, 0, false, 1)},
      {"CommentsWithoutEndOfFile", "ab" + comment + sauce(80, 0, false, 1)},
  };
  for (const Case& c : cases) {
    const Decoded d = standard(c.file);
    EXPECT_EQ(d.ch(0, 0), 'a') << c.name;
    EXPECT_EQ(d.ch(0, 1), 'b') << c.name;
    EXPECT_EQ(d.ch(0, 2), 0) << c.name;
    EXPECT_EQ(d.ch(1, 0), 0) << c.name;
    EXPECT_EQ(d.rows, 1) << c.name;
  }
  // Classic mode draws a record that no 0x1A precedes.
  EXPECT_EQ(classic("ab" + sauce(80, 0)).ch(0, 2), 'S');
  // A comment count that leads nowhere leaves the bytes before the record.
  const Decoded d = standard("ab" + sauce(80, 0, false, 3));
  EXPECT_EQ(d.ch(0, 1), 'b');
}

TEST(Sauce, StandardFieldsAndTheArtBeforeThem) {
  const std::string art = "art bytes";
  const std::string comment = "COMNT" + std::string(128, 'c');
  struct Case {
    const char* name;
    std::string file;
    bool present;
    size_t data_length;
    int ansi_width, bin_width;
    bool ice;
  };
  const Case cases[] = {
      {"None", art, false, art.size(), 80, 80, false},
      {"Short", "SAUCE", false, 5, 80, 80, false},
      {"Ansi160", art + "\x1a" + sauce(160, 1), true, art.size(), 160, 80,
       true},
      {"Ansi300Capped", art + sauce(300, 0), true, art.size(), 255, 80, false},
      {"Ansi40", art + sauce(40, 0), true, art.size(), 80, 80, false},
      {"BinaryText160", art + "\x1a" + sauce(160, 1, true), true, art.size(),
       80, 160, true},
      {"TwoComments", art + "\x1a" + comment + sauce(80, 0, false, 2), true,
       art.size(), 80, 80, false},
      {"SauWithoutCe", art + "SAUCX" + sauce(80, 0).substr(5), false,
       art.size() + 128, 80, 80, false},
  };
  for (const Case& c : cases) {
    const SauceInfo s = read_sauce(
        reinterpret_cast<const uint8_t*>(c.file.data()), c.file.size());
    EXPECT_EQ(s.present, c.present) << c.name;
    EXPECT_EQ(s.data_length, c.data_length) << c.name;
    EXPECT_EQ(sauce_ansi_width(s), c.ansi_width) << c.name;
    EXPECT_EQ(sauce_bin_width(s), c.bin_width) << c.name;
    EXPECT_EQ(sauce_ice(s), c.ice) << c.name;
  }
}

// ---------------------------------------------------------------------------
// Width: a character record's width above 80 makes the grid that wide.
TEST(StandardDecoder, WideArtTakesTheSauceWidth) {
  const std::string line(100, 'w');
  const Decoded d =
      standard(line + "\r\n\x1b[999C@\x1b[1;200H#\x1a" + sauce(160, 0));
  ASSERT_EQ(d.width, 160);
  for (int col = 0; col < 100; ++col) ASSERT_EQ(d.ch(0, col), 'w');
  EXPECT_EQ(d.ch(0, 100), 0);
  EXPECT_EQ(d.ch(1, 159), '@');
  EXPECT_EQ(d.ch(0, 159), '#');
  EXPECT_EQ(d.rows, 2);
  // A full row of 160 wraps to the next.
  const Decoded w = standard(std::string(160, 'a') + "b\x1a" + sauce(160, 0));
  EXPECT_EQ(w.ch(1, 0), 'b');
  EXPECT_EQ(standard(std::string(255, 'a') + "\x1a" + sauce(255, 0)).width,
            255);
}

// ---------------------------------------------------------------------------
// Size: the whole file, beyond 65535 bytes and 400 rows, up to
// kStandardMaxRows rows in a grid that grows with the art.
TEST(StandardDecoder, TallArtWhole) {
  auto lines = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += std::to_string(i % 10) + "\r\n";
    return s;
  };
  const Decoded tall = standard(lines(1000));
  EXPECT_EQ(tall.rows, 1000);
  EXPECT_EQ(tall.ch(999, 0), '9');
  EXPECT_EQ(classic(lines(1000)).rows, 399);

  struct Grown {
    std::vector<uint8_t> grid;
    StandardArt art;
    uint8_t ch(int row, int col) const {
      return grid[(static_cast<size_t>(row) * art.width + col) * 2];
    }
    size_t rows() const { return grid.size() / (2 * art.width); }
  };
  auto grow = [](const std::string& bytes) {
    Grown g;
    g.art = decode_standard(reinterpret_cast<const uint8_t*>(bytes.data()),
                            bytes.size(), 80, g.grid);
    return g;
  };
  const Grown long_file = grow(lines(5000));
  EXPECT_EQ(long_file.art.last_row, 5000);
  EXPECT_FALSE(long_file.art.cut);
  EXPECT_EQ(long_file.rows(), 5001u);
  EXPECT_EQ(long_file.ch(4999, 0), '9');
  // The grid holds what the art reaches, however large it was before.
  const Grown small = grow("ab");
  EXPECT_EQ(small.rows(), 2u);
  EXPECT_EQ(small.ch(0, 1), 'b');

  // At the last row the art is cut, wherever it would go on.
  constexpr int kLast = kStandardMaxRows - 1;
  const std::string bottom = lines(kLast);
  struct Case {
    const char* name;
    std::string bytes;
    uint8_t last_row_start;  // the character at the start of the last row
  };
  const Case cases[] = {
      {"ManyLines", lines(kStandardMaxRows + 100), '9'},
      {"FullLastRow", bottom + std::string(80, 'a') + "x", 'a'},
      {"MoveBelow", bottom + "c\x1b[Bx", 'c'},
  };
  for (const Case& c : cases) {
    const Grown g = grow(c.bytes);
    EXPECT_EQ(g.art.last_row, kLast) << c.name;
    EXPECT_TRUE(g.art.cut) << c.name;
    EXPECT_EQ(g.rows(), static_cast<size_t>(kStandardMaxRows)) << c.name;
    EXPECT_EQ(g.ch(kLast, 0), c.last_row_start) << c.name;
    EXPECT_EQ(std::count(g.grid.begin(), g.grid.end(), 'x'), 0) << c.name;
  }

  // Far past the first 65535 bytes.
  const Decoded late = standard(std::string(70000, '\r') + "A");
  EXPECT_EQ(late.ch(0, 0), 'A');
}

TEST(StandardDecoder, NeverWritesPastASmallBuffer) {
  // Ten rows of 80 cells, and a guard band behind them.
  std::vector<uint8_t> cells(10 * 160 + 64, 0xEE);
  std::string bytes = "\x1b[10;80Hq\x1b[44m\x1b[2J\x1b[10;1H\x1b[J\x1b[2K";
  for (int i = 0; i < 30; ++i) bytes += std::string(90, 'x') + "\r\n";
  const StandardArt r =
      decode_standard(reinterpret_cast<const uint8_t*>(bytes.data()),
                      bytes.size(), 80, cells.data(), 10 * 160);
  EXPECT_EQ(r.last_row, 9);
  for (size_t i = 10 * 160; i < cells.size(); ++i) ASSERT_EQ(cells[i], 0xEE);
}

TEST(StandardDecoder, EachFileStartsAfresh) {
  // The colours and saved cursor are the file's own: classic mode carries
  // them over, standard mode does not.
  const Decoded d = standard("\x1b[5;10H\x1b[s\x1b[1;31m");
  (void)d;
  const Decoded e = standard("\x1b[uab");
  EXPECT_EQ(e.ch(0, 0), 'a');
  EXPECT_EQ(e.attr(0, 0), 0x07);
}

TEST(StandardDecoder, EndOfFileMarkAndUnfinishedSequence) {
  const Decoded eof = standard(
      "ab\x1a"
      "cd");
  EXPECT_EQ(eof.ch(0, 2), 0);
  EXPECT_EQ(eof.rows, 1);
  for (const char* cut : {"ab\x1b[", "ab\x1b[1;31", "ab\x1b", "ab\x1b[?33"}) {
    const Decoded d = standard(cut);
    EXPECT_EQ(d.ch(0, 1), 'b') << cut;
    EXPECT_EQ(d.ch(0, 2), 0) << cut;
    EXPECT_FALSE(d.ice) << cut;
  }
  EXPECT_EQ(standard("").rows, 0);
}

// A 0x1A ends the art wherever it stands; a NUL or a 0x1A inside a control
// sequence or command string ends it there, with no effect, and is then read
// as it stands (a NUL is a character).
TEST(StandardDecoder, EndOfFileMarkInsideSequences) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::pair<int, int>> cells;  // (column, character) of row 0
    int rows;
  };
  const Case cases[] = {
      {"AfterAnIntermediate",
       "ab\x1b[0 \0\0\x1a\r\nDownloaded"s,
       {{1, 'b'}, {2, 0}, {3, 0}, {4, 0}},
       1},
      {"InParameters",
       "ab\x1b[1;3\x1a"
       "1mcd",
       {{1, 'b'}, {2, 0}},
       1},
      {"InCommandString",
       "ab\x1b]8;;x\x1a"
       "cd",
       {{1, 'b'}, {2, 0}},
       1},
      {"AfterAStrayEscape",
       "ab\x1b\x1a"
       "cd",
       {{1, 'b'}, {2, 0}},
       1},
      {"NulInParameters",
       "\x1b[1;3\0"
       "1mX"s,
       {{0, 0}, {1, '1'}, {3, 'X'}},
       1},
      {"NulInCommandString", "\x1b]0;t\0X"s, {{0, 0}, {1, 'X'}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded d = standard(c.bytes);
    for (const auto& [col, ch] : c.cells) {
      EXPECT_EQ(d.ch(0, col), ch) << "column " << col;
      if (ch != 0 || col < 2) {
        EXPECT_EQ(d.attr(0, col), 0x07) << col;
      }
    }
    EXPECT_EQ(d.rows, c.rows);
    EXPECT_EQ(d.ch(1, 0), 0);
    EXPECT_FALSE(d.only('c') || d.only('D'));
  }
}

// ESC ] starts an operating system command string (a window title, an OSC 8
// link), skipped whole up to its BEL or ESC \ when it ends within 1024
// bytes; one that runs on further is a stray ESC and drawn as text.
TEST(StandardDecoder, CommandStringsAreSkipped) {
  const std::string cap(1024, 'a');
  struct Case {
    const char* name;
    std::string bytes;
    std::pair<int, int> x;  // where the one 'X' lands
    uint8_t first;          // the character at row 0, column 0
  };
  const Case cases[] = {
      {"Link", "\x1b]8;;http://a.b/\x1b\\X\x1b]8;;\x1b\\Y", {0, 0}, 'X'},
      {"TitleToBell", "\x1b]0;title\x07X", {0, 0}, 'X'},
      {"ExactlyTheCap", "\x1b]" + cap + "\x07X", {0, 0}, 'X'},
      {"ExactlyTheCapToST", "\x1b]" + cap + "\x1b\\X", {0, 0}, 'X'},
      // ']', 1025 'a' and the BEL drawn: 1027 cells before the 'X'.
      {"OnePastTheCap", "\x1b]" + cap + "a\x07X", {12, 67}, ']'},
      {"EndsAtAnotherEscape", "\x1b]0;ti\x1b[1CX", {0, 1}, 0},
      {"CutByTheDataEnd", "\x1b]0;title", {-1, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded d = standard(c.bytes);
    EXPECT_EQ(d.ch(0, 0), c.first);
    const auto at = d.only('X');
    if (c.x.first < 0) {
      EXPECT_FALSE(at);
    } else {
      ASSERT_TRUE(at);
      EXPECT_EQ(*at, c.x);
    }
    EXPECT_FALSE(d.only('t') || d.only('h') || d.only(':'));
  }
  // A link's text is drawn where it stands; nothing of the link.
  const Decoded link = standard("\x1b]8;;http://a.b/\x1b\\XY\x1b]8;;\x07Z");
  EXPECT_EQ(link.ch(0, 1), 'Y');
  EXPECT_EQ(link.ch(0, 2), 'Z');
  EXPECT_EQ(link.ch(0, 3), 0);
}

// ESC[2J clears everything drawn so far, in the current background, and
// homes the cursor; the art starts again, so rows below what is drawn after
// it are no part of the picture.
TEST(StandardDecoder, WholeScreenEraseClearsEveryRow) {
  std::string forty;
  for (int i = 0; i < 40; ++i) forty += "row" + std::to_string(i) + "\r\n";
  struct Case {
    const char* name;
    std::string after;      // after 40 rows of text
    int rows;               // last_row
    int grid_rows;          // rows of a growable grid
    uint8_t blank;          // the attribute of the blanked rows
    std::pair<int, int> x;  // where the one 'X' is
  };
  const Case cases[] = {
      {"ThenNew", "\x1b[2JNEX", 1, 25, 0x07, {0, 2}},
      {"InBlue", "\x1b[44m\x1b[2J\x1b[0mNEX", 1, 25, 0x17, {0, 2}},
      {"ThenBelowTheScreen",
       "\x1b[44m\x1b[2J\x1b[31;5HX",
       31,
       32,
       0x17,
       {30, 4}},
      {"ThenBelowTheOldArt", "\x1b[2J\x1b[45;1HX", 45, 46, 0x07, {44, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = forty + c.after;
    const Decoded d = standard(bytes);
    EXPECT_EQ(d.rows, c.rows);
    ASSERT_EQ(d.only('X'), c.x);
    for (int row : {1, 24, 25, 39}) {
      if (row == c.x.first) continue;
      EXPECT_EQ(d.ch(row, 0), ' ') << row;
      EXPECT_EQ(d.attr(row, 0), c.blank) << row;
      EXPECT_EQ(d.ch(row, 79), ' ') << row;
    }
    EXPECT_FALSE(d.only('w'));    // no "row" is left
    EXPECT_EQ(d.ch(40, 0), ' ');  // where the cursor stood: in use
    EXPECT_EQ(d.ch(41, 0), 0);

    std::vector<uint8_t> grid;
    const StandardArt g = decode_standard(
        reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 80, grid);
    EXPECT_EQ(g.last_row, c.rows);
    EXPECT_EQ(grid.size(), static_cast<size_t>(c.grid_rows) * 160);
    EXPECT_EQ(grid[(24 * 80) * 2 + 1], c.blank);
  }
  // Colours beyond the 16 are cleared with the rows.
  const Decoded plane =
      standard(forty + "\x1b[0;0;0;200t\x1b[30;1HX\x1b[0m\x1b[2JY");
  EXPECT_EQ(plane.rows, 1);
  ASSERT_GT(plane.colours.rows(), 29u);
  EXPECT_EQ(plane.colours.back(29 * 80), TrueColours::kTextColour);
}

// The plane spans the piece but holds entries only for the rows given a
// colour: a tall piece with two coloured cells keeps two rows of them, and
// a row drawn in the text colours only keeps none.
TEST(StandardRows, ThePlaneHoldsOnlyTheRowsGivenAColour) {
  const std::string bytes = "\x1b[38;2;1;2;3mX\x1b[998BY\x1b[0m\r\nZ";
  std::vector<uint8_t> grid;
  const StandardArt art = decode_standard(
      reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 80, grid);
  const TrueColours& plane = art.true_colours;
  ASSERT_EQ(art.last_row, 1000);
  EXPECT_EQ(plane.width(), 80u);
  EXPECT_EQ(plane.rows(), 1001u);
  for (size_t r : {size_t{0}, size_t{998}}) {
    SCOPED_TRACE(r);
    ASSERT_TRUE(plane.has_row(r));
    EXPECT_EQ(plane.fore(r, r == 0 ? 0 : 1), 0x010203u);
    EXPECT_EQ(plane.back(r, 0), TrueColours::kTextColour);
  }
  // Z's row is drawn in the text colours; 1000 is the last row, 1001 past.
  for (size_t r :
       {size_t{1}, size_t{997}, size_t{999}, size_t{1000}, size_t{1001}}) {
    SCOPED_TRACE(r);
    EXPECT_FALSE(plane.has_row(r));
    EXPECT_EQ(plane.fore_row(r), nullptr);
    EXPECT_EQ(plane.fore(r * 80), TrueColours::kTextColour);
  }
  EXPECT_EQ(plane.fore(998 * 80 + 2), TrueColours::kTextColour);
}

// ---------------------------------------------------------------------------
// BIN files in standard mode: the whole file, 80 cells a row or the
// BinaryText width.
TEST(StandardBin, WholeFileAtItsWidth) {
  auto cells = [](int rows, int width) {
    std::string s;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < width; ++c) {
        s += static_cast<char>('A' + r % 26);
        s += static_cast<char>(c % 256);
      }
    return s;
  };
  auto place = [](const std::string& file) {
    Decoded d;
    d.cells.assign(kStandardArtBytes, 0);
    const StandardArt r =
        place_bin_standard(reinterpret_cast<const uint8_t*>(file.data()),
                           file.size(), d.cells.data(), d.cells.size());
    d.width = r.width;
    d.rows = r.last_row;
    d.ice = r.ice;
    return d;
  };
  const Decoded tall = place(cells(59, 80));
  EXPECT_EQ(tall.width, 80);
  EXPECT_EQ(tall.rows, 59);
  EXPECT_EQ(tall.ch(58, 79), 'A' + 58 % 26);
  EXPECT_EQ(tall.attr(58, 79), 79);

  const Decoded small = place(cells(3, 80));
  EXPECT_EQ(small.rows, 25);

  const Decoded wide = place(cells(30, 160) + "\x1a" + sauce(160, 1, true));
  EXPECT_EQ(wide.width, 160);
  EXPECT_EQ(wide.rows, 30);
  EXPECT_TRUE(wide.ice);
  EXPECT_EQ(wide.attr(29, 159), 159);
  EXPECT_EQ(wide.ch(30, 0), 0);  // the record is no row of cells

  const Decoded narrow = place(cells(30, 40) + sauce(40, 0, true));
  EXPECT_EQ(narrow.width, 80);
  EXPECT_EQ(narrow.ch(1, 0), 'B');
  EXPECT_EQ(narrow.attr(1, 39), 39);
  EXPECT_EQ(narrow.ch(1, 40), 0);

  const Decoded huge = place(cells(30, 300) + sauce(300, 0, true));
  EXPECT_EQ(huge.width, 255);
  EXPECT_EQ(huge.ch(29, 254), 'A' + 29 % 26);
  EXPECT_EQ(huge.attr(1, 254), 254);
}

// Without a record: 160 columns as BIN art is drawn, except for one screen of
// 80x25 and for sizes that make whole rows of 80 cells only.
TEST(StandardBin, WidthWithoutARecord) {
  struct Case {
    const char* name;
    size_t bytes;
    int width;
  };
  const Case cases[] = {
      {"WholeRowsOf160", 83520, 160},
      {"OneScreen", 4000, 80},
      {"RowsOf80Only", 9440, 80},
      {"TwoScreensOf80", 8000, 160},
      {"NoWholeRows", 1001, 160},
      {"ShorterThanARow", 318, 80},
      {"Empty", 0, 80},
  };
  for (const Case& c : cases) {
    SauceInfo sauce;
    sauce.data_length = c.bytes;
    EXPECT_EQ(standard_bin_width(sauce), c.width) << c.name;
  }
  // A BinaryText record's width comes first, a record of another kind
  // gives none.
  const std::string cells(83520, 'x');
  const std::string narrow = cells + "\x1a" + sauce(80, 0, true);
  const std::string character = cells + "\x1a" + sauce(80, 0);
  for (const auto& [file, width] :
       {std::pair{narrow, 80}, std::pair{character, 160}}) {
    const SauceInfo s =
        read_sauce(reinterpret_cast<const uint8_t*>(file.data()), file.size());
    EXPECT_EQ(standard_bin_width(s), width);
  }
}

// ---------------------------------------------------------------------------
// Through files, with the program-wide buffer and results.
class StandardFiles : public ArtFolder {
 protected:
  void SetUp() override {
    ArtFolder::SetUp();
    buffer_.assign(kStandardArtBytes, 0);
    bin = buffer_.data();
    bin_bytes = buffer_.size();
    tottal_y = 0;
  }
  void TearDown() override {
    bin = nullptr;
    bin_bytes = kArtBytes;
    ArtFolder::TearDown();
  }
  LoadedArt load(const char* fn, ArtKind kind) {
    std::fill(buffer_.begin(), buffer_.end(), 0);
    AnsiState state;
    const LoadedArt art = load_file(fn, kind, DecoderMode::kStandard, state,
                                    {buffer_.data(), buffer_.size()});
    width_ = art.width;
    return art;
  }
  uint8_t ch(int row, int col) const {
    return buffer_[(static_cast<size_t>(row) * width_ + col) * 2];
  }
  std::vector<uint8_t> buffer_;
  int width_ = kArtColumns;
};

TEST_F(StandardFiles, LongWideIceFileThroughLoadFile) {
  // More than one DOS read: 70000 line ends, then a line, then the record.
  write("WIDE.ANS", std::string(1000, '\n') + std::string(69000, '\r') +
                        std::string(150, 'z') + "\x1a" + sauce(160, 1));
  const LoadedArt art = load("WIDE.ANS", ArtKind::kAnsi);
  EXPECT_EQ(art.width, 160);
  EXPECT_TRUE(art.ice);
  EXPECT_EQ(ch(1000, 149), 'z');
  EXPECT_EQ(art.last_row, 1001);
}

TEST_F(StandardFiles, BinFile) {
  std::string cells(80 * 2 * 41, 'b');
  write("TALL.BIN", cells);
  const LoadedArt art = load("TALL.BIN", ArtKind::kBin);
  EXPECT_EQ(art.last_row, 41);
  EXPECT_EQ(art.width, 80);
  EXPECT_EQ(ch(40, 79), 'b');
  write("WIDE.BIN", std::string(160 * 2 * 30, 'w'));
  const LoadedArt wide = load("WIDE.BIN", ArtKind::kBin);
  EXPECT_EQ(wide.width, 160);
  EXPECT_EQ(wide.last_row, 30);
  // A file that is not there: a blank screen.
  EXPECT_EQ(load("NONE.BIN", ArtKind::kBin).last_row, 25);
}

TEST_F(StandardFiles, MissingOrEmptyFileChangesNothing) {
  write("EMPTY.ANS", "");
  bin2ansi("EMPTY.ANS");
  bin2ansi("NONE.ANS");
  EXPECT_EQ(tottal_y, 0);
  for (uint8_t b : buffer_) ASSERT_EQ(b, 0);
  for (const char* name : {"EMPTY.ANS", "NONE.ANS"}) {
    const LoadedArt art = load(name, ArtKind::kAnsi);
    EXPECT_EQ(art.width, 80) << name;
    EXPECT_EQ(art.last_row, 0) << name;
    EXPECT_FALSE(art.ice) << name;
  }
  for (uint8_t b : buffer_) ASSERT_EQ(b, 0);
}

}  // namespace
}  // namespace art
