// The renderer with what a piece brings: a loaded font of any cell height,
// 512 characters through attribute bit 3, its own colours in the DAC, and
// the colour plane's true colours.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/render/renderer.h"
#include "tests/platform/render/render_test_support.h"

namespace {

using pc::Frame;

// Glyph g, line l of block b: a pattern that differs by glyph, line and
// block, with the leftmost and rightmost dots in use.
uint8_t pattern(int block, int g, int l) {
  return static_cast<uint8_t>((g * 37 + l * 11 + block * 101) ^ 0x81);
}

// Glyphs start kGlyphBytes apart whatever their height, so `height` must not exceed that. The
// lines below `height` keep what a new FontMemory holds.
std::shared_ptr<pc::FontMemory> patterned_blocks(int blocks, int height) {
  auto fonts = std::make_shared<pc::FontMemory>();
  for (int b = 0; b < blocks; ++b) {
    fonts->source[b] = pc::FontSource::kLoaded;
    for (int g = 0; g < 256; ++g)
      for (int l = 0; l < height; ++l)
        fonts->blocks[b][g * pc::kGlyphBytes + l] = pattern(b, g, l);
  }
  return fonts;
}

// The colour as the renderer writes it: opaque, with red in bits 16 to 23 and blue lowest. The
// shifts bind tighter than the ORs.
uint32_t rgb8(const pc::DacColour& c) {
  return 0xFF000000u | uint32_t{pc::dac_to_8bit(c[0])} << 16 |
         uint32_t{pc::dac_to_8bit(c[1])} << 8 | pc::dac_to_8bit(c[2]);
}

struct FontCase {
  // Becomes part of the test's name, so it must be unique and made of letters, digits and
  // underscores.
  const char* name;
  int height;
  bool two_maps;  // 512 characters: block 1 for attribute bit 3
  bool nine_dot;
  uint8_t ch, attr;
};

// The two cases with a second map differ in attribute bit 3: 0x1E has it set and 0x16 does not.
// Likewise 0xC4 is a line-drawing character and 'M' is not, which decides the ninth dot.
const FontCase kFontCases[] = {
    {"eight_lines", 8, false, false, 'A', 0x1E},
    {"fourteen_lines", 14, false, false, 0xB1, 0x4A},
    {"sixteen_lines", 16, false, false, 'w', 0x70},
    {"thirty_two_lines", 32, false, false, 0x01, 0x2F},
    {"second_map_by_bit_3", 16, true, false, 'A', 0x1E},
    {"first_map_without_bit_3", 16, true, false, 'A', 0x16},
    {"nine_dots_line_drawing", 12, false, true, 0xC4, 0x07},
    {"nine_dots_letter", 12, false, true, 'M', 0x07},
};

class LoadedFont : public testing::TestWithParam<FontCase> {};

TEST_P(LoadedFont, EveryDotOfACellAndTheRowsAroundIt) {
  const FontCase& c = GetParam();
  // The renderer gets no glyphs of its own, so the dots seen must come from the frame's loaded
  // blocks.
  const pc::render::Renderer renderer(pc::render::GlyphTable{}, c.nine_dot);
  Frame frame = render_test::blank_frame();
  // A piece's own colours: none of them a standard one.
  for (int i = 0; i < 16; ++i)
    frame.colours[i] = {static_cast<uint8_t>(i * 4 + 1),
                        static_cast<uint8_t>(63 - i), 7};
  frame.fonts = patterned_blocks(c.two_maps ? 2 : 1, c.height);
  frame.cell_height = static_cast<uint8_t>(c.height);
  // map_a serves characters with attribute bit 3 set. With one block it is 0, so the bit then
  // changes the colour but not the glyph.
  frame.map_a = c.two_maps ? 1 : 0;
  const int row = 1, col = 2;
  frame.cells[row * pc::kRowBytes + 2 * col] = c.ch;
  frame.cells[row * pc::kRowBytes + 2 * col + 1] = c.attr;
  const pc::render::Image image = render_test::render(renderer, frame);

  const int block = c.two_maps && (c.attr & 0x08) ? 1 : 0;
  const uint32_t fg = rgb8(frame.colours[c.attr & 0x0F]);
  // The shift comes before the mask, so bit 7 is dropped: 0x4A has background 4 and foreground 10.
  const uint32_t bg = rgb8(frame.colours[c.attr >> 4 & 7]);
  const int width = c.nine_dot ? 9 : 8;
  const bool line_drawing = c.ch >= 0xC0 && c.ch <= 0xDF;
  for (int l = 0; l < c.height; ++l) {
    const unsigned dots = pattern(block, c.ch, l);
    for (int x = 0; x < width; ++x) {
      // Bit 7 is the leftmost dot. The ninth dot repeats the eighth for 0xC0 to 0xDF and is
      // background otherwise: a line of 0x81 lights dots 0 and 7, and for 0xC4 dot 8 too.
      const bool on =
          x < 8 ? (dots >> (7 - x) & 1) != 0 : line_drawing && (dots & 1) != 0;
      ASSERT_EQ(
          image.pixels[(row * c.height + l) * image.width + col * width + x],
          on ? fg : bg)
          << "line " << l << " dot " << x;
    }
  }
  // The cell below is a blank of the next row, in attribute 7.
  const int below = (row + 1) * c.height;
  EXPECT_EQ(image.pixels[below * image.width + col * width],
            rgb8(frame.colours[0]));
  // Below the 26 latched rows the picture is black.
  const int end = pc::kFrameRows * c.height;
  if (end < image.height) {
    EXPECT_EQ(image.pixels[end * image.width], 0xFF000000u);
    EXPECT_EQ(image.pixels.back(), 0xFF000000u);
  }
}

INSTANTIATE_TEST_SUITE_P(Fonts, LoadedFont, testing::ValuesIn(kFontCases),
                         [](const testing::TestParamInfo<FontCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(RomFonts, SmallerCellsShrinkTheSystemFontWhenTheirFaceIsMissing) {
  pc::render::GlyphTable glyphs;
  // A diagonal, one dot to the right every two lines, so the lit dot tells which line of the
  // system font was drawn.
  for (int l = 0; l < pc::kCellLines; ++l)
    glyphs.rows['X'][l] = 0x80 >> (l / 2);
  // Made from a glyph table alone, the renderer has no 8-line or 14-line face to use.
  const pc::render::Renderer renderer(glyphs, false);
  Frame frame = render_test::blank_frame();
  frame.cells[0] = 'X';
  for (auto [source, height] : {std::pair{pc::FontSource::kRom8, 8},
                                std::pair{pc::FontSource::kRom14, 14}}) {
    auto fonts = std::make_shared<pc::FontMemory>();
    fonts->source[0] = source;
    frame.fonts = fonts;
    frame.cell_height = static_cast<uint8_t>(height);
    const pc::render::Image image = render_test::render(renderer, frame);
    const uint32_t fg = rgb8(frame.colours[7]);
    for (int l = 0; l < height; ++l) {
      const int dot = l * pc::kCellLines / height / 2;
      EXPECT_EQ(image.pixels[l * image.width + dot], fg)
          << height << " lines, line " << l;
    }
  }
}

// A ROM font in another code page draws that code page's characters in the
// upper half: Cyrillic and Greek capitals as the Latin letters they look
// like, the lower half unchanged.
TEST(RomFonts, AnotherCodePageDrawsItsOwnUpperHalf) {
  const auto renderer = render_test::vga_renderer(false);
  if (!renderer) GTEST_SKIP() << "the VGA font (fonts-pc) is not installed";
  struct Case {
    int code_page, height;
    uint8_t ch, looks_like;  // a character of code page 437 that looks alike
  };
  // 0x80 is the Cyrillic A in code page 866 and the Greek Alpha in 737; 0xA0 is the small Cyrillic
  // a in 866. The two cases of 850 have the same character in 437, so the check for a difference
  // leaves them out.
  const Case cases[] = {
      {866, 16, 0x80, 'A'}, {866, 16, 0xA0, 'a'}, {737, 16, 0x80, 'A'},
      {866, 8, 0x80, 'A'},  {850, 14, 0x41, 'A'}, {850, 16, 0x80, 0x80},
  };
  auto cell = [&](const Frame& frame, int height) {
    const pc::render::Image image = render_test::render(*renderer, frame);
    return render_test::crop(image, 0, 0, 8, height).pixels;
  };
  for (const Case& c : cases) {
    const auto source = c.height == 16   ? pc::FontSource::kRom16
                        : c.height == 14 ? pc::FontSource::kRom14
                                         : pc::FontSource::kRom8;
    Frame in_437 = render_test::blank_frame();
    auto fonts = std::make_shared<pc::FontMemory>();
    fonts->source[0] = source;
    in_437.fonts = fonts;
    in_437.cell_height = static_cast<uint8_t>(c.height);
    Frame in_page = in_437;
    // The font memory is copied before its code page is set: both frames share the first one, and
    // changing it would change the reference picture as well.
    auto paged = std::make_shared<pc::FontMemory>(*fonts);
    paged->code_page[0] = static_cast<uint16_t>(c.code_page);
    in_page.fonts = paged;
    in_page.cells[0] = c.ch;
    in_437.cells[0] = c.looks_like;
    // Drawn now, because the cell of in_437 is changed further down.
    const auto want = cell(in_437, c.height);
    EXPECT_EQ(cell(in_page, c.height), want) << c.code_page << ' ' << +c.ch;
    // And the same character in code page 437 differs where it should.
    in_437.cells[0] = c.ch;
    if (c.ch >= 0x80 && c.ch != c.looks_like) {
      EXPECT_NE(cell(in_437, c.height), want) << c.code_page << ' ' << +c.ch;
    }
  }
}

TEST(ColourPlane, TrueColoursReplaceTheAttributesWhereGiven) {
  pc::render::GlyphTable glyphs;
  // One line of such a cell shows both colours: dots 0 to 3 the foreground, dots 4 to 7 the
  // background.
  glyphs.rows[0xDD].fill(0xF0);  // left half solid
  const pc::render::Renderer renderer(glyphs, false);
  Frame frame = render_test::blank_frame();
  // With blinking off, attribute bit 7 makes the background bright, so 0xC1 has background 12
  // instead of 4.
  frame.blink_enabled = false;
  // kPlaneTextColour marks a cell that keeps its attribute's colour. The planes start full of it,
  // so just the cells listed below get true colours.
  frame.plane.fore.assign(pc::kFrameRows * pc::kScreenColumns,
                          pc::kPlaneTextColour);
  frame.plane.back = frame.plane.fore;
  struct Cell {
    int row, col;
    uint8_t attr;
    uint32_t fore, back;
  };
  const Cell cells[] = {
      {0, 0, 0x1E, 0x123456, 0xABCDEF},
      {0, 1, 0x9E, pc::kPlaneTextColour, 0x000001},    // foreground: attribute
      {25, 79, 0xC1, 0xFEDCBA, pc::kPlaneTextColour},  // bright background
  };
  for (const Cell& c : cells) {
    // The planes have one entry a cell and the cell array two bytes: row 25, column 79 is entry
    // 2079 and bytes 4158 and 4159.
    const size_t at = static_cast<size_t>(c.row) * pc::kScreenColumns + c.col;
    frame.cells[2 * at] = 0xDD;
    frame.cells[2 * at + 1] = c.attr;
    frame.plane.fore[at] = c.fore;
    frame.plane.back[at] = c.back;
  }
  const pc::render::Image image = render_test::render(renderer, frame);
  for (const Cell& c : cells) {
    const uint32_t fg = c.fore != pc::kPlaneTextColour
                            ? 0xFF000000u | c.fore
                            : rgb8(frame.colours[c.attr & 0x0F]);
    const uint32_t bg = c.back != pc::kPlaneTextColour
                            ? 0xFF000000u | c.back
                            : rgb8(frame.colours[c.attr >> 4]);
    const int y = c.row * pc::kCellLines + 3;
    if (y >= image.height) continue;  // row 25 is off screen at scan 0
    EXPECT_EQ(image.pixels[y * image.width + c.col * 8], fg) << c.col;
    EXPECT_EQ(image.pixels[y * image.width + c.col * 8 + 7], bg) << c.col;
  }
  frame.scan = 15;  // row 25 mostly shows
  const pc::render::Image scrolled = render_test::render(renderer, frame);
  EXPECT_EQ(scrolled.pixels[(25 * 16 - 15 + 3) * scrolled.width + 79 * 8],
            0xFFFEDCBAu);
  EXPECT_EQ(scrolled.pixels[(25 * 16 - 15 + 3) * scrolled.width + 79 * 8 + 7],
            rgb8(frame.colours[0x0C]));
}

// Cells shorter than 16 lines: the rows past 26 fill the screen, with their
// true colours, at any preset row scan.
TEST(ShortCells, EveryLatchedRowReachesTheScreen) {
  pc::render::GlyphTable glyphs;
  const pc::render::Renderer renderer(glyphs, false);
  auto fonts = patterned_blocks(1, 8);
  // Character 0xDB is made solid, so a cell filled with it shows nothing but its foreground
  // colour.
  for (int l = 0; l < 8; ++l)
    fonts->blocks[0][0xDB * pc::kGlyphBytes + l] = 0xFF;
  Frame frame = render_test::blank_frame();
  frame.fonts = fonts;
  frame.cell_height = 8;
  const int rows = pc::frame_rows(8);
  // The first 26 rows are in `cells` and the others in `more`. It must have its size before
  // row_cells hands out pointers to those rows.
  frame.more.resize(static_cast<size_t>(rows - pc::kFrameRows) * pc::kRowBytes);
  for (int r = 0; r < rows; ++r) {
    uint8_t* cells = frame.row_cells(r);
    for (int col = 0; col < pc::kScreenColumns; ++col) {
      cells[2 * col] = 0xDB;
      // Colours 1 to 15 by turns: neighbouring rows differ, so a row that is missing or drawn
      // twice shows, and colour 0 is left to mean nothing drawn.
      cells[2 * col + 1] = static_cast<uint8_t>(1 + r % 15);
    }
  }
  frame.plane.fore.assign(static_cast<size_t>(rows) * pc::kScreenColumns,
                          pc::kPlaneTextColour);
  frame.plane.back = frame.plane.fore;
  frame.plane.fore[45 * pc::kScreenColumns + 2] = 0x123456;
  for (int scan : {0, 4}) {
    frame.scan = static_cast<uint8_t>(scan);
    const pc::render::Image image = render_test::render(renderer, frame);
    for (int y = 0; y < image.height; ++y) {
      const int r = (y + scan) / 8;
      ASSERT_EQ(image.pixels[y * image.width + 8],
                rgb8(frame.colours[1 + r % 15]))
          << "scan " << scan << " line " << y;
    }
    const int y = 45 * 8 + 5 - scan;
    EXPECT_EQ(image.pixels[y * image.width + 16], 0xFF123456u) << scan;
  }
}

TEST(SamePicture, FontsHeightsMapsAndThePlaneAskForARedraw) {
  const Frame base = render_test::blank_frame();
  auto fonts = patterned_blocks(1, 16);
  const std::function<void(Frame&)> changes[] = {
      [&](Frame& f) { f.fonts = fonts; },
      [](Frame& f) { f.cell_height = 8; },
      [](Frame& f) { f.map_a = 1; },
      [](Frame& f) {
        f.plane.fore.assign(2080, 1);
        f.plane.back = f.plane.fore;
      },
  };
  for (const auto& change : changes) {
    // A fresh copy for each change, so that one field alone must make the pictures differ.
    Frame other = base;
    change(other);
    EXPECT_FALSE(pc::render::same_picture(base, other));
    EXPECT_TRUE(pc::render::same_picture(other, other));
  }
}

}  // namespace

namespace {

// Threads sharing a renderer draw frames of different loaded fonts by
// turns, each turn changing the font memory the renderer last drew: every
// picture is the one drawn alone.
TEST(LoadedFont, FramesOfOtherFontsDrawnAtOnceFromSeveralThreadsAreWhole) {
  const pc::render::Renderer renderer(pc::render::GlyphTable{}, false);
  std::array<Frame, 2> frames;
  std::array<pc::render::Image, 2> alone;
  for (size_t f = 0; f < frames.size(); ++f) {
    frames[f] = render_test::blank_frame();
    auto fonts = patterned_blocks(2, 16);
    // Each frame's glyphs its own.
    for (auto& block : fonts->blocks)
      for (uint8_t& line : block) line = static_cast<uint8_t>(line + 29 * f);
    frames[f].fonts = fonts;
    frames[f].map_a = 1;
    // The steps run through many characters and attributes, with bit 3 both set and clear, so both
    // font blocks are drawn. Adding f gives the two frames different attributes.
    for (size_t i = 0; i < frames[f].cells.size(); i += 2) {
      frames[f].cells[i] = static_cast<uint8_t>(i * 7);
      frames[f].cells[i + 1] = static_cast<uint8_t>(i * 3 + f);
    }
    // The reference is drawn before a second thread exists.
    alone[f] = render_test::render(renderer, frames[f]);
  }
  // One counter for each thread, so they need no lock; they are read after the joins.
  std::array<int, 4> wrong{};
  std::vector<std::thread> threads;
  for (size_t t = 0; t < wrong.size(); ++t) {
    // t is captured by value because the loop changes it. The rest is captured by reference and
    // outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      for (size_t i = 0; i < 40; ++i) {
        // Threads with even and odd t start on different frames, so both fonts are wanted at once
        // from the start.
        const size_t f = (i + t) % frames.size();
        if (render_test::render(renderer, frames[f]).pixels != alone[f].pixels)
          ++wrong[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, (std::array<int, 4>{}));
}

}  // namespace
