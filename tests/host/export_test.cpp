// packview --export: the picture of one art file, compared with golden PNGs,
// and the decoding it shares with the viewer.
#include "host/export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "art/art.h"
#include "host/command_line.h"
#include "palette/palette.h"
#include "platform/pc.h"
#include "platform/render/font.h"
#include "platform/render/renderer.h"
#include "services/host_files.h"
#include "services/png_image.h"
#include "services/png_stream.h"
#include "tests/support/art_fixtures.h"
#include "tests/support/child_process.h"
#include "tests/support/golden_image.h"
#include "tests/support/headless_run.h"

namespace {

// The decoding that export_png and load_art_file use below, for the length
// of a scope; classic outside one, as the command line's default.
art::DecoderMode scoped_mode = art::DecoderMode::kClassic;
class DecoderModeScope {
 public:
  explicit DecoderModeScope(art::DecoderMode mode) : previous_(scoped_mode) {
    scoped_mode = mode;
  }
  ~DecoderModeScope() { scoped_mode = previous_; }

 private:
  art::DecoderMode previous_;
};

int export_png_in_mode(const std::string& file, const std::string& out,
                       const pc::BackendSettings& settings) {
  return host::export_png(file, out, settings, 0, scoped_mode);
}

bool load_art_file_in_mode(const std::string& file, host::ArtFile* art) {
  return host::load_art_file(file, art, scoped_mode);
}

using headless_run::TempDir;
using headless_run::write_bytes;

// A piece of 31 rows in many colours: SGR with bright and background
// colours, cursor moves, save and restore, a wrap at column 80, CP437
// blocks and line drawing, and a blink bit that the decoder never sets.
std::string tall_ansi() {
  std::string a;
  a += "\x1b[0;1;33;44m TITLE \x1b[0m\r\n";
  for (int row = 1; row < 30; ++row) {
    a += "\x1b[" + std::to_string(30 + row % 8) + ";" +
         std::to_string(40 + (row / 8) % 8) + "m";
    a += std::string(static_cast<size_t>(row % 20), '\xdb');
    a += "\x1b[1m\xb0\xb1\xb2\xc4\xc5\xcd\xce \x1b[" + std::to_string(row) +
         "Crow " + std::to_string(row);
    if (row == 12) a += "\x1b[s\x1b[5;70H\x1b[35mSAVED\x1b[u";
    if (row == 20) a += std::string(85, 'W');  // wraps
    a += "\r\n";
  }
  a += "\x1b[0mlast\x1a SAUCE00 never decoded";
  return a;
}

// Every character and every attribute, blink bits included, then bytes past
// the first 4000 that a BIN file never shows.
std::string bin_picture() {
  std::string b(4000 + 480, '\0');
  for (size_t i = 0; i < 2000; ++i) {
    b[2 * i] = static_cast<char>(i % 256);
    b[2 * i + 1] = static_cast<char>((i * 37) % 256);
  }
  for (size_t i = 4000; i < b.size(); ++i) b[i] = '\x4f';
  return b;
}

bool have_vga_font() { return !pc::render::find_vga_font(false).empty(); }

// Compares the picture at `png` with tests/data/export/NAME.png pixel for
// pixel (see test_support::expect_golden_png).
void expect_golden(const std::string& name, const std::string& png) {
  test_support::expect_golden_png(std::string(PACKVIEW_TEST_DATA) + "/export",
                                  name, png);
}

TEST(Export, PicturesMatchTheirReferences) {
  if (!have_vga_font()) GTEST_SKIP() << "fonts-pc is not installed";
  TempDir dir;
  write_bytes(dir / "tall.ans", tall_ansi());
  write_bytes(dir / "PICTURE.BIN", bin_picture());
  struct Case {
    const char* golden;
    const char* file;
    bool nine_dot;
    int width, height;
  };
  const Case cases[] = {
      {"ansi_tall", "tall.ans", false, 640, 31 * 16},
      {"bin_every_cell", "PICTURE.BIN", false, 640, 25 * 16},
      {"bin_every_cell_9dot", "PICTURE.BIN", true, 720, 25 * 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    pc::BackendSettings settings;
    settings.nine_dot = c.nine_dot;
    const std::string out = (dir / (std::string(c.golden) + ".png")).string();
    ASSERT_EQ(export_png_in_mode((dir / c.file).string(), out, settings), 0);
    pc::render::Image image;
    std::string why_not;
    ASSERT_TRUE(pc::render::read_png(out, &image, &why_not)) << why_not;
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    expect_golden(c.golden, out);
  }
}

// The picture holds rows 0 to h - 2 of the h rows the viewer gets: the last
// row reached plus one, at least 26, at most 400.
TEST(Export, PictureHeightFollowsTheRowsReached) {
  if (!have_vga_font()) GTEST_SKIP() << "fonts-pc is not installed";
  struct Case {
    const char* name;
    std::string bytes;
    int rows;  // in the picture
  };
  const Case cases[] = {
      {"empty.ans", "", 25},
      {"row9.ans", std::string(9, '\n') + "x", 25},
      {"row25.ans", std::string(25, '\n') + "x", 25},
      {"row30.ans", std::string(30, '\n') + "x", 30},
      {"row399.ans", std::string(399, '\n') + "x", 399},
      {"past_the_end.ans", std::string(600, '\n'), 399},
      {"short.bin", "AB", 25},
      {"other.dat", std::string(40, '\n'), 40},  // no kind's name: ANSI
      {"lines.txt", std::string(40, '\n'), 40},  // plain text
      {"case.Bin", std::string(40, '\n'), 25},   // .BIN in any case
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(dir / c.name, c.bytes);
    const std::string out = (dir / "out.png").string();
    ASSERT_EQ(export_png_in_mode((dir / c.name).string(), out, {}), 0);
    pc::render::Image image;
    std::string why_not;
    ASSERT_TRUE(pc::render::read_png(out, &image, &why_not)) << why_not;
    EXPECT_EQ(image.height, c.rows * 16);
  }
}

TEST(Export, UnreadableFilesAndUnwritablePicturesFailWithAMessage) {
  TempDir dir;
  write_bytes(dir / "A.ANS", "hello");
  ASSERT_EQ(::mkfifo((dir / "FIFO.ANS").c_str(), 0644), 0);
  ::mkdir((dir / "FOLDER.ANS").c_str(), 0755);
  struct Case {
    std::string file, out;
  };
  const std::string out = (dir / "out.png").string();
  const Case cases[] = {
      {(dir / "MISSING.ANS").string(), out},
      {(dir / "FOLDER.ANS").string(), out},
      {(dir / "FIFO.ANS").string(), out},  // and does not block
      {"", out},
      {(dir / "A.ANS").string(), (dir / "no/such/folder/out.png").string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " -> " + c.out);
    if (!have_vga_font() && c.out != out) continue;
    testing::internal::CaptureStderr();
    EXPECT_EQ(export_png_in_mode(c.file, c.out, {}), 1);
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("packview: "), std::string::npos) << message;
  }
  EXPECT_FALSE(std::filesystem::exists(out));
}

// --export FILE OUT.txt: the piece's text as UTF-8, one line a row, equal
// to the text written out by hand; in either decoding, and never over its
// source.
TEST(ExportText, ThePiecesTextAsUtf8) {
  TempDir dir;
  const std::string data = std::string(PACKVIEW_TEST_DATA) + "/text/";
  const std::string expected = test_support::read_text(data + "copy.txt");
  ASSERT_FALSE(expected.empty());
  for (const char* decoder : {"--decoder=classic", "--decoder=standard"}) {
    SCOPED_TRACE(decoder);
    const std::string out = (dir / "OUT.TXT").string();
    EXPECT_EQ(
        test_support::run_to_end(
            {PACKVIEW_BINARY, decoder, "--export", data + "copy.ans", out}, {}),
        0);
    EXPECT_EQ(test_support::read_text(out), expected);
  }
  write_bytes(dir / "A.TXT", "a piece of plain text\r\n");
  const std::string err = (dir / "err").string();
  EXPECT_EQ(test_support::run_to_end(
                {PACKVIEW_BINARY, "--export", (dir / "A.TXT").string(),
                 (dir / "A.TXT").string()},
                {err}),
            2)
      << "an output never replaces an input";
  EXPECT_EQ(test_support::read_text(dir / "A.TXT"),
            "a piece of plain text\r\n");
  EXPECT_EQ(test_support::run_to_end(
                {PACKVIEW_BINARY, "--export", (dir / "MISSING.ANS").string(),
                 (dir / "m.txt").string()},
                {err}),
            1);
  EXPECT_NE(test_support::read_text(err).find("packview: cannot read"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir / "m.txt"));
}

// The cells the export draws are those the viewer shows: the same pack
// opened in the headless viewer puts rows 0-25 of them on screen.
TEST(Export, DecodesAsTheViewerDoes) {
  TempDir pack;
  write_bytes(pack / "TALL.ANS", tall_ansi());
  host::ArtFile art;
  ASSERT_TRUE(load_art_file_in_mode((pack / "TALL.ANS").string(), &art));
  EXPECT_EQ(art.rows, 32);
  EXPECT_EQ(art.width, 80);
  EXPECT_EQ(art.cells.size(), size_t{art::kArtBytes});

  headless_run::Script script;
  script.wait(100).tap("enter").wait(20);
  const int view = script.now() - 10;
  script.tap("esc").wait(8).tap("esc").wait(300);
  const headless_run::RunResult run =
      headless_run::run_packview(pack.path(), script.text());
  ASSERT_EQ(run.status, 0) << run.stderr_text;
  const headless_run::Frame& frame = run.frame(view);
  ASSERT_EQ(frame.start, 0);
  ASSERT_EQ(frame.scan, 0);
  const std::vector<uint8_t> expected(art.cells.begin(),
                                      art.cells.begin() + 26 * 160);
  EXPECT_EQ(frame.cells, expected);
}

// The standard colour `i` as the picture holds it.
uint32_t standard_colour(int i) {
  uint32_t rgb = 0xFF000000;
  for (int c = 0; c < 3; ++c) {
    rgb |= uint32_t{pc::render::dac_to_8bit(
               static_cast<uint8_t>(palette::npal[3 * i + c]))}
           << (16 - 8 * c);
  }
  return rgb;
}

// A SAUCE record of ANSI character data `width` columns wide with flags
// `flags`, behind the 0x1A that ends the art.
std::string ansi_sauce(int width, int flags) {
  std::string r = "SAUCE00";
  r.resize(128, '\0');
  r[94] = 1;  // character
  r[95] = 1;  // ANSI
  r[96] = static_cast<char>(width & 0xFF);
  r[97] = static_cast<char>(width >> 8);
  r[105] = static_cast<char>(flags);
  return "\x1a" + r;
}

// The colour of the full block at cell (row, col) of the mosaics below.
int mosaic_colour(int row, int col) { return (3 * row + col) % 16; }

// `rows` rows of `columns` full blocks, each in the colour mosaic_colour
// gives it, each row ended by CR LF.
// Rows of `columns` cells, each ended by CR LF when `line_ends`: after a
// full row that leaves an empty one, as DOS does.
std::string ansi_mosaic(int rows, int columns, bool line_ends = true) {
  // SGR numbers its colours red first, the VGA blue first.
  constexpr int kAnsiOfVga[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  std::string a;
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < columns; ++col) {
      const int c = mosaic_colour(row, col);
      a += std::string("\x1b[") + (c >= 8 ? "1;" : "0;") +
           std::to_string(30 + kAnsiOfVga[c % 8]) + "m\xdb";
    }
    if (line_ends) a += "\r\n";
  }
  return a;
}

// The same mosaic as BIN cells, attribute 0x0F-style colours on black.
std::string bin_mosaic(int rows, int columns) {
  std::string b;
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < columns; ++col) {
      b += '\xdb';
      b += static_cast<char>(mosaic_colour(row, col));
    }
  }
  return b;
}

// Whether every cell of the picture shows its mosaic colour (full blocks
// fill the whole cell, the ninth dot included: 0xDB repeats its eighth).
void expect_mosaic(const pc::render::Image& image, int rows, int columns,
                   int cell_width) {
  ASSERT_EQ(image.width, columns * cell_width);
  ASSERT_GE(image.height, rows * 16);
  int wrong = 0;
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < columns; ++col) {
      for (const auto& [dx, dy] :
           {std::pair{0, 0}, std::pair{cell_width - 1, 15}}) {
        const size_t at = static_cast<size_t>(row * 16 + dy) * image.width +
                          col * cell_width + dx;
        if (image.pixels[at] != standard_colour(mosaic_colour(row, col)) &&
            ++wrong <= 5) {
          ADD_FAILURE() << "cell row " << row << ", column " << col;
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

pc::render::Image export_image(const std::string& file, const std::string& out,
                               bool nine_dot) {
  pc::BackendSettings settings;
  settings.nine_dot = nine_dot;
  pc::render::Image image;
  std::string why_not;
  EXPECT_EQ(export_png_in_mode(file, out, settings), 0);
  EXPECT_TRUE(pc::render::read_png(out, &image, &why_not)) << why_not;
  return image;
}

// In standard mode the picture is the whole art: as wide as its SAUCE record
// says, as tall as its rows (past the classic 400), every cell in its place.
TEST(ExportStandard, WideAndTallArtComeOutWhole) {
  if (!have_vga_font()) GTEST_SKIP() << "fonts-pc is not installed";
  const DecoderModeScope standard(art::DecoderMode::kStandard);
  TempDir dir;
  std::string bin_wide = bin_mosaic(30, 160);
  std::string bin_record = "SAUCE00";
  bin_record.resize(128, '\0');
  bin_record[94] = 5;   // BinaryText
  bin_record[95] = 80;  // 160 columns
  bin_wide += "\x1a" + bin_record;
  write_bytes(dir / "wide.ans",
              ansi_mosaic(30, 160, false) + ansi_sauce(160, 0));
  write_bytes(dir / "odd.ans",
              ansi_mosaic(27, 100, false) + ansi_sauce(100, 0));
  write_bytes(dir / "tall.ans", ansi_mosaic(600, 80, false));
  write_bytes(dir / "lines.ans", ansi_mosaic(600, 80));
  write_bytes(dir / "WIDE.BIN", bin_wide);
  write_bytes(dir / "TALL.BIN", bin_mosaic(501, 80));
  struct Case {
    const char* file;
    bool nine_dot;
    int rows, columns;  // of the art, all shown
  };
  const Case cases[] = {
      {"wide.ans", false, 30, 160}, {"wide.ans", true, 30, 160},
      {"odd.ans", false, 27, 100},  {"tall.ans", false, 600, 80},
      {"tall.ans", true, 600, 80},  {"WIDE.BIN", false, 30, 160},
      {"TALL.BIN", false, 501, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.nine_dot ? " 9-dot" : " 8-dot"));
    const pc::render::Image image = export_image(
        (dir / c.file).string(), (dir / "out.png").string(), c.nine_dot);
    const int cell_width = c.nine_dot ? 9 : 8;
    EXPECT_EQ(image.height, c.rows * 16);
    expect_mosaic(image, c.rows, c.columns, cell_width);
  }

  // The same files in classic mode: 80 columns, the first 65535 bytes of an
  // ANSI file, where a row of 80 cells wraps and its CR LF then leaves an
  // empty row, and a BIN file's first 25 rows.
  const DecoderModeScope classic(art::DecoderMode::kClassic);
  const int classic_rows = 65535 / static_cast<int>(ansi_mosaic(1, 80).size());
  const pc::render::Image tall = export_image(
      (dir / "lines.ans").string(), (dir / "out.png").string(), false);
  EXPECT_EQ(tall.width, 640);
  EXPECT_EQ(tall.height, 2 * classic_rows * 16);
  const pc::render::Image bin = export_image((dir / "TALL.BIN").string(),
                                             (dir / "out.png").string(), false);
  EXPECT_EQ(bin.height, 25 * 16);
  expect_mosaic(bin, 25, 80, 8);
}

// A file longer than the standard decoding takes: its start is the art, and
// its record, far beyond, still gives the width and iCE colours.
TEST(ExportStandard, LongFileTakesItsRecordFromItsEnd) {
  const DecoderModeScope standard(art::DecoderMode::kStandard);
  TempDir dir;
  write_bytes(
      dir / "long.ans",
      std::string(150, 'z') + std::string(5 << 20, '\r') + ansi_sauce(160, 1));
  host::ArtFile art;
  ASSERT_TRUE(load_art_file_in_mode((dir / "long.ans").string(), &art));
  EXPECT_EQ(art.width, 160);
  EXPECT_TRUE(art.ice);
  EXPECT_EQ(art.rows, 26);
  EXPECT_EQ(art.cells[2 * 149], 'z');
  EXPECT_EQ(art.cells[2 * 150], 0);
}

// Rows handed to the viewer in standard mode: the rows reached, at least a
// window, past the 2000 rows a fixed buffer holds; the picture shows all but
// the last.
TEST(ExportStandard, PictureHeightFollowsTheRowsReached) {
  if (!have_vga_font()) GTEST_SKIP() << "fonts-pc is not installed";
  const DecoderModeScope standard(art::DecoderMode::kStandard);
  struct Case {
    const char* name;
    std::string bytes;
    int rows;  // in the picture
  };
  const Case cases[] = {
      {"empty.ans", "", 25},
      {"row399.ans", std::string(399, '\n') + "x", 400},
      {"row1500.ans", std::string(1500, '\n'), 1500},
      {"past_2000.ans", std::string(2600, '\n') + "x", 2601},
      {"short.bin", "AB", 25},
      {"long.bin", std::string(160 * 3001, 'B'), 3001},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(dir / c.name, c.bytes);
    const pc::render::Image image = export_image(
        (dir / c.name).string(), (dir / "out.png").string(), false);
    EXPECT_EQ(image.width, 640);
    EXPECT_EQ(image.height, c.rows * 16);
  }
}

// Colours beyond the 16 come out as they are: a full block in PabloDraw's
// orange, a blank on its blue, a block in a 256-colour green; undrawn cells
// stay black.
TEST(ExportStandard, TrueColoursComeOutInTwentyFourBits) {
  if (!have_vga_font()) GTEST_SKIP() << "fonts-pc is not installed";
  const DecoderModeScope standard(art::DecoderMode::kStandard);
  TempDir dir;
  write_bytes(dir / "true.ans",
              "\x1b[1;250;100;0t\xdb\x1b[0;0;0;200t \x1b[38;5;46m\xdb");
  const pc::render::Image image = export_image(
      (dir / "true.ans").string(), (dir / "out.png").string(), false);
  ASSERT_EQ(image.width, 640);
  const uint32_t want[] = {0xFA6400, 0x0000C8, 0x00FF00, 0x000000};
  for (int cell = 0; cell < 4; ++cell) {
    const uint32_t pixel =
        image.pixels[static_cast<size_t>(8) * image.width + cell * 8 + 4];
    EXPECT_EQ(pixel & 0xFFFFFF, want[cell]) << "cell " << cell;
  }
}

// What a loader leaves out is said on stderr, in either mode; in standard
// decoding, so is a font the SAUCE record names that is not drawn.
TEST(Export, CutFilesSaySoOnStderr) {
  if (!have_vga_font()) GTEST_SKIP() << "fonts-pc is not installed";
  TempDir dir;
  write_bytes(dir / "tall.ans", std::string(450, '\n') + "x");
  write_bytes(dir / "small.ans", std::string(30, '\n') + "x");
  auto with_font = [](const std::string& name) {
    std::string file = "x" + ansi_sauce(80, 0);
    file.replace(file.size() - 128 + 106, name.size(), name);  // TInfoS
    return file;
  };
  write_bytes(dir / "amiga.ans", with_font("Amiga Topaz 1+"));
  write_bytes(dir / "vga.ans", with_font("IBM VGA"));
  struct Case {
    art::DecoderMode mode;
    const char* file;
    const char* said;  // empty: nothing
  };
  const Case cases[] = {
      {art::DecoderMode::kClassic, "tall.ans", "at most 400 rows"},
      {art::DecoderMode::kClassic, "small.ans", ""},
      {art::DecoderMode::kStandard, "tall.ans", ""},
      {art::DecoderMode::kStandard, "amiga.ans",
       "font \"Amiga Topaz 1+\" is not available"},
      {art::DecoderMode::kStandard, "vga.ans", ""},
      {art::DecoderMode::kClassic, "amiga.ans", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const DecoderModeScope mode(c.mode);
    testing::internal::CaptureStderr();
    export_image((dir / c.file).string(), (dir / "out.png").string(), false);
    const std::string said = testing::internal::GetCapturedStderr();
    if (*c.said == 0) {
      EXPECT_EQ(said, "");
    } else {
      EXPECT_NE(said.find(c.said), std::string::npos) << said;
      EXPECT_NE(said.find(c.file), std::string::npos) << said;
    }
  }
}

// iCE colours, asked for by the SAUCE flags or by ESC[?33h, make attribute
// bit 7 a bright background; without them it blinks, drawn in its shown
// phase over the dark background. Classic mode knows no iCE colours.
TEST(ExportStandard, IceColoursGiveBrightBackgrounds) {
  if (!have_vga_font()) GTEST_SKIP() << "fonts-pc is not installed";
  // A blinking space on blue, then a blinking full block in yellow on red.
  const std::string art = "\x1b[0;5;44m \x1b[1;33;41m\xdb";
  std::string ice_bin = std::string("\x20\x9f\xdb\xce", 4);
  std::string bin_record = "SAUCE00";
  bin_record.resize(128, '\0');
  bin_record[94] = 5;   // BinaryText
  bin_record[95] = 40;  // 80 columns
  bin_record[105] = 1;  // iCE colours
  struct Case {
    const char* name;
    std::string bytes;
    art::DecoderMode mode;
    int background;  // of the space
    int block;       // colour of the block
  };
  const auto kStandard = art::DecoderMode::kStandard;
  const auto kClassic = art::DecoderMode::kClassic;
  const Case cases[] = {
      {"flag.ans", art + ansi_sauce(80, 1), kStandard, 9, 14},
      {"sequence.ans", "\x1b[?33h" + art, kStandard, 9, 14},
      {"off_again.ans", "\x1b[?33h" + art + "\x1b[?33l", kStandard, 1, 14},
      {"none.ans", art + ansi_sauce(80, 0), kStandard, 1, 14},
      {"classic.ans", art + ansi_sauce(80, 1), kClassic, 1, 14},
      {"ICE.BIN", ice_bin + "\x1a" + bin_record, kStandard, 9, 14},
      {"ICE2.BIN", ice_bin + "\x1a" + bin_record, kClassic, 1, 14},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DecoderModeScope mode(c.mode);
    write_bytes(dir / c.name, c.bytes);
    const pc::render::Image image = export_image(
        (dir / c.name).string(), (dir / "out.png").string(), false);
    ASSERT_EQ(image.width, 640);
    EXPECT_EQ(image.pixels[5 * 640 + 3], standard_colour(c.background));
    EXPECT_EQ(image.pixels[5 * 640 + 8 + 3], standard_colour(c.block));
  }
}

}  // namespace

namespace {

std::string xbin_file(uint8_t flags, const std::string& rest) {
  return std::string("XBIN\x1a\x02\x00\x01\x00\x10", 10) +
         static_cast<char>(flags) + rest;
}

// A file that its format cannot read fails in any mode, with a message that
// names the file (control bytes escaped) and says why; nothing is written.
TEST(ExportFormats, UnreadableFilesFailWithTheirReason) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;
  } const cases[] = {
      {"AK-TORCH.xb", "XBIN", "XBIN header"},
      {"CUT.XB", xbin_file(0x01, "\x3f\x3f"), "palette"},
      {"NOCELLS.XB", xbin_file(0x00, ""), "first cell"},
      {"SHORT.ADF", std::string(100, '\x01'), "ADF"},
      {"BOUNDS.IDF",
       std::string("\x04"
                   "1.4\x05\0\0\0\x01\0\0\0",
                   12),
       "bounds"},
      {"NOT.TND", "plain words", "TUNDRA24"},
      {"EMPTY.NFO", "", "empty"},
      {"CTRL\x01.XB", "XBIN", "XBIN header"},
  };
  TempDir dir;
  const std::string out = (dir / "out.png").string();
  for (art::DecoderMode mode :
       {art::DecoderMode::kClassic, art::DecoderMode::kStandard}) {
    const DecoderModeScope scope(mode);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      write_bytes(dir / c.name, c.bytes);
      testing::internal::CaptureStderr();
      EXPECT_EQ(export_png_in_mode((dir / c.name).string(), out, {}), 1);
      const std::string message = testing::internal::GetCapturedStderr();
      EXPECT_NE(message.find(c.reason), std::string::npos) << message;
      EXPECT_EQ(message.find('\x01'), std::string::npos) << message;
      const std::string base = std::string(c.name).substr(0, 4);
      EXPECT_NE(message.find(base), std::string::npos) << message;
      EXPECT_FALSE(std::filesystem::exists(out));
    }
  }
}

// The piece's own palette colours the picture: colour 1 is made red here,
// and a full block in colour 1 on colour 0 (made green) shows them.
TEST(ExportFormats, ThePiecesPaletteColoursThePicture) {
  if (!have_vga_font()) GTEST_SKIP() << "fonts-pc is not installed";
  std::string palette(48, '\0');
  palette[3] = 63;  // colour 1: red
  palette[1] = 63;  // colour 0: green
  const std::string cells = "\xdb\x01 \x00";
  TempDir dir;
  for (art::DecoderMode mode :
       {art::DecoderMode::kClassic, art::DecoderMode::kStandard}) {
    const DecoderModeScope scope(mode);
    for (const char* name : {"P.XB", "P.ANS"}) {
      SCOPED_TRACE(name);
      // Named as ANSI, the XBIN header still decides in standard mode.
      if (std::string(name) == "P.ANS" && mode == art::DecoderMode::kClassic)
        continue;
      write_bytes(dir / name, xbin_file(0x01, palette + cells));
      const pc::render::Image image = export_image(
          (dir / name).string(), (dir / "out.png").string(), false);
      ASSERT_EQ(image.width, 640);
      EXPECT_EQ(image.pixels[5 * 640 + 3], 0xFFFF0000u);      // the block
      EXPECT_EQ(image.pixels[5 * 640 + 8 + 3], 0xFF00FF00u);  // the blank
    }
  }
}

}  // namespace

namespace {

// The piece's own font draws the picture, pixel by pixel: cells as high as
// its glyphs, a ninth dot that repeats the eighth for line drawing only,
// and with 512 characters attribute bit 3 choosing the second half.
TEST(ExportFormats, ThePiecesFontDrawsThePicture) {
  if (!have_vga_font()) GTEST_SKIP() << "fonts-pc is not installed";
  constexpr int kLines = 8;
  std::string palette(48, '\0');
  palette[3] = 63;  // colour 1: red
  palette[1] = 63;  // colour 0: green
  // Glyph 'a': dots 0 and 7 on its first line; glyph 0xC4: dot 7 on its
  // first line; glyph 256 + 'a': its second line full.
  std::string font(512 * kLines, '\0');
  font['a' * kLines] = '\x81';
  font[0xC4 * kLines] = '\x01';
  font[(256 + 'a') * kLines + 1] = '\xff';
  // The last line-graphics glyph, 0xDF, and the first past them, 0xE0: dot
  // 7 on their first lines, which only the first repeats in the ninth.
  font[0xDF * kLines] = '\x01';
  font[0xE0 * kLines] = '\x01';
  const std::string cells = std::string(
      "a\x01\xc4\x01"
      "a\x09\xdf\x01\xe0\x01",
      10);
  const std::string file =
      std::string("XBIN\x1a\x05\x00\x01\x00", 9) + static_cast<char>(kLines) +
      static_cast<char>(0x01 | 0x02 | 0x10) + palette + font + cells;
  const uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00;
  TempDir dir;
  write_bytes(dir / "FONT.XB", file);
  for (bool nine_dot : {false, true}) {
    SCOPED_TRACE(nine_dot ? "9 dots" : "8 dots");
    const int cell = nine_dot ? 9 : 8;
    const pc::render::Image image = export_image(
        (dir / "FONT.XB").string(), (dir / "out.png").string(), nine_dot);
    ASSERT_EQ(image.width, 80 * cell);
    ASSERT_EQ(image.height, 25 * kLines);
    auto at = [&](int x, int y) { return image.pixels[y * image.width + x]; };
    const uint32_t first_line[] = {kRed,   kGreen, kGreen, kGreen, kGreen,
                                   kGreen, kGreen, kRed,   kGreen};
    for (int x = 0; x < cell; ++x) {
      EXPECT_EQ(at(x, 0), first_line[x]) << "a, dot " << x;
      EXPECT_EQ(at(x, 1), kGreen) << "a, line 1, dot " << x;
      EXPECT_EQ(at(cell + x, 0), x >= 7 ? kRed : kGreen) << "0xC4, dot " << x;
      EXPECT_EQ(at(2 * cell + x, 0), kGreen) << "second half, dot " << x;
      EXPECT_EQ(at(2 * cell + x, 1), x < 8 ? kRed : kGreen)
          << "second half, line 1, dot " << x;
      EXPECT_EQ(at(3 * cell + x, 0), x >= 7 ? kRed : kGreen)
          << "0xDF, dot " << x;
      EXPECT_EQ(at(4 * cell + x, 0), x == 7 ? kRed : kGreen)
          << "0xE0, dot " << x;
    }
  }
}

}  // namespace

namespace {

// TundraDraw's own colours reach the picture: a full block shows its
// foreground, a blank its background, a cell never drawn the text colours.
TEST(ExportFormats, TrueColoursReachThePicture) {
  if (!have_vga_font()) GTEST_SKIP() << "fonts-pc is not installed";
  auto big = [](uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 8), static_cast<char>(v)};
  };
  const std::string file = "\x18TUNDRA24\x06\xdb" + big(0x123456) +
                           big(0xFEDCBA) + "\x06 " + big(0x010203) +
                           big(0xA0B0C0);
  TempDir dir;
  write_bytes(dir / "TRUE.TND", file);
  const pc::render::Image image = export_image(
      (dir / "TRUE.TND").string(), (dir / "out.png").string(), false);
  ASSERT_EQ(image.width, 640);
  EXPECT_EQ(image.pixels[5 * 640 + 3], 0xFF123456u);
  EXPECT_EQ(image.pixels[5 * 640 + 8 + 3], 0xFFA0B0C0u);
  EXPECT_EQ(image.pixels[5 * 640 + 16 + 3], standard_colour(0));
}

}  // namespace

namespace {

// What a piece's SAUCE record asks of the screen reaches the picture in
// either decoding: 9-dot cells (their ninth dot blank but for the line
// drawing characters 0xC0-0xDF, whose eighth it repeats), the legacy aspect
// ratio's stretch to 4:3, the ROM font the font name chooses; and the
// user's own --9dot/--8dot, --aspect/--no-aspect win both ways.
TEST(ExportPiece, SauceFlagsAndFontNameShapeThePicture) {
  if (!have_vga_font()) GTEST_SKIP() << "fonts-pc is not installed";
  constexpr uint8_t kNineDots = 0x04, kEightDots = 0x02, kLegacy = 0x08;
  struct Case {
    const char* name;
    uint8_t flags;
    const char* font;
    std::vector<std::string> options;
    int width, height;
  };
  const Case cases[] = {
      {"none", 0, "IBM VGA", {}, 640, 400},
      {"nine", kNineDots, "IBM VGA", {}, 720, 400},
      {"nine, --8dot", kNineDots, "", {"--8dot"}, 640, 400},
      {"eight, --9dot", kEightDots, "", {"--9dot"}, 720, 400},
      {"legacy", kLegacy, "", {}, 640, 480},
      {"nine legacy", kNineDots | kLegacy, "", {}, 720, 540},
      {"legacy, --no-aspect", kLegacy, "", {"--no-aspect"}, 640, 400},
      {"none, --aspect", 0, "", {"--aspect"}, 640, 480},
      {"VGA50", 0, "IBM VGA50", {}, 640, 200},
      {"EGA nine legacy", kNineDots | kLegacy, "IBM EGA", {}, 720, 472},
  };
  // Dark shade, whose eighth dot is set on some lines, then a horizontal
  // line: in the first row, the rest blank.
  test_support::FullSauce sauce;
  sauce.tinfo1 = 80;
  TempDir dir;
  for (const art::DecoderMode mode :
       {art::DecoderMode::kClassic, art::DecoderMode::kStandard}) {
    const DecoderModeScope scope(mode);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (mode == art::DecoderMode::kClassic
                                              ? " classic"
                                              : " standard"));
      sauce.flags = c.flags;
      sauce.font = c.font;
      write_bytes(dir / "SHAPE.ANS",
                  "\xb2\xc4\r\n\x1a" + test_support::sauce_trailer(sauce));
      host::CommandLine cl;
      std::string error;
      ASSERT_TRUE(host::parse_command_line(c.options, &cl, &error)) << error;
      const std::string out = (dir / "out.png").string();
      ASSERT_EQ(
          export_png_in_mode((dir / "SHAPE.ANS").string(), out, cl.settings),
          0);
      pc::render::Image image;
      std::string why_not;
      ASSERT_TRUE(pc::render::read_png(out, &image, &why_not)) << why_not;
      EXPECT_EQ(image.width, c.width);
      EXPECT_EQ(image.height, c.height);
      if (image.width != 720) continue;
      const uint32_t black = standard_colour(0), grey = standard_colour(7);
      auto at = [&](int x, int y) { return image.pixels[y * image.width + x]; };
      bool shade_eighth = false, line_ninth = false;
      for (int y = 0; y < image.height / 25; ++y) {  // the first row
        shade_eighth |= at(7, y) == grey;
        EXPECT_EQ(at(8, y), black) << "0xB2's ninth dot, line " << y;
        EXPECT_EQ(at(9 + 8, y), at(9 + 7, y)) << "0xC4's ninth dot, " << y;
        line_ninth |= at(9 + 8, y) == grey;
      }
      EXPECT_TRUE(shade_eighth);
      EXPECT_TRUE(line_ninth);
    }
  }
}

}  // namespace

namespace {

// A code page named after the font draws characters 0x80-0xFF as that
// code page has them (0x9B: a cent sign in 437, o with a stroke in 850);
// below 0x80 nothing changes.
TEST(ExportPiece, TheNamedCodePageDrawsItsUpperHalf) {
  if (!have_vga_font()) GTEST_SKIP() << "fonts-pc is not installed";
  if (!pc::code_page_available(850)) GTEST_SKIP() << "no code page 850";
  TempDir dir;
  auto picture = [&](const char* font) {
    test_support::FullSauce sauce;
    sauce.font = font;
    write_bytes(dir / "PAGE.ANS",
                "A\x9b\r\n\x1a" + test_support::sauce_trailer(sauce));
    const std::string out = (dir / "out.png").string();
    EXPECT_EQ(export_png_in_mode((dir / "PAGE.ANS").string(), out, {}), 0);
    pc::render::Image image;
    std::string why_not;
    EXPECT_TRUE(pc::render::read_png(out, &image, &why_not)) << why_not;
    return image;
  };
  const pc::render::Image standard = picture("IBM VGA");
  const pc::render::Image latin = picture("IBM VGA 850");
  ASSERT_EQ(latin.width, standard.width);
  ASSERT_EQ(latin.height, standard.height);
  auto cell = [](const pc::render::Image& image, int col) {
    std::vector<uint32_t> dots;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 8; ++x)
        dots.push_back(image.pixels[y * image.width + col * 8 + x]);
    return dots;
  };
  EXPECT_EQ(cell(latin, 0), cell(standard, 0));
  EXPECT_NE(cell(latin, 1), cell(standard, 1));
}

}  // namespace

namespace {

// The pixels the viewer's frames show of loaded art 80 cells wide, drawn by
// the renderer's frame path a screen of 25 rows at a time (scan 0, blinking
// text in its shown phase, iCE colours as bright backgrounds, the colour
// plane where the art has true colours): the whole picture as the screen
// shows it, made without export's drawing.
pc::render::Image viewer_picture(const host::ArtFile& art,
                                 const pc::render::Renderer& renderer) {
  pc::render::Image picture;
  picture.width = renderer.width();
  picture.height = (art.rows - 1) * pc::kCellLines;
  picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height);
  pc::render::Image screen;
  screen.pixels.resize(static_cast<size_t>(renderer.width()) * pc::kScanLines);
  for (int top = 0; top < art.rows - 1; top += pc::kScreenRows) {
    pc::Frame frame;
    frame.number = 1;
    frame.blink_enabled = !art.ice;
    frame.colours = pc::kStandardColours;
    for (int i = 0; i < 16; ++i)
      for (int c = 0; c < 3; ++c)
        frame.colours[i][c] = static_cast<uint8_t>(palette::npal[3 * i + c]);
    const size_t cells = static_cast<size_t>(pc::kFrameRows) * 80;
    frame.plane.fore.assign(cells, pc::kPlaneTextColour);
    frame.plane.back.assign(cells, pc::kPlaneTextColour);
    for (size_t i = 0; i < cells; ++i) {
      const size_t at = static_cast<size_t>(top) * 80 + i;
      if (2 * at + 1 < art.cells.size()) {
        frame.cells[2 * i] = art.cells[2 * at];
        frame.cells[2 * i + 1] = art.cells[2 * at + 1];
      }
      frame.plane.fore[i] = art.true_colours.fore(at);
      frame.plane.back[i] = art.true_colours.back(at);
    }
    renderer.render(frame, screen.pixels.data(), renderer.width());
    const int lines =
        std::min(pc::kScanLines, picture.height - top * pc::kCellLines);
    std::copy_n(screen.pixels.begin(),
                static_cast<size_t>(lines) * picture.width,
                picture.pixels.begin() + static_cast<ptrdiff_t>(top) *
                                             pc::kCellLines * picture.width);
  }
  return picture;
}

// The mean of each box of `picture`, as a thumbnail `across` pixels wide
// averages it.
pc::render::Image box_means(const pc::render::Image& picture, int across,
                            int down) {
  pc::render::Image small{across, down, {}};
  for (int ty = 0; ty < down; ++ty) {
    const int y0 = static_cast<int>(int64_t{ty} * picture.height / down);
    const int y1 = static_cast<int>(int64_t{ty + 1} * picture.height / down);
    for (int tx = 0; tx < across; ++tx) {
      const int x0 = static_cast<int>(int64_t{tx} * picture.width / across);
      const int x1 = static_cast<int>(int64_t{tx + 1} * picture.width / across);
      uint64_t sum[3] = {};
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
          for (int c = 0; c < 3; ++c)
            sum[c] +=
                picture.pixels[static_cast<size_t>(y) * picture.width + x] >>
                    (16 - 8 * c) &
                0xFF;
      const uint64_t n = static_cast<uint64_t>(y1 - y0) * (x1 - x0);
      uint32_t rgb = 0xFF000000u;
      for (int c = 0; c < 3; ++c)
        rgb |= static_cast<uint32_t>((sum[c] + n / 2) / n) << (16 - 8 * c);
      small.pixels.push_back(rgb);
    }
  }
  return small;
}

// A true-colour piece of 90 rows, taller than the screen and ending within
// one: every cell its own 24-bit colours, but for runs in the attribute's
// colours, blinking cells among them, half blocks to show both.
std::string true_colour_mosaic() {
  std::string art;
  for (int row = 0; row < 90; ++row) {
    for (int col = 0; col < 80; ++col) {
      const int n = row * 80 + col;
      if (n % 11 < 3) {
        art += "\x1b[0;" + std::to_string(n % 7 == 0 ? 5 : 1) + ";3" +
               std::to_string(n % 8) + ";4" + std::to_string(n / 8 % 8) + "m";
      } else {
        art += "\x1b[38;2;" + std::to_string(n % 256) + ";" +
               std::to_string(n * 7 % 256) + ";" + std::to_string(row) +
               "m\x1b[48;2;" + std::to_string(255 - n % 256) + ";" +
               std::to_string(col * 3) + ";9m";
      }
      art += n % 3 ? "\xdc" : "\xb1";
    }
  }
  return art;
}

// True-colour art streamed a text row at a time is the picture the viewer
// shows of it, dot for dot, and its thumbnail the mean of each box of that
// picture: a made-up piece, and the corpus's real ones (PACKVIEW_CORPUS, or
// shared/corpus beside the sources) where they are.
TEST(ExportStandard, TrueColourArtIsTheViewersPictureRowByRow) {
  if (!have_vga_font()) GTEST_SKIP() << "fonts-pc is not installed";
  const DecoderModeScope standard(art::DecoderMode::kStandard);
  std::string why_not;
  const std::unique_ptr<pc::render::Renderer> renderer =
      pc::render::Renderer::create({"", false, &pc::posix_host_files()},
                                   &why_not);
  ASSERT_TRUE(renderer) << why_not;
  TempDir dir;
  write_bytes(dir / "MOSAIC.ANS", true_colour_mosaic());
  std::vector<std::string> pieces = {(dir / "MOSAIC.ANS").string()};
  const char* env = std::getenv("PACKVIEW_CORPUS");
  const std::filesystem::path corpus =
      env ? std::filesystem::path(env)
          : std::filesystem::path(PACKVIEW_SOURCE_DIR) / ".." / "shared" /
                "corpus";
  for (const char* real :
       {"icy_tools/crates/icy_engine/tests/output/ansi/files/"
        "ExtendedColors.ans",
        "icy_tools/crates/icy_engine/tests/output/ansi/files/font_art1.ans",
        "ansilove-examples/tests/bs-alove.tnd"}) {
    if (std::filesystem::exists(corpus / real))
      pieces.push_back((corpus / real).string());
  }
  for (const std::string& piece : pieces) {
    SCOPED_TRACE(piece);
    host::ArtFile art;
    ASSERT_TRUE(load_art_file_in_mode(piece, &art));
    ASSERT_FALSE(art.true_colours.empty());
    if (art.width != 80 || art.font) continue;  // beyond one screen's cells
    const pc::render::Image expected = viewer_picture(art, *renderer);
    const pc::render::Image image =
        export_image(piece, (dir / "out.png").string(), false);
    ASSERT_EQ(image.width, expected.width);
    ASSERT_EQ(image.height, expected.height);
    EXPECT_TRUE(image.pixels == expected.pixels);

    const std::string small = (dir / "small.png").string();
    ASSERT_EQ(
        host::export_png(piece, small, pc::BackendSettings{}, 97, scoped_mode),
        0);
    pc::render::Image thumbnail;
    ASSERT_TRUE(pc::render::read_png(small, &thumbnail, &why_not)) << why_not;
    ASSERT_EQ(thumbnail.width, 97);
    EXPECT_TRUE(thumbnail.pixels ==
                box_means(expected, 97, thumbnail.height).pixels);
  }
}

// The bit depth and colour type (3 palette, 2 RGB) of a PNG file.
std::pair<int, int> png_form(const std::string& png) {
  std::FILE* f = std::fopen(png.c_str(), "rb");
  if (!f) return {-1, -1};
  unsigned char head[26] = {};
  const size_t got = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  if (got != sizeof head) return {-1, -1};
  return {head[24], head[25]};
}

// Art in the text colours showing 4 colours or fewer is a picture of 2 bits
// a pixel, of 1 for 2 colours, and of 4 from 5 colours; a colour that no dot
// shows (the foreground of spaces) does not count. Each is the renderer's
// rows dot for dot, at odd widths too (9-dot cells, 81 columns), and never
// larger than the 4-bit picture of the same rows.
TEST(ExportStandard, ArtOfFewColoursIsAPictureOfFewerBits) {
  if (!have_vga_font()) GTEST_SKIP() << "fonts-pc is not installed";
  const DecoderModeScope standard(art::DecoderMode::kStandard);
  // Rows of text in `colours` foreground colours (red, green... on black).
  const auto text_in = [](int colours, const std::string& extra) {
    std::string art;
    for (int row = 0; row < 40; ++row) {
      art += "\x1b[3" + std::to_string(1 + row % colours) + "m" +
             std::string(static_cast<size_t>(row % 70), '\xb1') + " row " +
             std::to_string(row) + "\r\n";
    }
    return art + extra;
  };
  struct Case {
    const char* what;
    std::string art;
    bool nine_dot;
    int bits;
  };
  const std::string blue_spaces = "\x1b[34m     ";  // no blue dot
  const Case cases[] = {
      {"black alone", "", false, 1},
      {"2 colours", text_in(1, ""), false, 1},
      {"3 colours", text_in(2, ""), false, 2},
      {"4 colours", text_in(3, ""), false, 2},
      {"5 colours", text_in(4, ""), false, 4},
      {"4 colours and blue spaces", text_in(3, blue_spaces), false, 2},
      {"2 colours, 729 dots across", text_in(1, ansi_sauce(81, 0)), true, 1},
      {"3 colours, 729 dots across", text_in(2, ansi_sauce(81, 0)), true, 2},
      {"5 colours, 729 dots across", text_in(4, ansi_sauce(81, 0)), true, 4},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes(dir / "FEW.ANS", c.art);
    host::ArtFile art;
    ASSERT_TRUE(load_art_file_in_mode((dir / "FEW.ANS").string(), &art));
    pc::BackendSettings settings;
    settings.nine_dot = c.nine_dot;
    const art::Look look = host::look_of(art, settings);
    std::string why_not;
    const std::unique_ptr<pc::render::Renderer> renderer =
        pc::render::Renderer::create(
            {"", look.cell_width == 9, &pc::posix_host_files()}, &why_not);
    ASSERT_TRUE(renderer) << why_not;
    const std::string out = (dir / "few.png").string();
    ASSERT_TRUE(
        host::write_art_picture(art, look, *renderer, out, {}, &why_not))
        << why_not;
    EXPECT_EQ(png_form(out), std::make_pair(c.bits, 3));
    pc::render::Image image;
    ASSERT_TRUE(pc::render::read_png(out, &image, &why_not)) << why_not;

    // The renderer's rows, as 4-bit colour numbers and as colours.
    const pc::render::Renderer::RowFont font = host::row_font(look, *renderer);
    const int width = art.width * look.cell_width;
    const size_t line_bytes = (static_cast<size_t>(width) + 1) / 2;
    const int height = (art.rows - 1) * font.lines;
    std::vector<uint8_t> nibbles(line_bytes * font.lines * (art.rows - 1));
    for (int row = 0; row + 1 < art.rows; ++row) {
      renderer->render_row_nibbles(
          art.cells.data() + static_cast<size_t>(row) * 2 * art.width,
          art.width, look.bright_backgrounds, font,
          nibbles.data() + line_bytes * font.lines * row, line_bytes);
    }
    const std::array<uint8_t, 16 * 3> colours = host::picture_colours(look);
    std::vector<uint32_t> expected;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const uint8_t pair = nibbles[line_bytes * y + x / 2];
        const int n = x % 2 ? pair & 15 : pair >> 4;
        expected.push_back(0xFF000000u | uint32_t{colours[3 * n]} << 16 |
                           uint32_t{colours[3 * n + 1]} << 8 |
                           colours[3 * n + 2]);
      }
    }
    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.height, height);
    EXPECT_TRUE(image.pixels == expected);

    const std::unique_ptr<pc::render::PngStream> four_bits =
        pc::render::PngStream::palette16(width, height, colours, 1);
    for (int y = 0; y < height; ++y)
      four_bits->add_row(nibbles.data() + line_bytes * y);
    EXPECT_LE(std::filesystem::file_size(out), four_bits->finish().size());
  }
}

// True-colour art is a palette picture while it has 256 colours or fewer
// (at 4 bits a pixel up to 16), and an RGB one from 257, with the same
// pixels either way: cells of
// colours of their own besides the black of the rest, or
// filling all 25 shown rows so that no black is left.
TEST(ExportStandard, TrueColourArtOf256ColoursOrFewerIsAPalettePicture) {
  if (!have_vga_font()) GTEST_SKIP() << "fonts-pc is not installed";
  const DecoderModeScope standard(art::DecoderMode::kStandard);
  struct Case {
    int colours;  // given to cells, all but black
    int cells;    // cycling through them
    bool black;   // in the picture besides
    int colour_type;
    int bit_depth;
  };
  const Case cases[] = {
      {15, 15, true, 3, 4},      // 16 with black
      {16, 16, true, 3, 8},      // 17 with black
      {16, 2000, false, 3, 4},   // 16, no black
      {17, 2000, false, 3, 8},   // 17, no black
      {255, 255, true, 3, 8},    // 256 with black
      {256, 256, true, 2, 8},    // 257 with black
      {256, 2000, false, 3, 8},  // 256, no black
      {257, 2000, false, 2, 8},  // 257, no black
  };
  const auto cell_colour = [](int n) {
    return static_cast<uint32_t>(n % 256 << 16 | (200 - n / 2) << 8 | 7);
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.colours << " colours in " << c.cells << " cells");
    std::string art;
    for (int k = 0; k < c.cells; ++k) {
      const uint32_t rgb = cell_colour(k % c.colours);
      art += "\x1b[48;2;" + std::to_string(rgb >> 16) + ";" +
             std::to_string(rgb >> 8 & 255) + ";7m ";
    }
    write_bytes(dir / "COLOURS.ANS", art);
    const std::string out = (dir / "out.png").string();
    const pc::render::Image image =
        export_image((dir / "COLOURS.ANS").string(), out, false);
    ASSERT_EQ(image.width, 640);
    EXPECT_EQ(png_form(out), std::make_pair(c.bit_depth, c.colour_type));
    std::vector<uint32_t> seen;
    for (const uint32_t pixel : image.pixels) seen.push_back(pixel & 0xFFFFFF);
    std::sort(seen.begin(), seen.end());
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    EXPECT_EQ(seen.size(), static_cast<size_t>(c.colours + (c.black ? 1 : 0)));
    for (int k = 0; k < std::min(c.cells, 25 * 80); k += 37) {
      const size_t at =
          static_cast<size_t>(k / 80 * 16 + 8) * 640 + k % 80 * 8 + 4;
      EXPECT_EQ(image.pixels[at] & 0xFFFFFF, cell_colour(k % c.colours))
          << "cell " << k;
    }
  }
}

// A tall true-colour picture, compressed in parts on several threads, is
// the picture of one thread, in each palette form and in RGB.
TEST(ExportStandard, TrueColourPicturesOnThreadsAreThoseOfOneThread) {
  if (!have_vga_font()) GTEST_SKIP() << "fonts-pc is not installed";
  const DecoderModeScope standard(art::DecoderMode::kStandard);
  std::string why_not;
  const std::unique_ptr<pc::render::Renderer> renderer =
      pc::render::Renderer::create({"", false, &pc::posix_host_files()},
                                   &why_not);
  ASSERT_TRUE(renderer) << why_not;
  // 3 or 100 background colours, a cell row each, beside the mosaic's
  // thousands: 300 rows of 640x16 lines, many parts.
  const auto rows_of = [](int colours) {
    std::string art;
    for (int row = 0; row < 300; ++row) {
      art += "\x1b[48;2;" + std::to_string(row % colours * 2) + ";9;9m" +
             std::string(static_cast<size_t>(row % 80), '\xb1') + "\r\n";
    }
    return art;
  };
  TempDir dir;
  write_bytes(dir / "FEW.ANS", rows_of(3));
  write_bytes(dir / "SOME.ANS", rows_of(100));
  write_bytes(dir / "MOSAIC.ANS", true_colour_mosaic());
  for (const auto& [piece, form] :
       {std::pair<std::string, std::pair<int, int>>{"FEW.ANS", {4, 3}},
        {"SOME.ANS", {8, 3}},
        {"MOSAIC.ANS", {8, 2}}}) {
    SCOPED_TRACE(piece);
    host::ArtFile art;
    ASSERT_TRUE(load_art_file_in_mode((dir / piece).string(), &art));
    const art::Look look = host::look_of(art, pc::BackendSettings{});
    std::vector<pc::render::Image> images;
    for (const int threads : {1, 4}) {
      host::PictureOptions options;
      options.threads = threads;
      const std::string out =
          (dir / ("out" + std::to_string(threads) + ".png")).string();
      ASSERT_TRUE(
          host::write_art_picture(art, look, *renderer, out, options, &why_not))
          << why_not;
      EXPECT_EQ(png_form(out), form);
      images.emplace_back();
      ASSERT_TRUE(pc::render::read_png(out, &images.back(), &why_not))
          << why_not;
    }
    EXPECT_GT(images[0].height, 1000);
    EXPECT_EQ(images[1].width, images[0].width);
    EXPECT_EQ(images[1].height, images[0].height);
    EXPECT_TRUE(images[1].pixels == images[0].pixels);
    EXPECT_TRUE(images[0].pixels == viewer_picture(art, *renderer).pixels);
  }
}

}  // namespace
