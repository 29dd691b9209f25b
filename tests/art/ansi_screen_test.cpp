// The sequences animations use, in the standard decoding of the whole
// picture and on a terminal's screen fed the same bytes (art::AnsiScreen),
// which share one parser: each case cell for cell in both, the screen's
// scrolling and scroll region, bytes fed a few at a time, the music rule
// and what makes a piece an animation.
#include "art/ansi_screen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "art/ansi_decoder.h"
#include "art/art.h"

namespace art {
namespace {

const uint8_t* data(const std::string& s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}

// The characters of rows 0 to rows - 1, columns 0-6, of rows of `width`
// cells: '_' for a cell never written (character 0).
std::vector<std::string> text_of(const std::vector<uint8_t>& cells, int width,
                                 int rows) {
  std::vector<std::string> out;
  for (int r = 0; r < rows; ++r) {
    std::string row;
    for (int c = 0; c < 7; ++c) {
      const uint8_t ch = cells[(static_cast<size_t>(r) * width + c) * 2];
      row += ch == 0 ? '_' : static_cast<char>(ch);
    }
    out.push_back(row);
  }
  return out;
}

std::vector<uint8_t> whole_picture(const std::string& bytes) {
  std::vector<uint8_t> grid;
  decode_standard(data(bytes), bytes.size(), 80, grid);
  return grid;
}

// Fed until every byte is taken: a feed stops after each music sequence.
size_t feed_all(AnsiScreen& screen, const std::string& bytes, size_t from) {
  size_t taken = from;
  while (taken < bytes.size()) {
    const size_t took =
        screen.feed(data(bytes) + taken, bytes.size() - taken, true);
    if (took == 0) break;
    taken += took;
  }
  return taken;
}

std::vector<uint8_t> on_screen(const std::string& bytes, int rows) {
  AnsiScreen screen(80, rows);
  EXPECT_EQ(feed_all(screen, bytes, 0), bytes.size());
  return screen.cells();
}

// Five rows of six letters, the cursor after the last.
const std::string kRows = "ABCDEF\r\nGHIJKL\r\nMNOPQR\r\nSTUVWX\r\nYZ0123";
const std::vector<std::string> kUnchanged = {"ABCDEF_", "GHIJKL_", "MNOPQR_",
                                             "STUVWX_", "YZ0123_"};

struct SequenceCase {
  const char* name;
  std::string bytes;              // after kRows
  std::vector<std::string> rows;  // rows 0-4, columns 0-6
};

const SequenceCase kSequenceCases[] = {
    {"InsertLineMovesTheRowsBelowDown",
     "\x1b[2;3H\x1b[L*",
     {"ABCDEF_", "*      ", "GHIJKL_", "MNOPQR_", "STUVWX_"}},
    {"InsertTwoLines",
     "\x1b[4;1H\x1b[2L",
     {"ABCDEF_", "GHIJKL_", "MNOPQR_", "       ", "       "}},
    {"DeleteLinePullsTheRowsBelowUp",
     "\x1b[2;3H\x1b[M*",
     {"ABCDEF_", "*NOPQR_", "STUVWX_", "YZ0123_", "_______"}},
    {"DeleteZeroLinesIsOne",
     "\x1b[1;1H\x1b[0M",
     {"GHIJKL_", "MNOPQR_", "STUVWX_", "YZ0123_", "_______"}},
    {"InsertCharacters",
     "\x1b[1;3H\x1b[2@*",
     {"AB* CDE", "GHIJKL_", "MNOPQR_", "STUVWX_", "YZ0123_"}},
    {"DeleteCharacters",
     "\x1b[2;2H\x1b[2P",
     {"ABCDEF_", "GJKL___", "MNOPQR_", "STUVWX_", "YZ0123_"}},
    {"EraseCharactersLeavesTheCursor",
     "\x1b[3;2H\x1b[3X*",
     {"ABCDEF_", "GHIJKL_", "M*  QR_", "STUVWX_", "YZ0123_"}},
    {"EraseZeroCharactersIsOne",
     "\x1b[3;2H\x1b[0X",
     {"ABCDEF_", "GHIJKL_", "M OPQR_", "STUVWX_", "YZ0123_"}},
    {"ScrollUp",
     "\x1b[S",
     {"GHIJKL_", "MNOPQR_", "STUVWX_", "YZ0123_", "_______"}},
    {"ScrollDownTwo",
     "\x1b[2T",
     {"       ", "       ", "ABCDEF_", "GHIJKL_", "MNOPQR_"}},
    {"MouseTrackingIsNoScroll", "\x1b[1;2;3;4;5T", kUnchanged},
    {"SaveAndRestoreCursor",
     "\x1b[2;3H\x1b[s\x1b[5;5H\x1b[u*",
     {"ABCDEF_", "GH*JKL_", "MNOPQR_", "STUVWX_", "YZ0123_"}},
    {"SaveAndRestoreCursorDec",
     "\x1b[2;3H\x1b"
     "7\x1b[5;5H\x1b"
     "8*",
     {"ABCDEF_", "GH*JKL_", "MNOPQR_", "STUVWX_", "YZ0123_"}},
    {"CursorHiddenDrawsNothing", "\x1b[?25l\x1b[?25h", kUnchanged},
    // The scroll region: a line feed at its bottom, scroll up, insert
    // line, and insert line outside it, which does nothing.
    {"LineFeedAtTheRegionsBottom",
     "\x1b[2;4r\x1b[4;1H\n*",
     {"ABCDEF_", "MNOPQR_", "STUVWX_", "*      ", "YZ0123_"}},
    {"ScrollUpInTheRegion",
     "\x1b[2;3r\x1b[S",
     {"ABCDEF_", "MNOPQR_", "       ", "STUVWX_", "YZ0123_"}},
    {"InsertLineInTheRegion",
     "\x1b[1;3r\x1b[1;1H\x1b[L",
     {"       ", "ABCDEF_", "GHIJKL_", "STUVWX_", "YZ0123_"}},
    {"InsertLineOutsideTheRegion", "\x1b[1;2r\x1b[4;1H\x1b[L", kUnchanged},
    {"RegionEndedByNoParameters",
     "\x1b[1;2r\x1b[r\x1b[4;1H\x1b[L",
     {"ABCDEF_", "GHIJKL_", "MNOPQR_", "       ", "STUVWX_"}},
    {"RegionTopAfterItsBottomIsNone",
     "\x1b[3;2r\x1b[4;1H\x1b[L",
     {"ABCDEF_", "GHIJKL_", "MNOPQR_", "       ", "STUVWX_"}},
    // ESC[M is delete line (above); music only after ESC[=2M, and
    // ESC[| always: the text to 0x0E is never drawn.
    {"MusicAfterItsSetting",
     "\x1b[=2M\x1b[2;1H\x1b[MT120 CDE\x0e*",
     {"ABCDEF_", "*HIJKL_", "MNOPQR_", "STUVWX_", "YZ0123_"}},
    {"SynctermMusic",
     "\x1b[1;1H\x1b[|L4 C\x0e*",
     {"*BCDEF_", "GHIJKL_", "MNOPQR_", "STUVWX_", "YZ0123_"}},
    {"MusicSettingBackToDeleteLine",
     "\x1b[=2M\x1b[=0M\x1b[1;1H\x1b[M",
     {"GHIJKL_", "MNOPQR_", "STUVWX_", "YZ0123_", "_______"}},
};

void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }

class Sequences : public testing::TestWithParam<SequenceCase> {};

TEST_P(Sequences, WholePictureAndScreenAlike) {
  const SequenceCase& c = GetParam();
  const std::string bytes = kRows + c.bytes;
  EXPECT_EQ(text_of(whole_picture(bytes), 80, 5), c.rows) << "whole picture";
  EXPECT_EQ(text_of(on_screen(bytes, 25), 80, 5), c.rows) << "screen";
}

TEST_P(Sequences, BytesFedOneAtATimeGiveTheSameScreen) {
  const std::string bytes = kRows + GetParam().bytes;
  AnsiScreen screen(80, 25);
  size_t taken = 0;
  for (size_t arrived = 1; arrived <= bytes.size(); ++arrived) {
    taken += screen.feed(data(bytes) + taken, arrived - taken,
                         arrived == bytes.size());
  }
  EXPECT_EQ(feed_all(screen, bytes, taken), bytes.size());
  EXPECT_EQ(screen.cells(), on_screen(bytes, 25));
}

INSTANTIATE_TEST_SUITE_P(Standard, Sequences, testing::ValuesIn(kSequenceCases),
                         [](const auto& info) { return info.param.name; });

TEST(AnsiScreen, PenOfTheDecCursorAndTheCursorShown) {
  AnsiScreen screen(80, 25);
  const std::string bytes =
      "\x1b[1;31m\x1b"
      "7\x1b[0;44m\x1b[3;3H\x1b"
      "8*\x1b[?25l";
  screen.feed(data(bytes), bytes.size(), true);
  EXPECT_EQ(screen.cells()[0], '*');
  EXPECT_EQ(screen.cells()[1], 0x0C);  // bright red, as saved
  const ScreenState state = screen.state();
  EXPECT_FALSE(state.cursor_visible);
  EXPECT_EQ(state.x, 1);
  EXPECT_EQ(state.y, 0);
}

TEST(AnsiScreen, WritingBelowTheLastRowScrollsUp) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> rows;
    bool scrolled;
  };
  const Case cases[] = {
      // The row that comes in is blank in the current colours.
      {"LineFeedOnTheLastRow",
       kRows + "\r\n*",
       {"GHIJKL_", "MNOPQR_", "STUVWX_", "YZ0123_", "*      "},
       true},
      {"WrapOnTheLastRow",
       kRows + "\x1b[5;80H**",
       {"GHIJKL_", "MNOPQR_", "STUVWX_", "YZ0123_", "*      "},
       true},
      // The cursor stops at the last row: no scroll.
      {"CursorDownStops",
       kRows + "\x1b[9B*",
       {"ABCDEF_", "GHIJKL_", "MNOPQR_", "STUVWX_", "YZ0123*"},
       false},
      {"ClearScreenAndHome",
       kRows + "\x1b[2J*",
       {"*      ", "       ", "       ", "       ", "       "},
       false},
      // The region scrolls only its own rows.
      {"OnlyTheRegionsRows",
       kRows + "\x1b[2;3r\x1b[3;1H\n\n*",
       {"ABCDEF_", "       ", "*      ", "STUVWX_", "YZ0123_"},
       true},
      // Below the region a line feed on the last row stays there.
      {"BelowTheRegion",
       kRows + "\x1b[1;2r\x1b[5;1H\n*",
       {"ABCDEF_", "GHIJKL_", "MNOPQR_", "STUVWX_", "*Z0123_"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnsiScreen screen(80, 5);
    screen.feed(data(c.bytes), c.bytes.size(), true);
    EXPECT_EQ(text_of(screen.cells(), 80, 5), c.rows);
    EXPECT_EQ(screen.state().scrolled, c.scrolled);
  }
}

TEST(AnsiScreen, HandsTheMusicOnAndStopsAfterIt) {
  AnsiScreen screen(80, 25);
  const std::string bytes =
      "a\x1b[|T200 C\x0e"
      "b\x1b[=2M\x1b[MFL8 D\x0e"
      "c\x1b[N E\x0e"
      "d";
  EXPECT_EQ(screen.feed(data(bytes), bytes.size(), true), 11u);
  EXPECT_EQ(screen.take_music(), std::vector<std::string>{"T200 C"});
  EXPECT_EQ(screen.cells()[0], 'a');
  EXPECT_EQ(screen.cells()[2], 0);  // b waits for the music
  size_t taken = 11;
  taken += screen.feed(data(bytes) + taken, bytes.size() - taken, true);
  // ESC[M's text from its M: MF, the foreground.
  EXPECT_EQ(screen.take_music(), std::vector<std::string>{"MFL8 D"});
  taken += screen.feed(data(bytes) + taken, bytes.size() - taken, true);
  EXPECT_EQ(screen.take_music(), std::vector<std::string>{" E"});
  EXPECT_EQ(feed_all(screen, bytes, taken), bytes.size());
  EXPECT_TRUE(screen.take_music().empty());
  EXPECT_EQ(text_of(screen.cells(), 80, 1)[0], "abcd___");
}

TEST(AnsiScreen, WaitsForTheRestOfASequence) {
  AnsiScreen screen(80, 25);
  const std::string bytes = "ab\x1b[1;3";
  EXPECT_EQ(screen.feed(data(bytes), bytes.size(), false), 2u);
  const std::string rest = "\x1b[1;31mX";
  EXPECT_EQ(screen.feed(data(rest), rest.size(), false), rest.size());
  EXPECT_EQ(screen.cells()[4], 'X');
  EXPECT_EQ(screen.cells()[5], 0x0C);
  // The end of the data: a cut sequence has no effect and is taken.
  const std::string cut = "\x1b[2";
  EXPECT_EQ(screen.feed(data(cut), cut.size(), true), cut.size());
  // After a 0x1A nothing more.
  const std::string end =
      "\x1a"
      "after";
  EXPECT_EQ(screen.feed(data(end), end.size(), false), 0u);
  EXPECT_TRUE(screen.state().ended);
  EXPECT_EQ(screen.feed(data(end) + 1, end.size() - 1, false), 0u);
}

TEST(StandardDecoder, AnimationsAreRecognised) {
  // Thirty full rows (rows 0-29), the cursor below them; thirty rows of
  // three characters.
  const std::string thirty(30 * 80, '-');
  std::string narrow;
  for (int i = 0; i < 30; ++i) narrow += "row\r\n";
  const std::string row(80, '#');  // a row's worth drawn over
  struct Case {
    const char* name;
    std::string bytes;
    bool animated;
  };
  const Case cases[] = {
      {"StillPicture", thirty, false},
      {"ClearFirstThenDraw", "\x1b[2J" + thirty, false},
      {"ClearAfterDrawing", "frame one\x1b[2Jframe two", true},
      {"HomeAndDrawOverThirtyRows", thirty + "\x1b[1;1H" + row, true},
      // Back exactly a screen above the lowest row drawn, the last not
      // counted; one row further counts.
      {"BackTwentyFourRows", thirty + "\x1b[6;1H" + row, false},
      {"BackTwentyFiveRows", thirty + "\x1b[5;1H" + row, true},
      {"UpThirtyRows", thirty + "\x1b[30A" + row, true},
      {"UpTenRows", thirty + "\x1b[10A" + row, false},
      {"BackAndNothingDrawn", thirty + "\x1b[1;1H", false},
      // A row's worth (80) of drawn cells drawn again, 79 not: a corner or
      // two drawn again is no animation.
      {"SeventyNineCellsAgain", thirty + "\x1b[1;1H" + row.substr(1), false},
      {"EightyCellsAgain", thirty + "\x1b[1;1H" + row, true},
      // Drawn into cells passed over before, as a box's sides drawn last.
      {"IntoCellsPassedOver", narrow + "\x1b[1;20H" + row, false},
      {"OverThreeDrawnCells", narrow + "\x1b[1;1H" + row, false},
      {"OverErasedCells", "\x1b[K" + narrow + "\x1b[1;1H" + row, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> grid;
    EXPECT_EQ(decode_standard(data(c.bytes), c.bytes.size(), 80, grid).animated,
              c.animated);
  }
}

}  // namespace
}  // namespace art
