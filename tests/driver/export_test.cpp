// packview --export: the picture of one art file, compared with golden PNGs,
// and the decoding it shares with the viewer.
#include "driver/export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "art/art.h"
#include "headless_run.h"
#include "platform/render/font.h"
#include "platform/render/png_image.h"

namespace {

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
// pixel. A missing reference is written (check it, then run again); a
// mismatch leaves NAME-ACTUAL.png beside the reference.
void expect_golden(const std::string& name, const std::string& png) {
  const std::string dir = std::string(PACKVIEW_TEST_DATA) + "/export/";
  const std::string reference_path = dir + name + ".png";
  const std::string actual_path = dir + name + "-ACTUAL.png";
  std::string why_not;
  pc::render::Image actual;
  ASSERT_TRUE(pc::render::read_png(png, &actual, &why_not)) << why_not;
  pc::render::Image reference;
  if (!pc::render::read_png(reference_path, &reference, &why_not)) {
    ::mkdir(dir.c_str(), 0755);
    ASSERT_TRUE(pc::render::write_png(reference_path, actual, &why_not))
        << why_not;
    FAIL() << "no reference " << reference_path
           << "; written from this run: check it and run again";
  }
  if (reference.width == actual.width && reference.height == actual.height &&
      reference.pixels == actual.pixels) {
    std::remove(actual_path.c_str());
    return;
  }
  pc::render::write_png(actual_path, actual, &why_not);
  ADD_FAILURE() << name << ": picture differs from " << reference_path
                << " (reference " << reference.width << "x" << reference.height
                << ", actual " << actual.width << "x" << actual.height
                << "); see " << actual_path;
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
    ASSERT_EQ(driver::export_png((dir / c.file).string(), out, settings), 0);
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
      {"other.txt", std::string(40, '\n'), 40},  // not .BIN: read as ANSI
      {"case.Bin", std::string(40, '\n'), 25},   // .BIN in any case
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(dir / c.name, c.bytes);
    const std::string out = (dir / "out.png").string();
    ASSERT_EQ(driver::export_png((dir / c.name).string(), out, {}), 0);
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
    EXPECT_EQ(driver::export_png(c.file, c.out, {}), 1);
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("packview: "), std::string::npos) << message;
  }
  EXPECT_FALSE(std::filesystem::exists(out));
}

// The cells the export draws are those the viewer shows: the same pack
// opened in the headless viewer puts rows 0-25 of them on screen.
TEST(Export, DecodesAsTheViewerDoes) {
  TempDir pack;
  write_bytes(pack / "TALL.ANS", tall_ansi());
  std::vector<uint8_t> art(art::kArtBytes);
  int16_t rows = 0;
  ASSERT_TRUE(
      driver::load_art_file((pack / "TALL.ANS").string(), art.data(), &rows));
  EXPECT_EQ(rows, 32);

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
  const std::vector<uint8_t> expected(art.begin(), art.begin() + 26 * 160);
  EXPECT_EQ(frame.cells, expected);
}

}  // namespace
