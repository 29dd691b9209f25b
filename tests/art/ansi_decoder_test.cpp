// The classic ANSI decoding on bytes in memory: each case is a byte string,
// the cells it must leave and the highest row it must reach.
#include "art/ansi_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "art/art.h"

namespace art {
namespace {

using namespace std::string_literals;

// Runs the classic decoder on short byte strings and checks the cells, the highest row and the
// state that come out. Text goes in through decode, or through decoded, which first sets the
// starting state; both pass the decoder one object's cells, row and state, so a test reads the
// results from that object. Three case tables drive the suites for the cursor, the colours and the
// end of the data, while the single tests cover wrapping, limits, carry-over and the colour
// functions called directly. A cell is two bytes, character then attribute, and a row is 80 cells
// or 160 bytes.
struct Decoded {
  std::vector<uint8_t> cells = std::vector<uint8_t>(kArtBytes, 0);
  int16_t last_row = 0;
  AnsiState state;

  // Row 2, column 3 is byte 2 * 160 + 3 * 2 = 326, with its attribute at 327. The index is not
  // checked, so both numbers must lie on the grid.
  uint8_t ch(int row, int col) const { return cells[row * 160 + col * 2]; }
  uint8_t attr(int row, int col) const {
    return cells[row * 160 + col * 2 + 1];
  }
  // Every written cell, in buffer order, as (row, column).
  std::vector<std::pair<int, int>> written() const {
    // A cell counts if either byte is not zero, which works because the buffer starts zeroed. A
    // drawn NUL still counts through its attribute, unless that is black on black, 0x00.
    std::vector<std::pair<int, int>> at;
    // Steps by whole cells: byte 166 gives row 166 / 160 = 1 and column 6 / 2 = 3.
    for (int i = 0; i < kArtBytes; i += 2)
      if (cells[i] != 0 || cells[i + 1] != 0)
        at.emplace_back(i / 160, i % 160 / 2);
    return at;
  }
  // The row and the state go in as well as out, so values set before the call are what the decoder
  // starts from. Cells are not cleared between calls on one object.
  void decode(std::string_view bytes) {
    decode_classic(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                   cells.data(), &last_row, &state);
  }
};

// The state has to be in place before decoding, since the first drawn byte already takes its
// colours from it.
Decoded decoded(std::string_view bytes, AnsiState start = {}) {
  Decoded d;
  d.state = start;
  d.decode(bytes);
  return d;
}

// Where a marker byte landed: the cursor after the bytes before it.
struct MarkerCase {
  const char* name;
  std::string bytes;  // ends with '@', written once
  int row, col;       // where the '@' must be
  int last_row;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the type
// it prints. Failures then show the case's name rather than the bytes of the struct.
void PrintTo(const MarkerCase& c, std::ostream* os) { *os << c.name; }

class Marker : public testing::TestWithParam<MarkerCase> {};

TEST_P(Marker, LandsWhereTheCursorStood) {
  const MarkerCase& c = GetParam();
  const Decoded d = decoded(c.bytes);
  EXPECT_EQ(d.ch(c.row, c.col), '@');
  int markers = 0;
  // Looks at character bytes only: '@' is 0x40, which is also the attribute for black on red.
  // Together with the check above, a count of 1 means the marker is at the expected cell and
  // nowhere else.
  for (int i = 0; i < kArtBytes; i += 2) markers += d.cells[i] == '@';
  EXPECT_EQ(markers, 1);
  // This is the highest row the cursor reached, not the marker's row: in HomeNoParameters the text
  // goes down to row 2 before the marker lands on row 0.
  EXPECT_EQ(d.last_row, c.last_row);
}

// clang-format off
const MarkerCase kMarkerCases[] = {
  // Cursor position: counted from 1, 0 counting as 1.
  {"HomeNoParameters",   "abc\r\n\r\nxy\x1b[H@",             0,  0, 2},
  {"HomeOneOne",         "abc\r\n\r\nxy\x1b[1;1H@",          0,  0, 2},
  {"HomeZeroZero",       "abc\r\n\r\nxy\x1b[0;0H@",          0,  0, 2},
  {"RowAndColumn",       "\x1b[10;20H@",                     9, 19, 9},
  {"RowOnlyKeepsColumn", "\x1b[1;31H\x1b[5H@",               4, 30, 4},
  {"ThreeParametersStay","\x1b[3;3H\x1b[1;2;3H@",            2,  2, 2},
  {"SeparatorsOnlyHome", "\x1b[3;3H\x1b[;;H@",               0,  0, 2},
  {"EmptyRowFirstColumn","\x1b[3;3H\x1b[;7H@",               0,  6, 2},
  {"ColumnPastTheEdge",  "\x1b[1;200H@",                     1,  0, 1},
  {"FLikeH",             "\x1b[1;31H\x1b[5f@",               4, 30, 4},
  {"FTwoParameters",     "\x1b[10;20f@",                     9, 19, 9},
  {"FHome",              "ab\r\n\x1b[f@",                    0,  0, 1},
  // Relative moves use i1, a missing count meaning 1 and 0 meaning none.
  {"UpOne",              "\x1b[3;3H\x1b[A@",                 1,  2, 2},
  {"UpZero",             "\x1b[3;3H\x1b[0A@",                2,  2, 2},
  {"UpSecondParameter",  "\x1b[3;3H\x1b[;5A@",               2,  2, 2},
  {"DownTwo",            "\x1b[2B@",                         2,  0, 2},
  {"ForwardFive",        "\x1b[5C@",                         0,  5, 0},
  {"ForwardWrapsOneRow", "\x1b[1;79H\x1b[3C@",               1,  0, 1},
  {"ForwardFarOneRow",   "\x1b[999C@",                       1,  0, 1},
  {"BackOne",            "abc\x1b[D@",                       0,  2, 0},
  {"Back255IsColumn0",   "\x1b[1;51H\x1b[255D@",             0,  0, 0},
  {"Back255FromColumn3", "abc\x1b[255D@",                    0,  0, 0},
  {"Back254Subtracts",   "\x1b[1;51H\x1b[254D\x1b[205C@",    0,  1, 0},
  {"Back256Subtracts",   "\x1b[1;71H\x1b[256D\x1b[200C@",    0, 14, 0},
  // Off the grid: nothing is drawn there, a move can bring the cursor back.
  {"LeftThenBack",       "\x1b[3Dabcd@",                     0,  1, 0},
  {"AboveThenBack",      "\x1b[5Aabc\x1b[7B@",               2,  3, 2},
  {"AboveWrapsDown",     "\x1b[A" + std::string(80, 'a') + "@", 0, 0, 0},
  {"RestoreAbove",       "\x1b[2A\x1b[s\x1b[H\x1b[u\x1b[3B@", 1,  0, 1},
  // Save and restore.
  {"SaveRestore",        "\x1b[5;10H\x1b[s\x1b[H\x1b[u@",    4,  9, 4},
  // Line ends and wrap.
  {"CarriageReturn",     "abc\r@",                           0,  0, 0},
  {"LineFeedAlone",      "abc\n@",                           1,  0, 1},
  {"FullLineThenCrLf",   std::string(80, 'a') + "\r\n@",     2,  0, 2},
  {"SeventyNineThenCrLf",std::string(79, 'a') + "\r\n@",     1,  0, 1},
  {"ColumnSeventyNine",  std::string(79, 'a') + "@",         0, 79, 1},
  {"WrapAfterEighty",    std::string(80, 'a') + "@",         1,  0, 1},
  // Sequence syntax.
  {"QuestionMarkSkipped","ab\x1b[?7lHi\x1b[H@",              0,  0, 6},
  {"NoFinalLetters",     "\x1b[2a3;4H@",                    22,  3, 22},
  {"ControlsInside",     "\x1b[2\r\n\x1a\x1b;3H@",           1,  2, 1},
  {"FourDigitsKeepThree","\x1b[0010;0020H@",                 0,  1, 0},
  {"FifthParameterLost", "\x1b[1;2;3;4;5;6H\x1b[2B@",        2,  0, 2},
  {"EraseDoesNothing",   "ab\x1b[2J\x1b[K\x1b[?25h@",        0,  2, 0},
  // Stray bytes are drawn.
  {"StrayEscape",        "\x1b" "ab@",                       0,  3, 0},
  {"TabIsOneCell",       "a\tb@",                            0,  3, 0},
  {"BackspaceIsOneCell", "a\bb@",                            0,  3, 0},
  {"NulIsOneCell",       "a"s + '\0' + "b@",                 0,  3, 0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cursor, Marker, testing::ValuesIn(kMarkerCases),
                         [](const testing::TestParamInfo<MarkerCase>& info) {
                           // GoogleTest builds the test's name from this, so case names must be
                           // unique within their table and hold only letters, digits and
                           // underscores.
                           return std::string(info.param.name);
                         });

TEST(Decoder, QuestionMarkSequenceRunsOnToH) {
  // The 'l' is no final letter: the sequence takes "Hi"'s H, goes to row 6
  // with the column kept, and only 'i' is drawn.
  const Decoded d = decoded("ab\x1b[?7lHi");
  EXPECT_EQ(d.ch(6, 2), 'i');
  // The three are 'a' and 'b' in row 0 and 'i' at row 6, column 2; the 7 counts from 1 and so
  // means row 6.
  EXPECT_EQ(d.written().size(), 3u);
  EXPECT_EQ(d.last_row, 6);
}

TEST(Decoder, PlainCellsTakeTheBytesAndCurrentColours) {
  AnsiState start;
  start.fore = 14;
  start.back = 1;
  // The literal is split before the B because a hex escape takes every hex digit that follows it,
  // and "\x1bB" would be read as one number.
  const Decoded d = decoded(
      "A\xdb\xb0\x01\x1b"
      "B",
      start);
  const uint8_t expected[] = {'A', 0xDB, 0xB0, 0x01, 0x1B, 'B'};
  for (int col = 0; col < 6; ++col) {
    EXPECT_EQ(d.ch(0, col), expected[col]) << col;
    // Background 1 and foreground 14 give 1 * 16 + 14 = 0x1E.
    EXPECT_EQ(d.attr(0, col), 0x1E) << col;
  }
}

TEST(Decoder, UnwrittenCellsKeepWhatTheCallerPutThere) {
  Decoded d;
  // A filler other than zero also reveals cells that an erase would set to zero, which written()
  // could not tell from untouched ones.
  std::fill(d.cells.begin(), d.cells.end(), 0xEE);
  d.decode("\x1b[2;3Hx\x1b[2J\x1b[K");
  EXPECT_EQ(d.ch(1, 2), 'x');
  EXPECT_EQ(d.attr(1, 2), 0x07);
  int changed = 0;
  for (uint8_t b : d.cells) changed += b != 0xEE;
  // The two bytes are the character and attribute of 'x'; the two erase sequences after it must
  // change nothing.
  EXPECT_EQ(changed, 2);
}

// The first move leaves the cursor at column -5 and the four letters bring it to -1, so none of
// them meets the grid.
TEST(Decoder, NothingIsDrawnOffTheGrid) {
  // Left of column 0 and above row 0, the bytes only move the cursor.
  const Decoded d = decoded("\x1b[5Dabcd\x1b[H\x1b[3A" + std::string(300, 'z'));
  std::vector<std::pair<int, int>> expected;
  for (int col = 0; col < 60; ++col) expected.emplace_back(0, col);
  EXPECT_EQ(d.written(), expected);  // 240 z on rows -3 to -1, 60 on row 0
  EXPECT_EQ(d.last_row, 0);
}

// Colours: the attribute of the 'X' after the sequences.
struct ColourCase {
  // Also becomes part of the test's name, so it must be unique in the table.
  const char* name;
  std::string sequences;
  int fore, back;  // colours before
  uint8_t attribute;
};
void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }

class Colour : public testing::TestWithParam<ColourCase> {};

TEST_P(Colour, GivesTheAttribute) {
  const ColourCase& c = GetParam();
  AnsiState start;
  start.fore = c.fore;
  start.back = c.back;
  const Decoded d = decoded(c.sequences + "X", start);
  EXPECT_EQ(d.ch(0, 0), 'X');
  // For BrightStaysBright, bold turns 7 into 15, and 33 then replaces the low three bits with 6
  // but keeps the 8, giving 14 or 0x0E. For ReverseThenRed, 7 gives 0 on 7 and 31 then makes the
  // foreground 4, so 0x74.
  EXPECT_EQ(d.attr(0, 0), c.attribute);
  // The colours must also be left in the state, since the next file begins with them.
  EXPECT_EQ(d.state.back * 16 + d.state.fore, c.attribute);
}

// clang-format off
const ColourCase kColourCases[] = {
  {"BoldThenRed",        "\x1b[1;31m",        7, 0, 0x0C},
  {"RedThenBold",        "\x1b[31;1m",        7, 0, 0x0C},
  {"BlueBackYellow",     "\x1b[44;33m",       7, 0, 0x16},
  {"ResetBoldYellowBlue","\x1b[0;1;33;44m",   7, 0, 0x1E},
  {"Reverse",            "\x1b[7m",           7, 0, 0x70},
  {"ReverseThenBold",    "\x1b[7;1m",         7, 0, 0x78},
  {"BoldThenReverse",    "\x1b[1;7m",         7, 0, 0x70},
  {"Concealed",          "\x1b[8m",           7, 0, 0x00},
  {"BoldThenConcealed",  "\x1b[1;8m",        12, 3, 0x00},
  {"EmptyIsReset",       "\x1b[m",           12, 3, 0x07},
  {"EmptySecondIsReset", "\x1b[1;m",         12, 3, 0x07},
  {"ResetThenBold",      "\x1b[0;1m",         2, 1, 0x0F},
  {"BoldThenReset",      "\x1b[1;0m",         2, 1, 0x07},
  {"BrightStaysBright",  "\x1b[1m\x1b[33m",   7, 0, 0x0E},
  {"BrightToTheEnd",     "\x1b[1m\x1b[33m\x1b[34m", 7, 0, 0x09},
  {"DarkStaysDark",      "\x1b[36m",          4, 0, 0x03},
  {"BoldOnBright",       "\x1b[1m",          12, 0, 0x0C},
  {"ReverseThenRed",     "\x1b[7;31m",        7, 0, 0x74},
  {"EveryAnsiColour",    "\x1b[30;41m\x1b[32;43m\x1b[34;45m\x1b[36;47m", 7, 0, 0x73},
  {"FiveParameters",     "\x1b[0;1;33;44;5m", 2, 1, 0x12},
  {"BlinkIgnored",       "\x1b[5m",           2, 1, 0x12},
  {"NormalIntensity",    "\x1b[22m",         10, 1, 0x1A},
  {"DefaultForeground",  "\x1b[39m",          2, 1, 0x12},
  {"DefaultBackground",  "\x1b[49m",          2, 1, 0x12},
  {"BrightRangeIgnored", "\x1b[91;101m",      2, 1, 0x12},
  {"FieldsStartEmpty",   "\x1b[1;100H\x1b[H\x1b[1;37m", 7, 0, 0x0F},
  {"FourDigitsKeepThree","\x1b[0441m",        7, 0, 0x17},
  {"LongNumberNoColour", "\x1b[3100m",        7, 0, 0x07},
  {"ControlsInside",     "\x1b[1\x1a;\r\n31m", 7, 0, 0x0C},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Sgr, Colour, testing::ValuesIn(kColourCases),
                         [](const testing::TestParamInfo<ColourCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(Decoder, AnsiColourNumbersBecomeTextColours) {
  // ANSI black, red, green, yellow, blue, magenta, cyan, white.
  const int text_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int n = 0; n < 8; ++n) {
    // One start without the bright bit (8) and one with it, to show that a new foreground keeps
    // that bit as it was.
    for (int fore : {7, 15}) {
      AnsiState s;
      s.fore = fore;
      apply_sgr(&s, 30 + n);
      // With n = 1 and a start of 15, red becomes 4 + 8 = 12; from 7 it is plain 4.
      EXPECT_EQ(s.fore, text_colour[n] + (fore & 8)) << n;
      apply_sgr(&s, 40 + n);
      // The background takes no bright bit, even while the foreground has one.
      EXPECT_EQ(s.back, text_colour[n]) << n;
    }
  }
}

TEST(Decoder, RunsOfTextWrapFromEveryColumn) {
  const std::string text =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOP"
      "QRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz";
  // The text is 98 characters, longer than a row, so it wraps from every start: once from column
  // 0, twice from column 79.
  for (int col = 0; col < 80; ++col) {
    // The sequence counts columns from 1, the loop from 0.
    const Decoded d = decoded("\x1b[3;" + std::to_string(col + 1) + "H" + text);
    int row = 2, c = col;
    for (char expected : text) {
      // An assertion that ends the test at the first wrong cell, since one slip would otherwise
      // report thousands of them.
      ASSERT_EQ(d.ch(row, c), static_cast<uint8_t>(expected)) << col;
      if (++c == 80) ++row, c = 0;
    }
    EXPECT_EQ(d.written().size(), text.size()) << col;
    // The cursor wraps as soon as column 79 is filled. From column 62 the text ends exactly at the
    // end of row 3, yet the highest row is already 4, with nothing drawn there.
    EXPECT_EQ(d.last_row, row) << col;
  }
}

TEST(Decoder, StrayEscapeIsDrawnThenTheSequenceActs) {
  AnsiState start;
  start.fore = 12;
  start.back = 1;
  const Decoded d = decoded("\x1b\x1b[0mX", start);
  EXPECT_EQ(d.ch(0, 0), 0x1B);
  // The first escape is not followed by '[', so it is drawn in the starting colours, 12 on 1; the
  // reset begins at the second one.
  EXPECT_EQ(d.attr(0, 0), 0x1C);
  EXPECT_EQ(d.ch(0, 1), 'X');
  EXPECT_EQ(d.attr(0, 1), 0x07);
}

TEST(Decoder, SequenceValuesStayInTheState) {
  const Decoded d = decoded("\x1b[12;3456;7;89;1m");
  EXPECT_EQ(d.state.i1, 12);
  // Three digits of a number are kept, so 3456 ends as 345.
  EXPECT_EQ(d.state.i2, 345);
  EXPECT_EQ(d.state.i3, 7);
  EXPECT_EQ(d.state.i4, 89);
  EXPECT_EQ(d.state.fore, 7);  // five parameters: no colour
}

TEST(Decoder, CheckcolorActsOnTheProgramColours) {
  // These colours are shared by the whole program, so they are put back at the end. The checks
  // between must stay EXPECT: a failing ASSERT would return before the restore.
  const AnsiState saved = ansi_state;
  ansi_state = AnsiState{};
  checkcolor(1);
  checkcolor(34);
  checkcolor(42);
  // Bold turns 7 into 15, then 34 sets the low bits to 1 and keeps the 8, giving 9.
  EXPECT_EQ(ansi_state.fore, 9);
  EXPECT_EQ(ansi_state.back, 2);
  checkcolor(7);
  // Reverse sets fixed colours, 0 on 7; it does not swap the 9 and 2 that were there.
  EXPECT_EQ(ansi_state.fore, 0);
  EXPECT_EQ(ansi_state.back, 7);
  ansi_state = saved;
}

// The end of the data and 0x1A.
struct EndCase {
  const char* name;
  std::string bytes;
  size_t cells_written;  // the cells "ab" before the end
  int last_row;
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class End : public testing::TestWithParam<EndCase> {};

TEST_P(End, StopsWithoutEffect) {
  const EndCase& c = GetParam();
  AnsiState start;
  // The starting values differ from what the cases' sequences would set, so any effect shows: the
  // bold after the 0x1A in EndOfFileMark would turn 3 into 11.
  start.fore = 3;
  start.sx = 4;
  start.i1 = 11;
  start.i2 = 22;
  const Decoded d = decoded(c.bytes, start);
  EXPECT_EQ(d.written().size(), c.cells_written);
  // Line ends after a 0x1A do not count: EndOfFileMark has two of them and stays at row 0.
  EXPECT_EQ(d.last_row, c.last_row);
  EXPECT_EQ(d.state.fore, 3);
  EXPECT_EQ(d.state.sx, 4);
  // In UnfinishedColour the numbers 1 and 31 are read before the data ends, yet 11 and 22 remain:
  // a cut sequence leaves the state's values alone.
  EXPECT_EQ(d.state.i1, 11);
  EXPECT_EQ(d.state.i2, 22);
}

// clang-format off
const EndCase kEndCases[] = {
  {"Empty",                "",                                  0, 0},
  {"EscapeBracketAtEnd",   "ab\x1b[",                           2, 0},
  {"UnfinishedColour",     "ab\x1b[1;31",                       2, 0},
  {"UnfinishedMove",       "ab\x1b[5",                          2, 0},
  {"UnfinishedOnRowOne",   "ab\r\n\x1b[1;2",                     2, 1},
  {"EndOfFileMark",        "ab\x1a" "cd\r\n\r\n\x1b[1m",        2, 0},
  {"EndOfFileBeforeSauce", "a\r\nb\x1a" "SAUCE00title",         2, 1},
  {"EndOfFileFirst",       "\x1a" "abc",                        0, 0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(DataEnd, End, testing::ValuesIn(kEndCases),
                         [](const testing::TestParamInfo<EndCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(Decoder, EmptyDataLeavesTottalYAsItWas) {
  Decoded d;
  // Starts from a value other than 0, so that a decoder writing 0 for empty data would be caught.
  d.last_row = 7;
  d.decode("");
  EXPECT_EQ(d.last_row, 7);
}

TEST(Decoder, DecodesAtMost65535Bytes) {
  // Carriage returns draw nothing and hold the cursor at column 0, so they use up the bytes and
  // the 'A' still lands in the first cell.
  std::string bytes(kClassicMaxBytes - 1, '\r');
  bytes += "AB";  // byte 65534 is the last decoded, 65535 is not
  const Decoded d = decoded(bytes);
  EXPECT_EQ(d.ch(0, 0), 'A');
  EXPECT_EQ(d.ch(0, 1), 0);
}

// Rows: N lines give last_row N; the grid ends at row 399.
TEST(Decoder, LinesGiveTheRowAfterTheLast) {
  for (const char* line_end : {"\r\n", "\n"}) {
    // After 399 lines the cursor stands on row 399, the last of the grid, so this is the largest
    // count for which the highest row still equals the number of lines.
    for (int lines : {1, 9, 399}) {
      std::string bytes;
      for (int i = 0; i < lines; ++i) bytes += "line" + std::string(line_end);
      const Decoded d = decoded(bytes);
      EXPECT_EQ(d.last_row, lines) << lines;
      EXPECT_EQ(d.ch(lines - 1, 0), 'l');
    }
  }
}

TEST(Decoder, RowLimit) {
  struct Case {
    const char* name;
    std::string bytes;
    int last_row_written;  // -1: none
  };
  std::string lines450;
  // The digit tells which line landed in a row. The s suffix makes the line end a std::string;
  // adding a char to a plain literal would move a pointer instead.
  for (int i = 0; i < 450; ++i)
    lines450 += static_cast<char>('0' + i % 10) + "\r\n"s;
  const Case cases[] = {
      {"450Lines", lines450, 399},
      {"DownPastTheEnd", "\x1b[400Bx", -1},
      {"DownFar", "\x1b[999By", -1},
      {"RowPastTheEnd", "ab\x1b[401Hx", 0},
      {"WrapOutOfRow399", "\x1b[400;1H" + std::string(81, 'w'), 399},
      {"RestorePastTheEnd", "\x1b[399B\x1b[s\x1b[H\x1b[u\x1b[Bx", -1},
  };
  for (const Case& c : cases) {
    const Decoded d = decoded(c.bytes);
    // The highest row stops at 399 although the cursor goes beyond it: RestorePastTheEnd restores
    // row 399 and moves down one more, so its 'x' falls on row 400 and is not drawn.
    EXPECT_EQ(d.last_row, 399) << c.name;
    const auto written = d.written();
    if (c.last_row_written < 0) {
      EXPECT_TRUE(written.empty()) << c.name;
    } else {
      // Has to end the test when it fails, because back() on an empty vector is undefined.
      ASSERT_FALSE(written.empty()) << c.name;
      // The cells come in buffer order, so the last one is in the lowest row written.
      EXPECT_EQ(written.back().first, c.last_row_written) << c.name;
    }
  }
  // The 450 lines: the first 400 fill rows 0-399.
  const Decoded d = decoded(lines450);
  for (int row = 0; row < 400; ++row) ASSERT_EQ(d.ch(row, 0), '0' + row % 10);
  // Wrapping out of row 399: the whole row, then the end.
  const Decoded w = decoded("\x1b[400;1H" + std::string(81, 'w'));
  // Of the 81 letters, 80 fill the row and the last falls past the grid.
  EXPECT_EQ(w.written().size(), 80u);
  EXPECT_EQ(w.ch(399, 79), 'w');
}

// What one file leaves, the next one starts with.
TEST(Decoder, ColoursCarryOverToTheNextFile) {
  Decoded first;
  first.decode("\x1b[0;1;34m");
  Decoded second;
  // Only the state is handed over; the second file gets blank cells, its own row count and a
  // cursor at the top left.
  second.state = first.state;
  second.decode("abc");
  // The reset gives 7, bold makes it 15 and 34 turns that into 9, on background 0.
  EXPECT_EQ(second.attr(0, 0), 0x09);
  EXPECT_EQ(second.attr(0, 2), 0x09);
}

TEST(Decoder, SavedCursorCarriesOverToTheNextFile) {
  Decoded first;
  first.decode("\x1b[5;10H\x1b[s");
  Decoded second;
  second.state = first.state;
  second.decode("\x1b[u@");
  // The saved position 5;10 is row 4, column 9 counted from 0.
  EXPECT_EQ(second.ch(4, 9), '@');
  EXPECT_EQ(second.last_row, 4);
  // With nothing saved, a restore goes to row 0, column 0.
  EXPECT_EQ(decoded("ab\r\n\x1b[u@").ch(0, 0), '@');
}

}  // namespace
}  // namespace art
