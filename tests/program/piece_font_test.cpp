// The font a piece names in its SAUCE record, through the whole program on
// the headless back-end: the viewer shows it in standard mode, the menu
// gets the system's font back, classic mode never changes the font.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/headless_run.h"
#include "tests/support/menu_helpers.h"

namespace headless_run {
namespace {

constexpr int kMenuReady = 100;

// A line of ANSI art behind which a character record names `font`.
std::string art_in_font(const std::string& font) {
  std::string record = sauce_record("Font", "artist");
  record[94] = 1;  // character
  record[95] = 1;  // ANSI
  record[96] = 80;
  record.replace(106, font.size(), font);
  return "\x1b[1;33mHELLO\x1b[0m\r\n\x1a" + record;
}

// The text of row `row` of a frame's screen.
std::string row_text(const Frame& frame, int row) {
  std::string text;
  for (int col = 0; col < 80; ++col)
    text += static_cast<char>(frame.ch(row, col));
  return text;
}

// A font that is not shown says so on the viewer's bottom row.
TEST(PieceFont, TheViewerShowsTheNamedRomFontAndTheMenuTheSystemsOwn) {
  struct Case {
    std::string name;
    std::string font;  // the frame log's name for it, "" for none
    int cell_height;
    bool notice = false;  // the bottom row says the font is not shown
  };
  const Case cases[] = {
      {"IBM VGA50", "vga8x8", 8},
      {"IBM EGA", "vga8x14", 14},
      {"IBM VGA 866", "vga8x16-866", 16},
      {"IBM EGA43 850", "vga8x8-850", 8},
      {"IBM VGA", "", 16},
      {"Amiga Topaz 1+", "", 16, true},  // not available: the VGA font
  };
  Script script;
  script.wait(kMenuReady).tap("enter").wait(30);
  const int viewing = script.now();
  script.tap("esc").wait(30);
  const int menu = script.now();
  script.tap("esc").wait(300);
  for (const Case& c : cases) {
    TempDir pack;
    write_bytes(pack / "FONT.ANS", art_in_font(c.name));
    const RunResult run =
        run_packview(pack.path(), script.text(), {"--decoder=standard"});
    ASSERT_EQ(run.status, 0) << run.stderr_text;
    const Frame& shown = run.frame(viewing);
    ASSERT_EQ(shown.ch(0, 0), 'H') << c.name;
    EXPECT_EQ(shown.font, c.font) << c.name;
    EXPECT_EQ(shown.cell_height, c.cell_height) << c.name;
    const size_t said =
        row_text(shown, 24).find("font \"" + c.name + "\" is not available");
    EXPECT_EQ(said != std::string::npos, c.notice)
        << c.name << ": " << row_text(shown, 24);
    EXPECT_EQ(run.frame(menu).font, "") << c.name;
    EXPECT_EQ(run.frame(menu).cell_height, 16) << c.name;

    if (c.font.empty()) continue;
    const RunResult classic = run_packview(pack.path(), script.text());
    ASSERT_EQ(classic.status, 0) << classic.stderr_text;
    for (const Frame& f : classic.frames) ASSERT_EQ(f.font, "") << c.name;
  }
}

// Cells shorter than 16 lines latch as many rows as the 400 scan lines
// touch, and the frame log gives them; End brings the last row of the art
// down to the bottom scan line.
TEST(PieceFont, ShortCellsFillTheScreenToTheLastRow) {
  struct Case {
    std::string name;
    int cell_height;
    int rows;  // latched
  };
  const Case cases[] = {
      {"IBM VGA50", 8, 51},
      {"IBM EGA", 14, 30},
      {"IBM VGA", 16, 26},
  };
  std::string art;
  for (int i = 0; i < 60; ++i) {
    art += "\x1b[" + std::to_string(31 + i % 7) + ";1mLine " +
           std::to_string(100 + i).substr(1) + "\r\n";
  }
  std::string record = sauce_record("Rows", "artist");
  record[94] = 1;  // character
  record[95] = 1;  // ANSI
  record[96] = 80;
  Script script;
  script.wait(kMenuReady).tap("enter").wait(30);
  const int opened = script.now();
  script.tap("end").wait(250);
  const int bottom = script.now();
  script.tap("esc").wait(30).tap("esc").wait(300);
  for (const Case& c : cases) {
    TempDir pack;
    std::string named = record;
    named.replace(106, c.name.size(), c.name);
    write_bytes(pack / "ROWS.ANS", art + "\x1a" + named);
    const RunResult run =
        run_packview(pack.path(), script.text(), {"--modern"});
    ASSERT_EQ(run.status, 0) << run.stderr_text;
    const Frame& top = run.frame(opened);
    ASSERT_EQ(top.cell_height, c.cell_height) << c.name;
    ASSERT_EQ(top.more_rows, c.rows - 26) << c.name;
    for (int row = 0; row < c.rows; ++row)
      ASSERT_EQ(top.ch(row, 5), '0' + row / 10 % 10) << c.name << ' ' << row;

    // At the end the last line of the art ends on the screen's last line.
    const Frame& end = run.frame(bottom);
    const int lines = 400 + end.scan;
    ASSERT_EQ(lines % c.cell_height, 0) << c.name;
    const int last = lines / c.cell_height - 1;
    EXPECT_EQ(end.ch(last, 5), '5') << c.name;
    EXPECT_EQ(end.ch(last, 6), '9') << c.name;
  }
}

}  // namespace
}  // namespace headless_run
