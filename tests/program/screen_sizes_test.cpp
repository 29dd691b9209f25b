// Modern mode on screens of other sizes, end to end: packview run headless
// with --screen-size over a folder made here, its frame log read back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/art_fixtures.h"
#include "tests/support/headless_run.h"

namespace {

namespace fs = std::filesystem;
using headless_run::Script;
using test_support::FullSauce;
using test_support::Json;
using test_support::parse_json;
using test_support::TempDir;
using test_support::write_bytes;

// One frame as the log gives it: its size and the UTF-8 text of each row.
struct SizedFrame {
  int number = 0;
  int columns = 80, rows = 25;
  // The piece's look: its cells' lines and dots, and the colour plane's
  // rows as logged (empty when it is off).
  int cell_height = 16, dot_width = 8;
  std::vector<std::string> rgb;
  std::vector<std::u32string> text;  // every latched row, one char a cell

  // Cells `first` to `last` of `row`, blanks at the end cut; code page 437
  // glyphs beyond ASCII as '?'.
  std::string cells(int row, int first, int last) const {
    std::string out;
    for (int c = first; c <= last && c < static_cast<int>(text[row].size());
         ++c)
      out += text[row][c] < 0x80 ? static_cast<char>(text[row][c]) : '?';
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
  }
  std::string row(int r) const { return cells(r, 0, columns - 1); }
};

std::u32string Decoded(const std::string& utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? b : b & (0x3F >> (n - 1));
    for (int k = 1; k < n; ++k) c = c << 6 | (utf8[i + k] & 0x3F);
    out += c;
    i += n;
  }
  return out;
}

std::vector<SizedFrame> ReadFrames(const fs::path& log) {
  std::vector<SizedFrame> frames;
  for (const std::string& line : test_support::read_lines(log)) {
    if (line.empty()) continue;
    const Json j = parse_json(line);
    if (j.has("exit")) continue;
    SizedFrame f;
    f.number = j["frame"].as_int();
    if (j.has("screen")) {
      f.columns = j["screen"][0].as_int();
      f.rows = j["screen"][1].as_int();
    }
    if (j.has("cell_height")) f.cell_height = j["cell_height"].as_int();
    if (j.has("dot_width")) f.dot_width = j["dot_width"].as_int();
    if (j.has("rgb"))
      for (const Json& r : j["rgb"].array) f.rgb.push_back(r.string);
    for (const Json& r : j["text"].array) f.text.push_back(Decoded(r.string));
    if (j.has("more_text"))
      for (const Json& r : j["more_text"].array)
        f.text.push_back(Decoded(r.string));
    frames.push_back(std::move(f));
  }
  return frames;
}

constexpr int kPieces = 90;
constexpr int kMenuUp = 100;  // a retrace after the slide in

// "Piece number NN of the folder, forty cells", 40 characters.
std::string LongName(int n) {
  char name[64];
  std::snprintf(name, sizeof name, "Piece number %02d of the folder, forty ch",
                n);
  return name;
}

class ScreenSizes : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path top = dir_.path();
    fs::create_directories(top / "1996");
    write_bytes(top / "1996" / "inside.ans", "in 1996");
    for (int n = 0; n < kPieces; ++n) {
      char first_row[32];
      std::snprintf(first_row, sizeof first_row, "PREVIEW OF %02d\r\n", n);
      write_bytes(top / (LongName(n) + ".ans"), first_row);
    }
    FullSauce s;
    s.title = "A title";
    s.author = "An author";
    s.group = "A group";
    s.date = "20010203";
    write_bytes(top / "zz with sauce.ans",
                std::string("SAUCED\r\n\x1a") + test_support::sauce_trailer(s));
  }

  std::vector<SizedFrame> Run(const std::string& size, const Script& keys) {
    std::vector<SizedFrame> frames;
    headless_run::run_packview_reading(
        dir_.path(), keys.text(), {"--modern", "--screen-size", size}, 60,
        [&frames](const fs::path& log, headless_run::RunResult&) {
          frames = ReadFrames(log);
        });
    return frames;
  }

  TempDir dir_;
};

struct SizeCase {
  const char* size;
  int columns, rows;
  int list_rows;     // the entries one page shows
  bool whole_names;  // 40-character names show whole
  bool preview;
};

TEST_F(ScreenSizes, TheBrowserFillsTheModeThatFits) {
  const SizeCase cases[] = {
      {"80x25", 80, 25, 21, true, false},
      {"132x50", 132, 50, 46, true, true},
      {"240x80", 240, 80, 76, true, true},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.size);
    Script keys;
    keys.wait(kMenuUp).tap("down").wait(4);
    const int pressed = keys.now() - 4;
    const std::vector<SizedFrame> frames = Run(c.size, keys);
    ASSERT_GT(frames.size(), static_cast<size_t>(kMenuUp));
    const SizedFrame& last = frames.back();
    EXPECT_EQ(last.columns, c.columns);
    EXPECT_EQ(last.rows, c.rows);
    // The folder first, then the pieces: as many as the list's rows.
    EXPECT_EQ(last.cells(2, 3, 6), "1996");
    int listed = 0;
    for (int r = 2; r < c.rows - 2; ++r)
      if (last.text[r][1] != U' ') ++listed;
    EXPECT_EQ(listed, c.list_rows);
    EXPECT_NE(last.row(c.rows - 2).find("2 of " + std::to_string(kPieces + 2)),
              std::string::npos);
    if (c.whole_names) {
      EXPECT_NE(last.row(4).find(LongName(1)), std::string::npos);
    }
    // The year folder's year, in the year column.
    EXPECT_NE(last.row(2).find("1996"), last.row(2).rfind("1996"));
    if (!c.preview) continue;
    // Down highlights piece 00; its first row shows on the right within
    // two frames of the key.
    const int left = c.columns - std::min(80, c.columns - 60);
    int shown_at = 0;
    for (const SizedFrame& f : frames) {
      if (f.number > pressed &&
          f.cells(2, left, left + 20) == "PREVIEW OF 00") {
        shown_at = f.number;
        break;
      }
    }
    ASSERT_GT(shown_at, 0);
    EXPECT_LE(shown_at - pressed, 2);
  }
}

TEST_F(ScreenSizes, PTurnsThePreviewOffAndTheListTakesTheWidth) {
  Script keys;
  keys.wait(kMenuUp).tap("end").wait(2).tap("p").wait(3);
  const std::vector<SizedFrame> frames = Run("132x50", keys);
  ASSERT_FALSE(frames.empty());
  const SizedFrame& last = frames.back();
  // The last piece, with its record: author, group, title and the year of
  // its date, in columns the preview no longer takes.
  const std::string row = last.row(last.rows - 3);
  for (const char* field :
       {"zz with sauce", "An author", "A group", "A title", "2001"})
    EXPECT_NE(row.find(field), std::string::npos) << field << " in " << row;
  EXPECT_EQ(last.cells(2, 72, 131).find("PREVIEW"), std::string::npos);
}

TEST_F(ScreenSizes, TheViewerFillsTheModeAndPagesByItsHeight) {
  std::string tall;
  for (int row = 0; row < 300; ++row) {
    char line[16];
    std::snprintf(line, sizeof line, "ROW %03d\r\n", row);
    tall += line;
  }
  write_bytes(dir_.path() / "a tall piece.ans", tall);
  Script keys;
  keys.wait(kMenuUp).tap("down").wait(2).tap("enter").wait(20);
  const int opened = keys.now();
  keys.tap("pgdn").wait(150);
  const int paged = keys.now();
  const std::vector<SizedFrame> frames = Run("132x50", keys);
  ASSERT_GE(frames.size(), static_cast<size_t>(paged));
  const SizedFrame& view = frames[opened - 1];
  EXPECT_EQ(view.columns, 132);
  EXPECT_EQ(view.rows, 50);
  EXPECT_EQ(view.cells(0, 0, 20), "ROW 000");
  EXPECT_EQ(view.cells(49, 0, 20), "ROW 049");
  EXPECT_EQ(view.cells(50, 0, 20), "ROW 050");  // the row a scan uncovers
  // PgDn glides down by the 50 rows the screen has.
  const SizedFrame& after = frames[paged - 1];
  EXPECT_EQ(after.cells(0, 0, 20), "ROW 050");
  EXPECT_EQ(after.cells(49, 0, 20), "ROW 099");
}

// "ROW nnn" lines, each in `colour` (an SGR sequence's parameters).
std::string RowLines(int rows, const std::string& colour = "0") {
  std::string text;
  for (int row = 0; row < rows; ++row) {
    char line[48];
    std::snprintf(line, sizeof line, "\x1b[%smROW %03d\r\n", colour.c_str(),
                  row);
    text += line;
  }
  return text;
}

struct LookCase {
  const char* name;
  std::string colour;  // the SGR parameters of every line
  std::string font;    // the SAUCE record's font name
  uint8_t flags;       // the record's flags: 9-dot letter spacing
  int cell_height, dot_width;
  bool rgb;
  int whole_rows;  // the rows the 132x50 mode shows whole
};

// Pieces in a font of other cells, in 9-dot cells and in true colours fill
// a larger mode as one in the ROM's 8x16 font does: as many rows and
// columns as it has in their cells, PgDn pushing by its height.
TEST_F(ScreenSizes, TheViewerFillsTheModeInThePiecesOwnLook) {
  const LookCase cases[] = {
      {"a rom font", "0", "IBM VGA50", 0, 8, 8, false, 100},
      {"nine dots", "0", "IBM VGA", 0x04, 16, 9, false, 50},
      {"true colours", "38;2;255;0;0", "", 0, 16, 8, true, 50},
  };
  for (const LookCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir("look");
    FullSauce s;
    s.font = c.font;
    s.flags = c.flags;
    s.tinfo1 = 80;
    write_bytes(dir.path() / "piece.ans", RowLines(400, c.colour) + "\x1a" +
                                              test_support::sauce_trailer(s));
    Script keys;
    keys.wait(kMenuUp).tap("enter").wait(20);
    const int opened = keys.now();
    keys.tap("pgdn").wait(150);
    const int paged = keys.now();
    std::vector<SizedFrame> frames;
    headless_run::run_packview_reading(
        dir.path(), keys.text(), {"--modern", "--screen-size", "132x50"}, 60,
        [&frames](const fs::path& log, headless_run::RunResult&) {
          frames = ReadFrames(log);
        });
    ASSERT_GE(frames.size(), static_cast<size_t>(paged));
    const SizedFrame& view = frames[opened - 1];
    EXPECT_EQ(view.columns, 132);
    EXPECT_EQ(view.rows, 50);
    EXPECT_EQ(view.cell_height, c.cell_height);
    EXPECT_EQ(view.dot_width, c.dot_width);
    ASSERT_GT(view.text.size(), static_cast<size_t>(c.whole_rows));
    EXPECT_EQ(view.cells(0, 0, 20), "ROW 000");
    EXPECT_EQ(view.cells(c.whole_rows - 1, 0, 20),
              "ROW " + std::string(c.whole_rows - 1 < 100 ? "0" : "") +
                  std::to_string(c.whole_rows - 1));
    if (c.rgb) {
      // Every latched row holds the mode's 132 cells of colours, red on
      // the piece's cells.
      ASSERT_EQ(view.rgb.size(), 26u);
      EXPECT_EQ(view.rgb[0].size(), 132u * 12);
      EXPECT_EQ(view.rgb[0].substr(0, 6), "ff0000");
    } else {
      EXPECT_TRUE(view.rgb.empty());
    }
    const SizedFrame& after = frames[paged - 1];
    EXPECT_EQ(after.cells(0, 0, 20),
              "ROW " + std::string(c.whole_rows < 100 ? "0" : "") +
                  std::to_string(c.whole_rows));
  }
}

// The key script's resize, as a terminal or a window resized reports it:
// the menu takes the mode that fits at its next frame, and back; the
// viewer keeps its row through a resize each way.
TEST_F(ScreenSizes, AResizeSetsTheModeThatFitsInTheMenuAndTheViewer) {
  write_bytes(dir_.path() / "a tall piece.ans", RowLines(300));
  Script keys;
  keys.wait(kMenuUp).resize("132x50");
  const int larger = keys.now();
  keys.wait(10).resize("80x25");
  const int smaller = keys.now();
  keys.wait(10).tap("down").wait(2).tap("enter").wait(20);
  keys.tap("pgdn").wait(100);  // 25 rows down
  keys.resize("200x60");
  const int viewing_larger = keys.now();
  keys.wait(10).resize("100x30");
  const int viewing_smaller = keys.now();
  keys.wait(10);
  const int last = keys.now();
  const std::vector<SizedFrame> frames = Run("80x25", keys);
  ASSERT_GE(frames.size(), static_cast<size_t>(last));
  // The frame after the resize's retrace shows the new mode.
  auto first_after = [&](int from, int columns) {
    for (const SizedFrame& f : frames)
      if (f.number > from && f.columns == columns) return f.number;
    return 0;
  };
  EXPECT_EQ(frames[larger - 1].columns, 80);
  EXPECT_EQ(first_after(larger, 132), larger + 1);
  const SizedFrame& menu = frames[larger];
  EXPECT_EQ(menu.rows, 50);
  EXPECT_EQ(menu.cells(1, 3, 6), "Name");
  EXPECT_EQ(first_after(smaller, 80), smaller + 1);
  EXPECT_EQ(frames[smaller].cells(1, 3, 6), "Name");

  const SizedFrame& before = frames[viewing_larger - 1];
  EXPECT_EQ(before.columns, 80);
  EXPECT_EQ(before.cells(0, 0, 10), "ROW 025");
  // Each resize sets its mode within two frames; the mode set blanks the
  // screen for the frame of the set, and the view then stands where it
  // stood, on as many rows as the mode has.
  struct Step {
    int at, until;  // the resize's retrace, the last frame before the next
    int columns, rows;
    const char* last_row;
  };
  const Step steps[] = {{viewing_larger, viewing_smaller, 200, 60, "ROW 084"},
                        {viewing_smaller, last, 100, 30, "ROW 054"}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.columns);
    const int set = first_after(step.at, step.columns);
    ASSERT_GT(set, 0);
    EXPECT_LE(set, step.at + 2);
    const SizedFrame& view = frames[step.until - 1];
    EXPECT_EQ(view.columns, step.columns);
    EXPECT_EQ(view.rows, step.rows);
    EXPECT_EQ(view.cells(0, 0, 10), "ROW 025");
    EXPECT_EQ(view.cells(step.rows - 1, 0, 10), step.last_row);
  }
}

// A BIN 202 columns wide (its record's width, 101 pairs) and 400 rows: each
// row names itself at its left edge and ends with "END" in its last cells.
std::string WideBin(const std::string& font = "", int rows = 400) {
  constexpr int kColumns = 202;
  const int kRows = rows;
  std::string bin;
  for (int row = 0; row < kRows; ++row) {
    char name[16];
    std::snprintf(name, sizeof name, "ROW %03d", row);
    std::string cells(kColumns, ' ');
    cells.replace(0, std::strlen(name), name);
    cells.replace(kColumns - 3, 3, "END");
    for (char c : cells) {
      bin += c;
      bin += '\x07';
    }
  }
  FullSauce s;
  s.data_type = 5;  // BinaryText
  s.file_type = kColumns / 2;
  s.font = font;
  return bin + "\x1a" + test_support::sauce_trailer(s);
}

struct ZoomCase {
  const char* size;
  const char* font;  // the record's font name
  int piece_rows;
  int columns, rows;  // the mode that fits
  int zoomed_rows;    // 202 columns in its shape, as tall as the piece
  int cell_height;
  int top;  // the row PgDn glides to
};

TEST_F(ScreenSizes, ZSetsTheModeOfThePiecesWidthAndBack) {
  const ZoomCase cases[] = {
      {"80x25", "", 400, 80, 25, 63, 16, 25},    // 202 * 25 / 80 = 63.1
      {"132x50", "", 400, 132, 50, 77, 16, 50},  // 202 * 50 / 132 = 76.5
      // In the ROM's 8x8 font: twice the rows in each mode.
      {"80x25", "IBM VGA50", 400, 80, 25, 63, 8, 50},
      {"132x50", "IBM VGA50", 400, 132, 50, 77, 8, 100},
      // A piece shorter than the shape's rows: a mode of its rows, the
      // last before the shape's taken whole, down to 25.
      {"132x50", "", 50, 132, 50, 50, 16, 0},
      {"132x50", "", 76, 132, 50, 76, 16, 26},
      {"132x50", "", 77, 132, 50, 77, 16, 27},
      {"132x50", "", 20, 132, 50, 25, 16, 0},
  };
  for (const ZoomCase& c : cases) {
    SCOPED_TRACE(std::string(c.size) + " " + c.font + " " +
                 std::to_string(c.piece_rows));
    write_bytes(dir_.path() / "a wide piece.bin",
                WideBin(c.font, c.piece_rows));
    Script keys;
    keys.wait(kMenuUp).tap("down").wait(2).tap("enter").wait(20);
    keys.tap("pgdn").wait(150);  // the view glides down a screen
    const int before = keys.now();
    keys.tap("z").wait(3);
    const int zoomed = keys.now();
    keys.tap("z").wait(3);
    const int back = keys.now();
    const std::vector<SizedFrame> frames = Run(c.size, keys);
    ASSERT_GE(frames.size(), static_cast<size_t>(back));
    const SizedFrame& was = frames[before - 1];
    const SizedFrame& wide = frames[zoomed - 1];
    const SizedFrame& after = frames[back - 1];
    EXPECT_EQ(was.columns, c.columns);
    EXPECT_EQ(wide.columns, 202);
    EXPECT_EQ(wide.rows, c.zoomed_rows);
    EXPECT_EQ(wide.cell_height, c.cell_height);
    // The whole width shows, from the row the view stood at: a screen's
    // rows down.
    const std::string top = was.cells(0, 0, 10);
    char row[16];
    std::snprintf(row, sizeof row, "ROW %03d", c.top);
    EXPECT_EQ(top, row);
    // A piece the zoomed mode shows whole shows from its top.
    EXPECT_EQ(wide.cells(0, 0, 10),
              c.piece_rows <= c.zoomed_rows ? "ROW 000" : top);
    EXPECT_EQ(wide.cells(0, 199, 201), "END");
    EXPECT_EQ(after.columns, c.columns);
    EXPECT_EQ(after.rows, c.rows);
    EXPECT_EQ(after.cells(0, 0, 10), top);
  }
}

}  // namespace
