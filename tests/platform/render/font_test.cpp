// Finding and reading fonts: the installed VGA font, PSF fonts given with
// --font, and files that are no font at all.
#include "platform/render/font.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "services/host_files.h"

namespace {

using pc::render::GlyphTable;

// Sixteen bytes a glyph, so the result suits fonts of 16 lines. The cast wraps: glyph 300 is
// filled with 44, and glyphs 256 to 511 repeat glyphs 0 to 255.
std::vector<uint8_t> glyph_bytes(int count) {
  // Glyph g has every line equal to g (mod 256), so its source is visible.
  std::vector<uint8_t> out;
  for (int g = 0; g < count; ++g) out.insert(out.end(), 16, uint8_t(g));
  return out;
}

// Builds a PSF1 file: a four-byte header (two magic bytes, the mode, the bytes per glyph), the
// glyphs, then the Unicode table if asked for. The header can state two counts, so `count` must be
// 256 or 512. Mode bit 0 means 512 glyphs and bit 1 a table: psf1(256, true) has mode 2.
std::vector<uint8_t> psf1(int count, bool unicode_table) {
  std::vector<uint8_t> font = {
      0x36, 0x04, uint8_t((count == 512 ? 1 : 0) | (unicode_table ? 2 : 0)),
      16};
  auto glyphs = glyph_bytes(count);
  font.insert(font.end(), glyphs.begin(), glyphs.end());
  if (unicode_table) {
    // Glyph g stands for code point 0x2500 + g: only the box-drawing
    // characters are found, every other character stays blank.
    for (int g = 0; g < count; ++g) {
      uint16_t cp = uint16_t(0x2500 + g);
      // The code point goes low byte first, and 0xFFFF ends the glyph's list: glyph 2 gets 02 25
      // FF FF.
      font.insert(font.end(), {uint8_t(cp), uint8_t(cp >> 8), 0xFF, 0xFF});
    }
  }
  return font;
}

// Appends the low byte first, whatever the host's byte order: 0x864AB572 becomes 72 B5 4A 86.
void le32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(uint8_t(v >> (8 * i)));
}

// Builds a PSF2 file: eight 32-bit header fields, the glyphs, then the table if asked for. The
// table describes two glyphs, so a font with one needs `count` 2.
std::vector<uint8_t> psf2(int count, int height, bool unicode_table) {
  std::vector<uint8_t> font;
  le32(&font, 0x864AB572);
  le32(&font, 0);
  // The header's own length, which is also the offset of the first glyph: eight fields of four
  // bytes.
  le32(&font, 32);
  le32(&font, unicode_table ? 1 : 0);
  le32(&font, uint32_t(count));
  // Bytes per glyph, then height, then width. At 8 dots wide a line takes one byte, so the first
  // two are equal.
  le32(&font, uint32_t(height));
  le32(&font, uint32_t(height));
  le32(&font, 8);
  for (int g = 0; g < count; ++g) font.insert(font.end(), height, uint8_t(g));
  if (unicode_table) {
    // Glyph 0 is the full block U+2588 (UTF-8 E2 96 88) after a sequence
    // that must be ignored; glyph 1 is 'A'.
    font.insert(font.end(), {0xFE, 'x', 0xE2, 0x96, 0x88, 0xFF, 'A', 0xFF});
  }
  return font;
}

TEST(Psf, ReadsGlyphsInCodePageOrder) {
  for (const auto& font :
       {psf1(256, false), psf1(512, false), psf2(256, 16, false)}) {
    GlyphTable table;
    std::string why_not;
    ASSERT_TRUE(
        pc::render::parse_psf(font.data(), font.size(), &table, &why_not))
        << why_not;
    for (int c = 0; c < 256; ++c) EXPECT_EQ(table.rows[c][7], c);
  }
}

// With a table, a character is found by its code point and not by its position: code page 437 has
// U+2500 at 0xC4, U+2502 at 0xB3 and U+2588 at 0xDB.
TEST(Psf, FollowsTheUnicodeTable) {
  GlyphTable table;
  std::string why_not;
  auto one = psf1(256, true);
  ASSERT_TRUE(pc::render::parse_psf(one.data(), one.size(), &table, &why_not));
  EXPECT_EQ(table.rows[0xC4][0], 0x00);  // U+2500 is glyph 0
  EXPECT_EQ(table.rows[0xB3][0], 0x02);  // U+2502 is glyph 2
  EXPECT_EQ(table.rows[0xDB][0], 0x88);  // U+2588 is glyph 0x88
  // The file's glyph 0x41 has its lines filled with 0x41, but it stands for U+2541, so it must not
  // be taken for 'A'.
  EXPECT_EQ(table.rows['A'][0], 0x00);   // not in the table: blank

  auto two = psf2(2, 16, true);
  // The same table is filled again. Its 0xDB still holds 0x88 from the first font, so the 0
  // expected below shows that the second parse replaced it.
  ASSERT_TRUE(pc::render::parse_psf(two.data(), two.size(), &table, &why_not));
  EXPECT_EQ(table.rows['A'][5], 1);
  EXPECT_EQ(table.rows[0xDB][5], 0);
  // 'x' occurs just once in the table, inside the sequence begun by 0xFE, and that gives it no
  // glyph.
  EXPECT_EQ(table.rows['x'][5], 0);
}

TEST(Psf, RejectsOtherSizesAndDamagedFiles) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases = {
      {"8x14 glyphs", psf2(256, 14, false)},
      {"PSF1 cut short", psf1(256, false)},
      {"PSF2 cut short", psf2(256, 16, false)},
      {"a bare PSF2 header", psf2(0, 16, false)},
      {"two bytes", {0x36, 0x04}},
      {"not a font", {'h', 'e', 'l', 'l', 'o'}},
  };
  // The whole files have 4 + 4096 = 4100 and 32 + 4096 = 4128 bytes, so both cuts fall among the
  // glyphs. The indices follow the order of the list above.
  cases[1].bytes.resize(1000);
  cases[2].bytes.resize(2000);
  for (const Case& c : cases) {
    GlyphTable table;
    std::string why_not;
    EXPECT_FALSE(
        pc::render::parse_psf(c.bytes.data(), c.bytes.size(), &table, &why_not))
        << c.what;
    // A refusal must come with a reason, since callers show it to the user.
    EXPECT_FALSE(why_not.empty()) << c.what;
  }
  // A huge glyph count must not overflow the size check.
  auto lying = psf2(1, 16, false);
  // Bytes 16 to 19 hold the glyph count, here made 4294967295. In 32 bits, that count times 16
  // plus the 32-byte header wraps to 16, which is less than the file's 48 bytes and would pass.
  lying[16] = lying[17] = lying[18] = lying[19] = 0xFF;
  GlyphTable table;
  std::string why_not;
  EXPECT_FALSE(
      pc::render::parse_psf(lying.data(), lying.size(), &table, &why_not));
}

// Gives a test an empty folder of its own. The process id keeps test programs running at the same
// time apart, and TearDown clears the folder for the next test in this process.
class FontFileTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("packview-font-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string write(const std::string& name, const std::vector<uint8_t>& b) {
    std::string path = (dir_ / name).string();
    // The stream is a temporary: it is closed at the end of this statement, so the bytes are in
    // the file before the path is returned.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()),
               static_cast<std::streamsize>(b.size()));
    return path;
  }
  std::filesystem::path dir_;
};

TEST_F(FontFileTest, LoadsAPsfFileGivenByName) {
  GlyphTable table;
  std::string why_not;
  ASSERT_TRUE(pc::render::load_glyphs(pc::posix_host_files(),
                                      write("a.psf", psf2(256, 16, false)),
                                      false, &table, &why_not))
      << why_not;
  // Glyph 0x41 is filled with its own number, so this value shows that the glyphs came from the
  // named file.
  EXPECT_EQ(table.rows[0x41][0], 0x41);
}

TEST_F(FontFileTest, NamesTheFileThatIsNoFont) {
  // Opening a FIFO for reading waits for a writer, and none comes here: a loader that simply
  // opened it would hang the test.
  std::string fifo = (dir_ / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A sparse file just over the size any font could have.
  const std::string huge = (dir_ / "huge.ttf").string();
  // truncate needs an existing file, so write makes an empty one first. The length is 67108865
  // bytes, one more than 64 MiB.
  ASSERT_EQ(truncate(write("huge.ttf", {}).c_str(), (64 << 20) + 1), 0);
  struct Case {
    const char* what;
    std::string path;
    const char* cause;
  };
  const Case cases[] = {
      {"a missing file", (dir_ / "missing.ttf").string(),
       "no such file or directory"},
      {"a folder", dir_.string(), "is a folder"},
      {"a FIFO (must not block)", fifo, "is a FIFO"},
      {"too big", huge, "too big"},
      {"text", write("notes.txt", {'n', 'o', 't', 'e', 's', '\n'}),
       "not a font"},
      {"an empty file", write("empty.ttf", {}), "not a font"},
  };
  for (const Case& c : cases) {
    GlyphTable table;
    std::string why_not;
    EXPECT_FALSE(pc::render::load_glyphs(pc::posix_host_files(), c.path, false,
                                         &table, &why_not))
        << c.what;
    // The message must name the file as well as the cause, so that the user can tell which path
    // was refused.
    EXPECT_NE(why_not.find(c.path), std::string::npos)
        << c.what << ": " << why_not;
    EXPECT_NE(why_not.find(c.cause), std::string::npos)
        << c.what << ": " << why_not;
  }
}

TEST(VgaFont, RasterisesTheInstalledFontExactly) {
  std::string path = pc::render::find_vga_font(false);
  if (path.empty()) GTEST_SKIP() << "fonts-pc is not installed";
  GlyphTable table;
  std::string why_not;
  // The empty name asks for the installed font instead of a file.
  ASSERT_TRUE(pc::render::load_glyphs(pc::posix_host_files(), "", false, &table,
                                      &why_not))
      << why_not;
  // Code page 437 characters whose VGA glyphs are known line by line.
  // clang-format off
  const std::array<uint8_t, 16> kA     = {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE,
                                          0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00, 0x00};
  const std::array<uint8_t, 16> kBlock = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const std::array<uint8_t, 16> kUpper = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00,
                                          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  const std::array<uint8_t, 16> kLine  = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF,
                                          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  // clang-format on
  EXPECT_EQ(table.rows['A'], kA);
  EXPECT_EQ(table.rows[0xDB], kBlock);
  EXPECT_EQ(table.rows[0xDF], kUpper);
  EXPECT_EQ(table.rows[0xC4], kLine);
  const std::array<uint8_t, 16> kBlank{};
  EXPECT_EQ(table.rows[0x00], kBlank);
  EXPECT_EQ(table.rows[' '], kBlank);
}

// The installed faces as a run takes them (the table made when the program
// was built, or drawn without hinting) and as the rasteriser draws them from
// the file given by name, hinted: the same glyphs, and the 8x16 ROM font
// the same again.
TEST(VgaFont, EveryWayOfTakingTheInstalledFacesGivesTheSameGlyphs) {
  // GTEST_SKIP leaves the whole test, so if the 8-dot face is missing the 9-dot one is not tried.
  for (const bool nine_dot : {false, true}) {
    SCOPED_TRACE(nine_dot ? "9-dot" : "8-dot");
    const std::string path = pc::render::find_vga_font(nine_dot);
    if (path.empty()) GTEST_SKIP() << "fonts-pc is not installed";
    GlyphTable installed, drawn;
    pc::render::SizedGlyphTable rom;
    std::string why_not;
    ASSERT_TRUE(pc::render::load_glyphs(pc::posix_host_files(), "", nine_dot,
                                        &installed, &why_not));
    ASSERT_TRUE(pc::render::load_glyphs(pc::posix_host_files(), path, nine_dot,
                                        &drawn, &why_not));
    ASSERT_TRUE(pc::render::load_rom_glyphs(pc::posix_host_files(), 16, 437,
                                            nine_dot, &rom, &why_not))
        << why_not;
    for (int c = 0; c < 256; ++c) {
      EXPECT_EQ(installed.rows[c], drawn.rows[c]) << c;
      // The range compared is the drawn glyph's, so lines that the ROM table may hold beyond it
      // are not looked at.
      EXPECT_TRUE(std::equal(drawn.rows[c].begin(), drawn.rows[c].end(),
                             rom.rows[c].begin()))
          << c;
    }
  }
}

TEST(VgaFont, NineDotFaceHasTheNineBySixteenShapes) {
  // The name is checked, not just that a path was found: a path without VGA9 skips the test, and
  // so does an empty one.
  if (pc::render::find_vga_font(true).find("VGA9") == std::string::npos) {
    GTEST_SKIP() << "the 9-dot VGA font is not installed";
  }
  GlyphTable eight, nine;
  std::string why_not;
  ASSERT_TRUE(pc::render::load_glyphs(pc::posix_host_files(), "", false, &eight,
                                      &why_not));
  ASSERT_TRUE(pc::render::load_glyphs(pc::posix_host_files(), "", true, &nine,
                                      &why_not));
  // 'M' differs between the faces and 'A' does not, so the pair shows that the 9-dot face was
  // really taken and that its lines still match where the shapes agree.
  EXPECT_NE(eight.rows['M'], nine.rows['M']);
  EXPECT_EQ(eight.rows['A'], nine.rows['A']);
}

}  // namespace
