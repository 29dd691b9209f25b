// The renderer against small golden pictures, and the rules of the VGA text
// display it follows: scan lines, blinking, the cursor, the DAC's colours.
#include "platform/render/renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#include "tests/platform/render/render_test_support.h"

namespace {

using pc::Frame;
using pc::render::Image;
using render_test::blank_frame;
using render_test::crop;
using render_test::put_text;
using render_test::render;

// Rows labelled with their number, each on its own background, so that the
// first and last rows on screen show which scan lines made it.
Frame labelled_rows(uint8_t scan) {
  Frame frame = blank_frame();
  for (int row = 0; row < pc::kFrameRows; ++row) {
    char label[9];
    std::snprintf(label, sizeof label, "ROW %02d\xDB", row);
    put_text(&frame, row, 0, label,
             static_cast<uint8_t>((row % 7 + 1) << 4 | 0x0F));
  }
  frame.scan = scan;
  return frame;
}

struct GoldenCase {
  const char* name;
  bool nine_dot;
  std::function<Frame()> frame;
  int x, y, w, h;  // the part of the picture kept as the reference
};

const GoldenCase kGoldenCases[] = {
    // Every glyph of the code page, in four colour pairs.
    {"glyph_rows", false,
     [] {
       Frame frame = blank_frame();
       const uint8_t attrs[] = {0x07, 0x1F, 0x4E, 0x2A};
       for (int c = 0; c < 256; ++c) {
         frame.cells[2 * c] = static_cast<uint8_t>(c);
         frame.cells[2 * c + 1] = attrs[c / 80];
       }
       return frame;
     },
     0, 0, 640, 64},
    // Preset row scan: with 0 rows 0-24 fill the screen; with 8 the top row
    // shows its lower half and row 25 its upper half; with 15 only the last
    // line of row 0 and the first 15 of row 25.
    {"scan_0", false, [] { return labelled_rows(0); }, 0, 0, 64, 400},
    {"scan_8", false, [] { return labelled_rows(8); }, 0, 0, 64, 400},
    {"scan_15", false, [] { return labelled_rows(15); }, 0, 0, 64, 400},
    // 9-dot cells: the line-drawing characters 0xC0-0xDF join up through
    // their ninth column; the shades 0xB0-0xBF and letters do not, and
    // M, W, m and w take the 9x16 font's shapes.
    {"nine_dot_lines", true,
     [] {
       Frame frame = blank_frame();
       for (int c = 0; c < 48; ++c) {
         frame.cells[2 * c] =
             static_cast<uint8_t>(c < 32 ? 0xC0 + c : 0xB0 + c - 32);
         frame.cells[2 * c + 1] = 0x1E;
       }
       put_text(&frame, 0, 48, "MWmw\xC4\xC4\xCD\xCD", 0x1E);
       return frame;
     },
     0, 0, 9 * 56, 16},
    // Attribute bit 7: blinking text in its shown and hidden halves of the
    // cycle, and as a bright background when blinking is off.
    {"blink_on", false,
     [] {
       Frame frame = blank_frame();
       put_text(&frame, 0, 0, "Blink", 0xCE);
       put_text(&frame, 0, 6, "steady", 0x4E);
       frame.number = 3;
       return frame;
     },
     0, 0, 160, 16},
    {"blink_off", false,
     [] {
       Frame frame = blank_frame();
       put_text(&frame, 0, 0, "Blink", 0xCE);
       put_text(&frame, 0, 6, "steady", 0x4E);
       frame.number = 19;
       return frame;
     },
     0, 0, 160, 16},
    {"blink_disabled", false,
     [] {
       Frame frame = blank_frame();
       put_text(&frame, 0, 0, "Blink", 0xCE);
       put_text(&frame, 0, 6, "steady", 0x4E);
       frame.number = 19;
       frame.blink_enabled = false;
       return frame;
     },
     0, 0, 160, 16},
    // The usual underline cursor on lines 13 and 14 of its cell, drawn in
    // the cell's foreground colour.
    {"cursor", false,
     [] {
       Frame frame = blank_frame();
       put_text(&frame, 1, 0, "C:\\>", 0x07);
       put_text(&frame, 1, 4, "x", 0x1E);
       frame.cursor_visible = true;
       frame.cursor_col = 4;
       frame.cursor_row = 1;
       frame.cursor_start = 13;
       frame.cursor_end = 14;
       return frame;
     },
     0, 16, 48, 16},
};

void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

class GoldenTest : public testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenTest, MatchesReference) {
  const GoldenCase& c = GetParam();
  auto renderer = render_test::vga_renderer(c.nine_dot);
  if (!renderer) GTEST_SKIP() << "the VGA font (fonts-pc) is not installed";
  render_test::expect_golden(
      c.name, crop(render(*renderer, c.frame()), c.x, c.y, c.w, c.h));
}

INSTANTIATE_TEST_SUITE_P(Pictures, GoldenTest, testing::ValuesIn(kGoldenCases),
                         [](const auto& info) { return info.param.name; });

// Glyphs made up for the tests that do not need the real font: each glyph
// line is the character code, so every dot is known.
pc::render::GlyphTable code_glyphs() {
  pc::render::GlyphTable glyphs;
  for (int c = 0; c < 256; ++c) glyphs.rows[c].fill(static_cast<uint8_t>(c));
  return glyphs;
}

TEST(DacColours, SixBitsScaleExactlyToEight) {
  for (int v = 0; v < 64; ++v) {
    EXPECT_EQ(pc::render::dac_to_8bit(static_cast<uint8_t>(v)),
              std::lround(v * 255.0 / 63.0))
        << "v = " << v;
  }
  Frame frame = blank_frame();
  frame.colours[7] = {42, 21, 63};
  pc::render::Renderer renderer(code_glyphs(), false);
  // Character 0xFF lights every dot in the foreground colour.
  put_text(&frame, 0, 0, "\xFF", 0x07);
  EXPECT_EQ(render(renderer, frame).pixels[0], 0xFFAA55FFu);
}

TEST(PresetRowScan, ShiftsThePictureByScanLines) {
  pc::render::Renderer renderer(code_glyphs(), false);
  Frame frame = labelled_rows(0);
  for (int s = 1; s < 16; ++s) {
    Frame scrolled = labelled_rows(static_cast<uint8_t>(s));
    Image a = render(renderer, frame);
    Image b = render(renderer, scrolled);
    // Line y of the scrolled picture is line y + s of the unscrolled rows
    // 0-25 laid end to end.
    for (int y = 0; y + s < 400; ++y) {
      ASSERT_TRUE(std::equal(b.pixels.begin() + y * 640,
                             b.pixels.begin() + (y + 1) * 640,
                             a.pixels.begin() + (y + s) * 640))
          << "scan " << s << " line " << y;
    }
  }
}

TEST(PresetRowScan, PresetsPastTheCellShowBlankLinesFirst) {
  // The row scan counter has five bits: from a preset of 16 it counts the
  // blank lines 16-31 before the first row's own lines come round.
  pc::render::Renderer renderer(code_glyphs(), false);
  Frame frame = labelled_rows(0);
  Frame odd = labelled_rows(16);
  Image a = render(renderer, frame);
  Image b = render(renderer, odd);
  // Row 0's label (seven cells) is on blue, the rest of it on black.
  for (int i = 0; i < 16 * 640; ++i) {
    ASSERT_EQ(b.pixels[i], i % 640 < 56 ? 0xFF0000AAu : 0xFF000000u)
        << "line " << i / 640;
  }
  EXPECT_TRUE(std::equal(b.pixels.begin() + 16 * 640, b.pixels.end(),
                         a.pixels.begin()));
  Frame last = labelled_rows(31);
  Image c = render(renderer, last);
  EXPECT_TRUE(
      std::equal(c.pixels.begin() + 640, c.pixels.end(), a.pixels.begin()));
}

TEST(Cursor, BlinksEveryEightFramesAndFollowsItsShape) {
  pc::render::Renderer renderer(code_glyphs(), false);
  Frame hidden = blank_frame();
  Frame cursor = hidden;
  cursor.cursor_visible = true;
  cursor.cursor_col = 10;
  cursor.cursor_row = 3;
  cursor.cursor_start = 13;
  cursor.cursor_end = 14;
  Image without = render(renderer, hidden);
  for (uint64_t n = 0; n < 32; ++n) {
    cursor.number = n;
    Image with = render(renderer, cursor);
    bool shown = (n / 8) % 2 == 0;
    for (int line = 0; line < 16; ++line) {
      int y = 3 * 16 + line;
      bool lit = shown && line >= 13 && line <= 14;
      EXPECT_EQ(with.pixels[y * 640 + 80], lit ? 0xFFAAAAAAu : 0xFF000000u)
          << "frame " << n << " line " << line;
    }
    if (!shown) {
      EXPECT_EQ(with.pixels, without.pixels) << "frame " << n;
    }
  }
  // A start line below the end line shows no cursor, as on a VGA.
  cursor.number = 0;
  cursor.cursor_start = 14;
  cursor.cursor_end = 13;
  EXPECT_EQ(render(renderer, cursor).pixels, without.pixels);
  // The cursor scrolls with the rows: with preset 8 the cursor of row 1
  // shows 8 lines higher.
  cursor.cursor_start = 0;
  cursor.cursor_end = 15;
  cursor.cursor_row = 1;
  cursor.scan = 8;
  Image scrolled = render(renderer, cursor);
  EXPECT_EQ(scrolled.pixels[7 * 640 + 80], 0xFF000000u);
  EXPECT_EQ(scrolled.pixels[8 * 640 + 80], 0xFFAAAAAAu);
  EXPECT_EQ(scrolled.pixels[23 * 640 + 80], 0xFFAAAAAAu);
  EXPECT_EQ(scrolled.pixels[24 * 640 + 80], 0xFF000000u);
}

TEST(Blink, HidesTextForSixteenFramesOfThirtyTwo) {
  pc::render::Renderer renderer(code_glyphs(), false);
  Frame frame = blank_frame();
  put_text(&frame, 0, 0, "\xFF", 0x8E);  // every dot lit, blinking
  for (uint64_t n = 0; n < 64; ++n) {
    frame.number = n;
    bool shown = (n / 16) % 2 == 0;
    EXPECT_EQ(render(renderer, frame).pixels[0],
              shown ? 0xFFFFFF55u : 0xFF000000u)
        << "frame " << n;
  }
}

TEST(SamePicture, TellsWhenARedrawIsNeeded) {
  struct Case {
    const char* what;
    std::function<void(Frame& before, Frame& after)> make;
    bool same;
  };
  const Case cases[] = {
      {"only the frame number", [](Frame&, Frame& b) { b.number = 5; }, true},
      {"the start address alone", [](Frame&, Frame& b) { b.start = 0x820; },
       true},
      {"a cell", [](Frame&, Frame& b) { b.cells[100] = 'x'; }, false},
      {"a colour", [](Frame&, Frame& b) { b.colours[3][1] = 1; }, false},
      {"the preset row scan", [](Frame&, Frame& b) { b.scan = 1; }, false},
      {"blinking turned off", [](Frame&, Frame& b) { b.blink_enabled = false; },
       false},
      {"the blink phase, nothing blinking",
       [](Frame&, Frame& b) { b.number = 16; }, true},
      {"the blink phase, a blinking cell",
       [](Frame& a, Frame& b) {
         a.cells[1] = b.cells[1] = 0x87;
         b.number = 16;
       },
       false},
      {"the blink phase, a blinking cell, blinking off",
       [](Frame& a, Frame& b) {
         a.cells[1] = b.cells[1] = 0x87;
         a.blink_enabled = b.blink_enabled = false;
         b.number = 16;
       },
       true},
      {"a hidden cursor's phase and shape",
       [](Frame&, Frame& b) {
         b.number = 8;
         b.cursor_start = 3;
       },
       true},
      {"a visible cursor within its phase",
       [](Frame& a, Frame& b) {
         a.cursor_visible = b.cursor_visible = true;
         b.number = 7;
       },
       true},
      {"a visible cursor's phase",
       [](Frame& a, Frame& b) {
         a.cursor_visible = b.cursor_visible = true;
         b.number = 8;
       },
       false},
      {"a visible cursor's place",
       [](Frame& a, Frame& b) {
         a.cursor_visible = b.cursor_visible = true;
         b.cursor_col = 1;
       },
       false},
      {"the cursor shown", [](Frame&, Frame& b) { b.cursor_visible = true; },
       false},
      {"the cell width", [](Frame&, Frame& b) { b.dot_width = 9; }, false},
      {"the stretch", [](Frame&, Frame& b) { b.stretched = true; }, false},
  };
  for (const Case& c : cases) {
    Frame a = blank_frame();
    Frame b = a;
    c.make(a, b);
    EXPECT_EQ(pc::render::same_picture(a, b), c.same) << c.what;
  }
}

TEST(NineDot, RepeatsTheEighthColumnForLineDrawingOnly) {
  pc::render::Renderer renderer(code_glyphs(), true);
  ASSERT_EQ(renderer.width(), 720);
  Frame frame = blank_frame();
  // Glyph lines equal to the code: 0xC1 and 0xDF end in a lit dot, so their
  // ninth column is lit; 0xBF and 0xE1 end lit too but are not line drawing.
  const uint8_t chars[] = {0xC1, 0xDF, 0xBF, 0xE1, 0xC0};
  const bool ninth[] = {true, true, false, false, false};
  for (int i = 0; i < 5; ++i) {
    frame.cells[2 * i] = chars[i];
    frame.cells[2 * i + 1] = 0x0F;
  }
  Image image = render(renderer, frame);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(image.pixels[i * 9 + 8], ninth[i] ? 0xFFFFFFFFu : 0xFF000000u)
        << std::hex << int{chars[i]};
  }
}

}  // namespace

// A row drawn as 4-bit colour numbers is the picture render() gives for the
// same cells at scan 0, blinking text shown: every character and attribute,
// both cell widths, blinking and bright backgrounds, and an odd number of
// cells, whose 9-dot line ends in half a byte.
TEST(ColourNumbers, RowsMatchTheRenderedScreen) {
  struct Case {
    bool nine_dot, bright_backgrounds;
    int columns;
  };
  const Case cases[] = {{false, false, 80}, {false, true, 80},
                        {true, false, 80},  {true, true, 80},
                        {true, false, 27},  {false, true, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.nine_dot << c.bright_backgrounds << c.columns);
    auto renderer = render_test::vga_renderer(c.nine_dot);
    if (!renderer) GTEST_SKIP() << "the VGA font (fonts-pc) is not installed";
    pc::Frame frame = render_test::blank_frame();
    // The colour number itself in the blue channel, so pixels are numbers.
    for (int i = 0; i < 16; ++i)
      frame.colours[i] = {0, 0, static_cast<uint8_t>(i)};
    frame.cursor_visible = false;
    frame.blink_enabled = !c.bright_backgrounds;
    for (int i = 0; i < 25 * 80; ++i) {
      frame.cells[2 * i] = static_cast<uint8_t>(i);
      frame.cells[2 * i + 1] = static_cast<uint8_t>(i * 37 + i / 256);
    }
    const pc::render::Image screen = render_test::render(*renderer, frame);
    const int cell = c.nine_dot ? 9 : 8;
    const size_t stride = (static_cast<size_t>(c.columns) * cell + 1) / 2;
    std::vector<uint8_t> lines(stride * 16);
    int wrong = 0;
    for (int row = 0; row < 25; ++row) {
      renderer->render_row_nibbles(frame.cells.data() + row * 160, c.columns,
                                   c.bright_backgrounds, lines.data(), stride);
      for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < c.columns * cell; ++x) {
          const uint8_t pair = lines[y * stride + x / 2];
          const unsigned number = x % 2 ? pair & 0x0F : pair >> 4;
          const uint32_t pixel =
              screen.pixels[(row * 16 + y) * screen.width + x];
          if (pc::dac_to_8bit(static_cast<uint8_t>(number)) != (pixel & 0xFF) &&
              ++wrong <= 3) {
            ADD_FAILURE() << "row " << row << " line " << y << " x " << x;
          }
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

namespace {

// A larger mode's picture is its columns by its scan lines, and its cells
// are drawn as those of 80x25 are: the same glyph in the same colours at
// the top left, at the last cell of the mode and nowhere past the 80x25
// picture's edge in 80x25.
TEST(LargeModes, ThePictureHasTheModesSizeAndItsLastCell) {
  auto renderer = render_test::vga_renderer(false);
  if (!renderer) GTEST_SKIP() << "the VGA font (fonts-pc) is not installed";
  for (const pc::ScreenSize size :
       {pc::ScreenSize{80, 25}, pc::ScreenSize{132, 50},
        pc::ScreenSize{240, 80}}) {
    SCOPED_TRACE(size.columns);
    pc::Machine machine;
    pc::Machine::make_current(&machine);
    if (size == pc::ScreenSize{})
      pc::textmode(pc::C80);
    else
      ASSERT_TRUE(pc::set_text_mode(size.columns, size.rows));
    const size_t last = static_cast<size_t>(size.columns) * size.rows - 1;
    for (size_t cell : {size_t{0}, last}) {
      pc::txtscr[2 * cell] = 0xDB;  // a full block
      pc::txtscr[2 * cell + 1] = 0x0E;
    }
    const pc::Frame frame = machine.latch_frame();
    pc::Machine::make_current(nullptr);
    ASSERT_EQ(renderer->width(frame), 8 * size.columns);
    ASSERT_EQ(renderer->height(frame), 16 * size.rows);
    pc::render::Image image;
    image.width = renderer->width(frame);
    image.height = renderer->height(frame);
    image.pixels.resize(static_cast<size_t>(image.width) * image.height);
    renderer->render(frame, image.pixels.data(), image.width);
    const uint32_t yellow = image.pixels[0];
    EXPECT_EQ(yellow, 0xFFFFFF55u);
    EXPECT_EQ(image.pixels.back(), yellow);
    EXPECT_EQ(image.pixels[image.pixels.size() - 9], 0xFF000000u);
  }
}

}  // namespace

namespace {

// The frame of a text mode of `size` whose cells are random characters in
// random colours.
pc::Frame random_cells_frame(pc::ScreenSize size) {
  pc::Machine machine;
  pc::Machine::make_current(&machine);
  EXPECT_TRUE(pc::set_text_mode(size.columns, size.rows));
  uint32_t seed = 4321;
  for (size_t i = 0; i < 2u * size.columns * size.rows; ++i) {
    seed = seed * 1103515245 + 12345;
    pc::txtscr[i] = static_cast<uint8_t>(seed >> 16);
  }
  pc::Frame frame = machine.latch_frame();
  pc::Machine::make_current(nullptr);
  return frame;
}

// A large mode's picture is drawn in bands on several threads: every band,
// also one that starts within a row of cells, gives the pixels of the row by
// row drawing.
TEST(LargeModes, TheBandsOfAPictureMatchItsRowsDrawnOneByOne) {
  auto renderer = render_test::vga_renderer(false);
  if (!renderer) GTEST_SKIP() << "the VGA font (fonts-pc) is not installed";
  for (const pc::ScreenSize size :
       {pc::ScreenSize{80, 50}, pc::ScreenSize{132, 50},
        pc::ScreenSize{240, 80}}) {
    SCOPED_TRACE(size.columns);
    pc::Frame frame = random_cells_frame(size);
    frame.blink_enabled = false;
    frame.cursor_visible = false;
    const int width = renderer->width(frame);
    const int height = renderer->height(frame);
    std::vector<uint32_t> banded(static_cast<size_t>(width) * height);
    renderer->render(frame, banded.data(), width);

    std::array<uint32_t, 16> colours;
    for (int i = 0; i < 16; ++i) {
      const auto& rgb = frame.colours[i];
      colours[i] = 0xFF000000u | uint32_t{pc::dac_to_8bit(rgb[0])} << 16 |
                   uint32_t{pc::dac_to_8bit(rgb[1])} << 8 |
                   pc::dac_to_8bit(rgb[2]);
    }
    const auto font = renderer->rom_row_font(16, 437);
    std::vector<uint32_t> rows(banded.size());
    for (int row = 0; row < size.rows; ++row) {
      renderer->render_row_rgb(
          frame.row_cells(row), size.columns, true, font, colours, nullptr,
          nullptr, rows.data() + static_cast<size_t>(row) * 16 * width, width);
    }
    int wrong = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
      if (banded[i] != rows[i] && ++wrong <= 3) {
        ADD_FAILURE() << "line " << i / width << " x " << i % width;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace

namespace {

// Export draws with one renderer from several threads: a large picture drawn
// by each of them at once is the one drawn alone, whether a thread has the
// band pool or draws its bands itself.
TEST(LargeModes, PicturesDrawnAtOnceFromSeveralThreadsAreWhole) {
  auto renderer = render_test::vga_renderer(false);
  if (!renderer) GTEST_SKIP() << "the VGA font (fonts-pc) is not installed";
  const pc::Frame frame = random_cells_frame(pc::ScreenSize{240, 80});
  const int width = renderer->width(frame);
  const size_t size = static_cast<size_t>(width) * renderer->height(frame);
  std::vector<uint32_t> alone(size);
  renderer->render(frame, alone.data(), width);
  std::array<int, 4> wrong{};
  std::vector<std::thread> threads;
  for (int& wrong_pictures : wrong) {
    threads.emplace_back([&] {
      std::vector<uint32_t> pixels(size);
      for (int i = 0; i < 20; ++i) {
        std::fill(pixels.begin(), pixels.end(), 0u);
        renderer->render(frame, pixels.data(), width);
        if (pixels != alone) ++wrong_pictures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, (std::array<int, 4>{}));
}

}  // namespace
