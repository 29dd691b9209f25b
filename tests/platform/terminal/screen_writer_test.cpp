#include "platform/terminal/private/screen_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pc::terminal {
namespace {

// A frame in the standard colours: row r of the page filled with the
// letter 'A' + r in attribute 0x07, cursor hidden.
Frame lettered_frame() {
  Frame f;
  for (int r = 0; r < kFrameRows; ++r) {
    for (int c = 0; c < 80; ++c) {
      f.cells[r * kRowBytes + 2 * c] = static_cast<uint8_t>('A' + r);
      f.cells[r * kRowBytes + 2 * c + 1] = 0x07;
    }
  }
  Dac dac;
  load_standard_dac(dac);
  AttributeController attr;
  load_standard_attributes(attr);
  for (int i = 0; i < 16; ++i) f.colours[i] = dac.rgb[attr.palette[i]];
  return f;
}

// Removes the control sequences the writer makes itself (CSI ... final).
// The text of each line a message puts at the start of a row.
std::vector<std::string> message_lines(const std::string& s) {
  std::vector<std::string> lines;
  size_t at = 0;
  while ((at = s.find(";1H", at)) != std::string::npos) {
    at += 3;
    const size_t end = s.find('\x1b', at);
    lines.push_back(s.substr(at, end == std::string::npos ? end : end - at));
  }
  return lines;
}

std::string without_sequences(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
      i += 2;
      while (i < s.size() && !(s[i] >= 0x40 && s[i] <= 0x7E)) ++i;
      continue;
    }
    out += s[i];
  }
  return out;
}

TEST(RowRounding, FromScanLineEightThePageShowsFromItsSecondRow) {
  for (int scan = 0; scan < 16; ++scan) {
    Frame f = lettered_frame();
    f.scan = static_cast<uint8_t>(scan);
    const ShownScreen s = compose(f);
    const char top = scan >= 8 ? 'B' : 'A';
    EXPECT_EQ(s.cells[0].ch, top) << "scan " << scan;
    EXPECT_EQ(s.cells[24 * kScreenColumns].ch, top + 24) << "scan " << scan;
  }
}

TEST(RowRounding, CursorMovesWithTheRowsAndHidesAboveThem) {
  Frame f = lettered_frame();
  f.cursor_visible = true;
  f.cursor_col = 5;
  f.cursor_row = 3;
  f.scan = 9;
  ShownScreen s = compose(f);
  EXPECT_TRUE(s.cursor_visible);
  EXPECT_EQ(s.cursor_row, 2);
  f.cursor_row = 0;
  EXPECT_FALSE(compose(f).cursor_visible);
}

TEST(Colours, DacAndAttributeTableGiveTheCellColours) {
  Frame f = lettered_frame();
  f.cells[1] = 0x1E;  // yellow on blue
  f.cells[3] = 0x8F;  // blink, white on black
  f.colours[1] = {0, 0, 63};
  f.colours[14] = {63, 63, 21};
  ShownScreen s = compose(f);
  EXPECT_EQ(s.cells[0].fg, 0xFFFF55u);
  EXPECT_EQ(s.cells[0].bg, 0x0000FFu);
  EXPECT_TRUE(s.cells[1].blink);
  EXPECT_EQ(s.cells[1].bg, 0x000000u);
  // With blink off, bit 7 selects the bright backgrounds instead.
  f.blink_enabled = false;
  s = compose(f);
  EXPECT_FALSE(s.cells[1].blink);
  EXPECT_EQ(s.cells[1].bg, dac_colour(f.colours[8]));
}

TEST(Colours, ThePlanesTrueColoursReachTheTerminal) {
  Frame f = lettered_frame();
  f.plane.fore.assign(kFrameRows * kScreenColumns, kPlaneTextColour);
  f.plane.back = f.plane.fore;
  f.cells[1] = 0x1E;
  f.plane.fore[0] = 0x123456;  // cell (0, 0): both colours its own
  f.plane.back[0] = 0xFEDCBA;
  f.plane.back[1] = 0x010203;  // cell (0, 1): the foreground from attribute 7
  f.plane.fore[kScreenColumns + 2] = 0xAA5500;  // the page's row 1
  ShownScreen s = compose(f);
  EXPECT_EQ(s.cells[0].fg, 0x123456u);
  EXPECT_EQ(s.cells[0].bg, 0xFEDCBAu);
  EXPECT_EQ(s.cells[1].fg, dac_colour(f.colours[7]));
  EXPECT_EQ(s.cells[1].bg, 0x010203u);
  EXPECT_EQ(s.cells[kScreenColumns + 2].fg, 0xAA5500u);
  // Scrolled to the page's second row, the plane's row 1 is on top.
  f.scan = 8;
  s = compose(f);
  EXPECT_EQ(s.cells[2].fg, 0xAA5500u);

  // As 24-bit colour where announced, else the nearest of 256.
  f.scan = 0;
  s = compose(f);
  ScreenWriter full(ColourDepth::kTrueColour), reduced(ColourDepth::k256);
  const std::string wide = full.update(s), narrow = reduced.update(s);
  EXPECT_NE(wide.find("38;2;18;52;86;48;2;254;220;186m"), std::string::npos);
  EXPECT_NE(narrow.find("38;5;" + std::to_string(xterm256_index(0x123456)) +
                        ";48;5;" + std::to_string(xterm256_index(0xFEDCBA))),
            std::string::npos);
}

TEST(Colours, NearestOfThe256ColourPalette) {
  struct Case {
    uint32_t rgb;
    int index;
  };
  // clang-format off
  const Case cases[] = {
    {0x000000, 16},   // cube black
    {0xFFFFFF, 231},  // cube white
    {0xAA0000, 124},  // VGA red: cube 175,0,0
    {0x0000AA, 19},
    {0x555555, 240},  // VGA dark grey: grey ramp 88
    {0xAAAAAA, 248},  // VGA light grey: grey ramp 168
    {0xFFFF55, 227},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(xterm256_index(c.rgb), c.index) << std::hex << c.rgb;
  }
}

TEST(Differ, FirstUpdateDrawsAllThenNothingChangedWritesNothing) {
  ScreenWriter w(ColourDepth::kTrueColour);
  const ShownScreen s = compose(lettered_frame());
  const std::string first = w.update(s);
  EXPECT_NE(first.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(without_sequences(first).size(), 80u * 25u);
  EXPECT_NE(first.find("38;2;170;170;170"), std::string::npos);
  EXPECT_EQ(w.update(s), "");
}

// The corners and edges count: a changed cell in the last column or on the
// last row is written like any other.
TEST(Differ, OneChangedCellGivesOneShortUpdate) {
  struct Case {
    int row, col;
    const char* update;  // cursor to the cell, the glyph in the set colours
  };
  const Case cases[] = {
      {0, 0, "\x1b[1;1Hz"},
      {3, 10, "\x1b[4;11Hz"},
      {0, 79, "\x1b[1;80Hz"},
      {24, 79, "\x1b[25;80Hz"},
  };
  for (const Case& c : cases) {
    ScreenWriter w(ColourDepth::kTrueColour);
    w.set_size(80, 25);
    ShownScreen s = compose(lettered_frame());
    w.update(s);
    s.cells[c.row * kScreenColumns + c.col].ch = 'z';
    EXPECT_EQ(w.update(s), c.update) << c.row << "," << c.col;
    EXPECT_EQ(w.update(s), "") << c.row << "," << c.col;
  }
}

TEST(Differ, ColourChangeRewritesOnlyTheCellsOfThatColour) {
  ScreenWriter w(ColourDepth::k256);
  Frame f = lettered_frame();
  f.cells[1] = 0x01;  // one cell in blue
  w.update(compose(f));
  f.colours[1] = {10, 10, 10};  // the palette turns grey
  const std::string update = w.update(compose(f));
  EXPECT_EQ(without_sequences(update), "A");
  EXPECT_NE(update.find("38;5;"), std::string::npos);
}

TEST(Differ, CursorIsShownWhereTheProgramPutsIt) {
  ScreenWriter w(ColourDepth::kTrueColour);
  ShownScreen s = compose(lettered_frame());
  w.update(s);
  s.cursor_visible = true;
  s.cursor_col = 4;
  s.cursor_row = 1;
  EXPECT_EQ(w.update(s), "\x1b[2;5H\x1b[?25h");
  EXPECT_EQ(w.update(s), "");
  s.cursor_visible = false;
  EXPECT_EQ(w.update(s), "\x1b[?25l");
}

TEST(Differ, ResizeRedrawsCenteredAndTooSmallAsksForRoom) {
  ScreenWriter w(ColourDepth::kTrueColour);
  ShownScreen s = compose(lettered_frame());
  w.update(s);
  w.set_size(100, 30);
  const std::string redraw = w.update(s);
  EXPECT_NE(redraw.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(redraw.find("\x1b[3;11H"), std::string::npos);  // centred
  EXPECT_EQ(without_sequences(redraw).size(), 80u * 25u);

  w.set_size(60, 20);
  const std::string message = w.update(s);
  EXPECT_NE(message.find("at least 80x25"), std::string::npos);
  for (const std::string& line : message_lines(message))
    EXPECT_LE(line.size(), 60u) << line;
  s.cells[0].ch = 'q';
  EXPECT_EQ(w.update(s), "");  // once, and no picture meanwhile

  w.set_size(80, 25);
  const std::string back = w.update(s);
  EXPECT_NE(back.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(without_sequences(back).substr(0, 2), "qA");
}

// A writer that may crop: on 24 rows it shows rows 1 to 24 of the screen
// from the terminal's top and hides a cursor on the 25th; 23 rows still ask
// for room, and 25 or more show the whole screen as before.
TEST(Differ, CroppingWriterShowsTwentyFourRows) {
  struct Case {
    int cols, rows;
    int shown_rows;  // 0: the request for room
    const char* at;  // where the first row goes
  };
  const Case cases[] = {
      {80, 24, 24, "\x1b[1;1H"}, {100, 24, 24, "\x1b[1;11H"},
      {80, 25, 25, "\x1b[1;1H"}, {80, 27, 25, "\x1b[2;1H"},
      {80, 23, 0, nullptr},      {79, 24, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
    ScreenWriter w(ColourDepth::kTrueColour, 24);
    w.set_size(c.cols, c.rows);
    ShownScreen s = compose(lettered_frame());
    const std::string update = w.update(s);
    if (c.shown_rows == 0) {
      EXPECT_NE(update.find("at least 80x24"), std::string::npos) << update;
      continue;
    }
    EXPECT_NE(update.find(c.at), std::string::npos);
    const std::string text = without_sequences(update);
    ASSERT_EQ(text.size(), 80u * c.shown_rows);
    EXPECT_EQ(text.back(), 'A' + c.shown_rows - 1);
    // The cursor on the 25th row shows only where that row does.
    s.cursor_visible = true;
    s.cursor_col = 0;
    s.cursor_row = 24;
    EXPECT_EQ(w.update(s).find("\x1b[?25h") != std::string::npos,
              c.shown_rows == 25);
  }
}

// A wide logical screen shows as many of its columns as the terminal has,
// from the start's column on, or its last ones near the right end; 80
// columns show only the 80 from the start.
TEST(WideScreen, ATerminalWiderThan80ShowsMoreColumns) {
  struct Case {
    int most_columns, column;
    int columns, from;  // what shows: how many, from which logical column
  };
  const Case cases[] = {
      {120, 0, 120, 0},  {120, 30, 120, 30}, {120, 90, 120, 52},
      {200, 50, 172, 0}, {80, 50, 80, 50},
  };
  constexpr int kPitch = 172;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.most_columns) + " columns from " +
                 std::to_string(c.column));
    Frame f = lettered_frame();
    f.pitch = kPitch;
    f.column = static_cast<uint16_t>(c.column);
    f.wide.assign(static_cast<size_t>(kFrameRows) * kPitch * 2, 0x07);
    for (int r = 0; r < kFrameRows; ++r)
      for (int col = 0; col < kPitch; ++col)
        f.wide[(r * kPitch + col) * 2] = static_cast<uint8_t>(col);
    // The 80 from the start, as the machine latches them.
    for (int r = 0; r < kFrameRows; ++r)
      for (int col = 0; col < 80; ++col)
        f.cells[r * kRowBytes + 2 * col] = static_cast<uint8_t>(c.column + col);
    const ShownScreen s = compose(f, c.most_columns);
    ASSERT_EQ(s.columns, c.columns);
    ASSERT_EQ(s.cells.size(), static_cast<size_t>(c.columns) * 25);
    EXPECT_EQ(s.cells[0].ch, c.from);
    EXPECT_EQ(s.cells[24 * c.columns + c.columns - 1].ch,
              c.from + c.columns - 1);

    ScreenWriter w(ColourDepth::kTrueColour);
    w.set_size(c.most_columns, 25);
    const std::string update = w.update(s);
    EXPECT_EQ(without_sequences(update).size() % 25, 0u);
    // Back to an 80-column frame: all of it drawn again, centred.
    const std::string narrow = w.update(compose(lettered_frame()));
    if (c.columns == 80) continue;
    EXPECT_NE(narrow.find("\x1b[2J"), std::string::npos);
    EXPECT_NE(narrow.find("\x1b[1;" +
                          std::to_string((c.most_columns - 80) / 2 + 1) + "H"),
              std::string::npos);
  }
}

// However small the terminal, the request for room reads from its first
// words on, whole words a line where they fit, never wider than a line.
TEST(Differ, TooSmallMessageWrapsToTheTerminal) {
  struct Case {
    int cols, rows;
    const char* first_line;
    bool complete;  // the whole message fits
  };
  const Case cases[] = {
      {79, 25,
       "packview needs a terminal of at least 80x25 (this one is "
       "79x25)",
       true},
      {40, 10, "packview needs a terminal of at least", true},
      {20, 3, "packview needs a", false},
      {5, 2, "packv", false},
      {1, 1, "p", false},
  };
  for (const Case& c : cases) {
    ScreenWriter w(ColourDepth::kTrueColour);
    w.set_size(c.cols, c.rows);
    const std::vector<std::string> lines =
        message_lines(w.update(compose(lettered_frame())));
    ASSERT_FALSE(lines.empty()) << c.cols << "x" << c.rows;
    EXPECT_EQ(lines[0], c.first_line) << c.cols << "x" << c.rows;
    EXPECT_LE(lines.size(), static_cast<size_t>(c.rows));
    std::string joined;
    for (const std::string& line : lines) {
      EXPECT_LE(line.size(), static_cast<size_t>(c.cols)) << line;
      joined += line;
    }
    const std::string size =
        std::to_string(c.cols) + "x" + std::to_string(c.rows) + ")";
    EXPECT_EQ(
        joined.size() >= size.size() &&
            joined.compare(joined.size() - size.size(), size.size(), size) == 0,
        c.complete)
        << joined;
  }
}

TEST(Safety, EveryByteOfACellShowsAsAGlyph) {
  // A name or a file holding ESC, BEL, CSI (0x9B) and the rest: none may
  // reach the terminal as a control character.
  Frame f = lettered_frame();
  for (int i = 0; i < 256; ++i) {
    f.cells[(i / 80) * kRowBytes + 2 * (i % 80)] = static_cast<uint8_t>(i);
  }
  ScreenWriter w(ColourDepth::kTrueColour);
  const std::string text = without_sequences(w.update(compose(f)));
  size_t i = 0;
  int glyphs = 0;
  while (i < text.size()) {
    const auto b = static_cast<uint8_t>(text[i]);
    ASSERT_FALSE(b < 0x20 || b == 0x7F) << "control byte " << int{b};
    char32_t cp = b;
    size_t len = 1;
    if (b >= 0xE0) {
      cp = b & 0x0F;
      len = 3;
    } else if (b >= 0xC0) {
      cp = b & 0x1F;
      len = 2;
    } else {
      ASSERT_LT(b, 0x80) << "stray continuation byte";
    }
    for (size_t k = 1; k < len; ++k) {
      cp = cp << 6 | (static_cast<uint8_t>(text[i + k]) & 0x3F);
    }
    ASSERT_FALSE(cp >= 0x80 && cp < 0xA0)
        << "C1 control U+" << std::hex << static_cast<uint32_t>(cp);
    i += len;
    ++glyphs;
  }
  EXPECT_EQ(glyphs, 80 * 25);
}

}  // namespace
}  // namespace pc::terminal

namespace pc::terminal {
namespace {

// A frame of a `columns` x `rows` mode whose every cell holds 'a' + its row
// (mod 26), and a '#' in the last cell of the mode.
Frame mode_frame(int columns, int rows) {
  Machine machine;
  Machine::make_current(&machine);
  EXPECT_TRUE(set_text_mode(columns, rows));
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c)
      txtscr[(r * columns + c) * 2] = static_cast<uint8_t>('a' + r % 26);
  txtscr[(rows * columns - 1) * 2] = '#';
  Frame f = machine.latch_frame();
  Machine::make_current(nullptr);
  return f;
}

TEST(LargeModes, EveryRowAndColumnOfTheModeIsShown) {
  const ShownScreen s = compose(mode_frame(200, 60));
  ASSERT_EQ(s.columns, 200);
  ASSERT_EQ(s.rows, 60);
  EXPECT_EQ(s.cells[59 * 200 + 198].ch, 'a' + 59 % 26);
  EXPECT_EQ(s.cells[59 * 200 + 199].ch, '#');
  ScreenWriter w(ColourDepth::kTrueColour);
  w.set_size(200, 60);
  const std::string out = without_sequences(w.update(s));
  EXPECT_EQ(out.size(), 200u * 60u);
  EXPECT_EQ(out.back(), '#');
}

TEST(LargeModes, ATerminalMadeSmallerShowsWhatFitsUntilTheModeFollows) {
  ScreenWriter w(ColourDepth::kTrueColour);
  w.set_size(100, 30);
  // The 200x60 mode still showing: its top left 100x30 cells, from the
  // terminal's top left.
  const std::string out = w.update(compose(mode_frame(200, 60)));
  EXPECT_EQ(without_sequences(out).size(), 100u * 30u);
  EXPECT_EQ(w.origin_col(), 0);
  EXPECT_EQ(w.origin_row(), 0);
  EXPECT_EQ(out.find('#'), std::string::npos);
  // Then the 100x30 mode, centred as ever and whole.
  const std::string next =
      without_sequences(w.update(compose(mode_frame(100, 30))));
  EXPECT_EQ(next.size(), 100u * 30u);
  EXPECT_EQ(next.back(), '#');
}

}  // namespace
}  // namespace pc::terminal
