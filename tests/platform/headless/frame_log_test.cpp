// The frame log's lines, exactly as outside checks read them.
#include "platform/headless/frame_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "platform/cp437.h"

namespace {

// Builds frames and final states by hand, turns them into log lines and compares these with
// strings put together from small helpers, which pins field order, spacing, number bases and
// escaping. Repeat and Strings make the long rows, and callers cut brackets off what Strings
// returns to join a special row to blank ones. Several tests look only at what follows a marker
// such as "blink":true, so they depend on the order of the fields. One test covers the UTF-8
// strings of the CP437 characters, and the last compares the logged pixel digest with one that
// Digest works out separately.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// "[s,s,...]" of n copies of a JSON string.
std::string Strings(const std::string& s, int n) {
  // s goes in as it stands, so a caller must have escaped its quotes and backslashes already. The
  // comma comes before each element but the first; n of 0 gives "[]".
  std::string out = "[";
  for (int i = 0; i < n; ++i) out += (i ? ",\"" : "\"") + s + "\"";
  return out + "]";
}

TEST(FrameLog, OneFrameExactly) {
  pc::Frame f;
  f.number = 7;
  // Set in hex but logged in decimal: 0x0820 is 2080.
  f.start = 0x0820;
  f.scan = 15;
  // Cells are pairs of character and attribute, hence the step of two. Character 0 shows as a
  // space in "text" but stays 00 in "cells", so a blank cell reads "0007" there.
  for (size_t i = 0; i < f.cells.size(); i += 2) {
    f.cells[i] = 0x00;
    f.cells[i + 1] = 0x07;
  }
  // Row 0: a quote, a backslash, a shade block and a smiley in colour.
  const uint8_t row0[] = {'"', 0x1F, '\\', 0x2E, 0xB1, 0x07, 0x01, 0x8F};
  // Replaces the first four cells only; the other 76 of row 0 keep the blank fill, which is where
  // the 76 in text0 and cells0 comes from.
  std::copy(std::begin(row0), std::end(row0), f.cells.begin());
  // The first component is the index, so swapped or repeated entries would show: entry 10 must log
  // as "0a2a3f".
  for (int i = 0; i < 16; ++i)
    f.colours[i] = {static_cast<uint8_t>(i), 0x2A, 0x3F};
  f.cursor_visible = true;
  // Zero-based here, one-based in the log: column 4 and row 25 come out as [5,26]. Row 25 is the
  // last of the 26 rows.
  f.cursor_col = 4;
  f.cursor_row = 25;

  std::string dac = "[";
  for (int i = 0; i < 16; ++i) {
    // Six hex digits and the terminator take 7 of the 8 bytes.
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02x2a3f", i);
    dac += (i ? ",\"" : "\"") + std::string(buf) + "\"";
  }
  dac += "]";
  const std::string blank_text = std::string(80, ' ');
  const std::string blank_cells = Repeat("0007", 80);
  // The quote and the backslash each gain a JSON backslash, while 0xB1 and 0x01 become one UTF-8
  // glyph each, so the row still shows 80 characters.
  const std::string text0 = "\\\"\\\\\u2592\u263A" + std::string(76, ' ');
  const std::string cells0 = "221f5c2eb107018f" + Repeat("0007", 76);
  const std::string want =
      "{\"frame\":7,\"start\":2080,\"scan\":15,\"cursor\":[5,26],\"dac\":" +
      dac + ",\"text\":[\"" + text0 + "\"," +
      Strings(blank_text, 25).substr(1) + ",\"cells\":[\"" + cells0 + "\"," +
      Strings(blank_cells, 25).substr(1) + ",\"blink\":true}";
  EXPECT_EQ(pc::headless::frame_log_line(f), want);

  // With blinking off (iCE colours) only the last field differs.
  f.blink_enabled = false;
  // The line ends in "true}", five characters, which are swapped for "false}".
  EXPECT_EQ(pc::headless::frame_log_line(f),
            want.substr(0, want.size() - 5) + "false}");
  f.blink_enabled = true;

  // A hidden cursor logs as null in place of the pair, though the column and row are still set in
  // the frame.
  f.cursor_visible = false;
  const std::string line = pc::headless::frame_log_line(f);
  EXPECT_NE(line.find(",\"cursor\":null,\"dac\":["), std::string::npos);
}

// The fields a frame beyond a mode set's display adds, after "blink": only
// then, so that frames of the system's font log as they always have.
TEST(FrameLog, FontCellHeightAndPlaneOnlyWhenTheyDiffer) {
  // Only the source of each map is set. The glyph bytes stay as constructed, so a loaded map must
  // log the digest of 8192 zero bytes.
  auto loaded = std::make_shared<pc::FontMemory>();
  loaded->source[1] = pc::FontSource::kLoaded;
  loaded->source[2] = pc::FontSource::kRom8;
  auto rom14 = std::make_shared<pc::FontMemory>();
  rom14->source[0] = pc::FontSource::kRom14;
  // FNV-1a of 8192 zero bytes.
  const std::string blank_digest =
      "\"" + std::string("b9d103fd6854a325") + "\"";
  // setup changes a default frame, and tail is the rest of the line through its closing brace, so
  // an unexpected extra field fails the case too.
  struct Case {
    const char* name;
    std::function<void(pc::Frame&)> setup;
    std::string tail;  // what follows "blink":true
  };
  // The rows show which fields travel together: a changed font or height brings both "font" and
  // "cell_height", while "stretched" brings "dot_width" even at its usual 8.
  const Case cases[] = {
      {"standard", [](pc::Frame&) {}, "}"},
      {"standard font, other maps equal",
       [](pc::Frame& f) { f.map_a = f.map_b = 3; }, "}"},
      {"rom 8x14",
       [&](pc::Frame& f) {
         f.fonts = rom14;
         f.cell_height = 14;
       },
       ",\"font\":\"vga8x14\",\"cell_height\":14}"},
      {"loaded",
       [&](pc::Frame& f) {
         f.fonts = loaded;
         f.map_a = f.map_b = 1;
       },
       ",\"font\":" + blank_digest + ",\"cell_height\":16}"},
      {"512",
       [&](pc::Frame& f) {
         f.fonts = loaded;
         // Two different maps give a name in two parts, map_b's first: map 2 is the 8x8 ROM font
         // and map 1 the loaded one, hence "vga8x8+" and then the digest.
         f.map_a = 1;
         f.map_b = 2;
         f.cell_height = 8;
       },
       ",\"font\":\"vga8x8+" + blank_digest.substr(1) + ",\"cell_height\":8}"},
      {"height only", [](pc::Frame& f) { f.cell_height = 32; },
       ",\"font\":\"vga8x16\",\"cell_height\":32}"},
      {"nine dots", [](pc::Frame& f) { f.dot_width = 9; }, ",\"dot_width\":9}"},
      {"stretched", [](pc::Frame& f) { f.stretched = true; },
       ",\"dot_width\":8,\"stretched\":true}"},
      {"8x14 in nine dots",
       [&](pc::Frame& f) {
         f.fonts = rom14;
         f.cell_height = 14;
         f.dot_width = 9;
       },
       ",\"font\":\"vga8x14\",\"cell_height\":14,\"dot_width\":9}"},
  };
  for (const Case& c : cases) {
    pc::Frame f;
    c.setup(f);
    const std::string line = pc::headless::frame_log_line(f);
    const size_t at = line.find("\"blink\":true");
    ASSERT_NE(at, std::string::npos);
    // The marker "blink":true is 12 characters long with its quotes, so the tail starts right
    // behind it.
    EXPECT_EQ(line.substr(at + 12), c.tail) << c.name;
  }

  // The plane: 26 rows of 80 cells, "------" where the attribute decides.
  pc::Frame f;
  f.plane.fore.assign(pc::kFrameRows * pc::kScreenColumns,
                      pc::kPlaneTextColour);
  f.plane.back = f.plane.fore;
  // A cell logs its fore colour and then its back colour. Cell 0 gives "0a0b0c------" and cell 1
  // "------ffffff", which leaves 78 cells of dashes in the row.
  f.plane.fore[0] = 0x0A0B0C;
  f.plane.back[1] = 0xFFFFFF;
  // Index 2079 is 25 * 80 + 79, the last cell. Black must come out as "000000", distinct from the
  // dashes of kPlaneTextColour.
  f.plane.fore[2079] = 0x000000;
  const std::string line = pc::headless::frame_log_line(f);
  const std::string rest = Repeat("------", 2 * 78);
  const std::string blank_row = Repeat("------", 160);
  const std::string rows = Strings(blank_row, 24);
  // The 24 rows between the first and the last, without the array's brackets.
  const std::string middle = rows.substr(1, rows.size() - 2);
  const std::string want =
      ",\"font\":\"vga8x16\",\"cell_height\":16,\"rgb\":[\"0a0b0c------------"
      "ffffff" +
      rest + "\"," + middle + ",\"" + Repeat("------", 158) +
      "000000------\"]}";
  EXPECT_EQ(line.substr(line.find("\"blink\":true") + 12), want);
}

// Rows past the 26, which cells shorter than 16 lines latch, come last and
// only then: "more_text" and "more_cells", and "more_rgb" with the plane.
TEST(FrameLog, RowsPastTheTwentySixComeLast) {
  pc::Frame f;
  f.cell_height = 8;
  // 25 rows of zero bytes: their cells log as "0000" and their text as blanks. Only the first of
  // them is then filled, with "411e" cells.
  f.more.assign(25 * pc::kRowBytes, 0);
  for (int c = 0; c < pc::kScreenColumns; ++c) {
    f.more[2 * c] = 'A';
    f.more[2 * c + 1] = 0x1E;
  }
  const std::string blank_rows = Strings(std::string(80, ' '), 24).substr(1);
  const std::string zero_rows = Strings(Repeat("0000", 80), 24).substr(1);
  const std::string more = ",\"more_text\":[\"" + std::string(80, 'A') + "\"," +
                           blank_rows + ",\"more_cells\":[\"" +
                           Repeat("411e", 80) + "\"," + zero_rows;
  std::string line = pc::headless::frame_log_line(f);
  EXPECT_EQ(line.substr(line.find(",\"cell_height\":8") + 16), more + "}");

  // With a plane, its rows must cover the extra ones too: 26 + 25 = 51. Row 50, column 79 is then
  // the last cell, and its back colour the last entry of "more_rgb".
  f.plane.fore.assign(51 * pc::kScreenColumns, pc::kPlaneTextColour);
  f.plane.back = f.plane.fore;
  f.plane.back[50 * pc::kScreenColumns + 79] = 0x010203;
  // Puts a marker between "rgb" and the rows past the 26, so that the comparison can start behind
  // it.
  f.dot_width = 9;
  line = pc::headless::frame_log_line(f);
  const std::string blank_plane = Strings(Repeat("------", 160), 24);
  EXPECT_EQ(
      line.substr(line.find(",\"dot_width\":9") + 14),
      more + ",\"more_rgb\":" + blank_plane.substr(0, blank_plane.size() - 1) +
          ",\"" + Repeat("------", 159) + "010203\"]}");

  f.more.clear();
  f.plane = {};
  EXPECT_EQ(pc::headless::frame_log_line(f).find("more_"), std::string::npos);
}

// Unlike a frame's, this cursor is logged as given, without adding one, and keeps its position
// when hidden, with a flag of its own. There are 25 rows here, not 26.
TEST(FrameLog, FinalLine) {
  pc::FinalState s;
  s.status = 3;
  s.cursor_col = 1;
  s.cursor_row = 2;
  s.cursor_visible = false;
  for (size_t i = 0; i < s.cells.size(); i += 2) {
    s.cells[i] = 'x';
    s.cells[i + 1] = 0x4E;
  }
  const std::string want =
      "{\"exit\":3,\"cursor\":[1,2],\"cursor_visible\":false,\"text\":" +
      Strings(std::string(80, 'x'), 25) +
      ",\"cells\":" + Strings(Repeat("784e", 80), 25) + "}";
  EXPECT_EQ(pc::headless::final_log_line(s), want);
}

TEST(Cp437, Utf8OfEveryCharacter) {
  // Character 0 must give a space, since an empty C string would drop a column from the row.
  EXPECT_STREQ(pc::cp437_utf8(0x00), " ");
  EXPECT_STREQ(pc::cp437_utf8('A'), "A");
  EXPECT_STREQ(pc::cp437_utf8(0x7F), "\u2302");
  EXPECT_STREQ(pc::cp437_utf8(0xDB), "\u2588");
  EXPECT_STREQ(pc::cp437_utf8(0xE1), "\u00DF");
  EXPECT_STREQ(pc::cp437_utf8(0xFF), "\u00A0");
  // Every glyph is one code point, written in its shortest form.
  for (int ch = 0; ch < 256; ++ch) {
    // UTF-8 takes one byte below 0x80, two below 0x800 and three up to 0xFFFF: 0xE1 is U+00DF, two
    // bytes, and 0xDB is U+2588, three.
    const char32_t u = pc::cp437_unicode(static_cast<uint8_t>(ch));
    const size_t want = u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
    EXPECT_EQ(std::strlen(pc::cp437_utf8(static_cast<uint8_t>(ch))), want)
        << ch;
  }
}

}  // namespace

namespace {

// FNV-1a over the red, green and blue bytes, worked out here on its own.
std::string Digest(const std::vector<uint32_t>& pixels) {
  // The arithmetic relies on unsigned 64-bit wrap-around. The order within a pixel is red, green,
  // blue, and bits 24 to 31 are left out.
  uint64_t h = 14695981039346656037ull;
  for (uint32_t p : pixels)
    for (uint32_t b : {p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF})
      h = (h ^ b) * 1099511628211ull;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return hex;
}

TEST(FrameLog, AGraphicsFrameEndsInItsSizeAndPixelDigest) {
  pc::Frame text;
  const std::string text_line = pc::headless::frame_log_line(text);
  EXPECT_EQ(text_line.find("graphics"), std::string::npos);

  // Six different pixels in two rows of three, so a wrong order or a skipped pixel changes the
  // digest.
  auto picture = std::make_shared<pc::GraphicsPicture>();
  picture->width = 3;
  picture->height = 2;
  picture->pixels = {0x000000, 0xFF0000, 0x00FF00,
                     0x0000FF, 0x123456, 0xFFFFFF};
  pc::Frame f;
  f.graphics = picture;
  const std::string line = pc::headless::frame_log_line(f);
  // Everything a text frame logs, then the picture.
  ASSERT_EQ(line.substr(0, text_line.size() - 1),
            text_line.substr(0, text_line.size() - 1));
  // Cutting one character off the text line drops its closing brace, the point where the picture's
  // fields are added.
  EXPECT_EQ(
      line.substr(text_line.size() - 1),
      ",\"graphics\":[3,2],\"pixels\":\"" + Digest(picture->pixels) + "\"}");
  // The digest sees every pixel, its bits beyond the colour not.
  auto changed = std::make_shared<pc::GraphicsPicture>(*picture);
  // Flips the lowest blue bit of the last pixel, the smallest change at the far end of the buffer.
  changed->pixels[5] = 0xFFFFFE;
  EXPECT_NE(pc::headless::pixel_digest(changed->pixels.data(), 3, 2),
            pc::headless::pixel_digest(picture->pixels.data(), 3, 2));
  changed->pixels[5] = 0xFFFFFFFF;
  EXPECT_EQ(pc::headless::pixel_digest(changed->pixels.data(), 3, 2),
            pc::headless::pixel_digest(picture->pixels.data(), 3, 2));
}

}  // namespace
