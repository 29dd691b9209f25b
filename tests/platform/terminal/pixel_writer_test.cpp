// The graphics mode in a terminal: the kitty and sixel byte streams decoded
// here back into pixels, the half-block cells' colours, and the choice of
// the way pictures go.
#include "platform/terminal/private/pixel_writer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace pc::terminal {
namespace {

// A picture whose every pixel tells its place.
GraphicsPicture Fixture(int w, int h) {
  // Red follows the column and green the row, neither repeating within 256, so a pixel out of
  // place shows. Pixel (2, 1) is 74, 59, 69, which is 0x4A3B45.
  GraphicsPicture p;
  p.width = w;
  p.height = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      p.pixels.push_back(static_cast<uint32_t>(
          (x * 37 % 256) << 16 | (y * 59 % 256) << 8 | ((x + y) * 23 % 256)));
  return p;
}

std::vector<uint8_t> Unbase64(const std::string& text) {
  const std::string digits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<uint8_t> out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    // Padding ends the text. DecodeKitty joins the chunks before decoding, so a "=" inside the
    // stream would cut the result short and fail the comparison.
    if (c == '=') break;
    const size_t v = digits.find(c);
    EXPECT_NE(v, std::string::npos) << "not base64: " << c;
    // Six bits come in at the bottom and a byte leaves once eight are waiting. For "YW", 24 << 6 |
    // 22 = 1558 holds 12 bits; 1558 >> 4 = 97 is 'a', and 4 bits wait for the next digit.
    bits = bits << 6 | static_cast<uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<uint8_t>(bits >> count));
    }
  }
  return out;
}

// The kitty stream's chunks: their keys (of the first) and their payloads
// joined; the m= flags in order.
struct Kitty {
  std::map<std::string, std::string> keys;
  std::string flags;
  std::vector<uint8_t> rgb;
  size_t longest_chunk = 0;
};

Kitty DecodeKitty(const std::string& s) {
  Kitty k;
  std::string payload;
  size_t at = s.find("\x1b_G");
  EXPECT_EQ(s.rfind("\x1b[H", 0), 0u) << "starts at the top left";
  bool first = true;
  while (at != std::string::npos) {
    const size_t semi = s.find(';', at);
    const size_t end = s.find("\x1b\\", at);
    const std::string control = s.substr(at + 3, semi - at - 3);
    size_t from = 0;
    while (from < control.size()) {
      size_t comma = control.find(',', from);
      if (comma == std::string::npos) comma = control.size();
      const std::string kv = control.substr(from, comma - from);
      const size_t eq = kv.find('=');
      // The m flag comes with each chunk, 1 while more follow and 0 on the last; the other keys
      // may stand only in the first.
      if (kv.substr(0, eq) == "m") {
        k.flags += kv.substr(eq + 1);
      } else if (first) {
        k.keys[kv.substr(0, eq)] = kv.substr(eq + 1);
      } else {
        ADD_FAILURE() << "a later chunk carries " << kv;
      }
      from = comma + 1;
    }
    first = false;
    k.longest_chunk = std::max(k.longest_chunk, end - semi - 1);
    payload += s.substr(semi + 1, end - semi - 1);
    at = s.find("\x1b_G", end);
  }
  k.rgb = Unbase64(payload);
  return k;
}

std::vector<uint8_t> Rgb(const GraphicsPicture& p) {
  std::vector<uint8_t> out;
  for (uint32_t v : p.pixels)
    for (int shift : {16, 8, 0})
      out.push_back(static_cast<uint8_t>(v >> shift));
  return out;
}

TEST(KittyImage, DecodesToThePicture) {
  struct Case {
    int w, h;
    std::string flags;  // one a chunk: 4096 base64 bytes of 3072 pixel bytes
  };
  // Three bytes a pixel make 3072 bytes of 1024 pixels. 33x32 has 3168 bytes, so 96 go into a
  // second chunk; 64x40 has 7680, two full chunks and 1536 bytes more.
  const Case cases[] = {
      {3, 2, "0"},
      // 1024 pixels fill one chunk exactly; one more needs a second.
      {32, 32, "0"},
      {33, 32, "10"},
      {64, 40, "110"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const GraphicsPicture p = Fixture(c.w, c.h);
    Kitty k = DecodeKitty(kitty_image(p, 80, 24));
    EXPECT_EQ(k.keys["a"], "T");
    EXPECT_EQ(k.keys["f"], "24");
    EXPECT_EQ(k.keys["i"], "1");
    EXPECT_EQ(k.keys["q"], "2");
    EXPECT_EQ(k.keys["s"], std::to_string(c.w));
    EXPECT_EQ(k.keys["v"], std::to_string(c.h));
    // The keys c and r are the terminal cells to fill, while s and v are the picture's size in
    // pixels.
    EXPECT_EQ(k.keys["c"], "80");
    EXPECT_EQ(k.keys["r"], "24");
    EXPECT_EQ(k.flags, c.flags);
    EXPECT_LE(k.longest_chunk, 4096u);
    EXPECT_EQ(k.rgb, Rgb(p));
  }
}

// Decodes a sixel stream into 0xRRGGBB pixels (the registers' colours
// from their percentages), checking its framing.
GraphicsPicture DecodeSixel(const std::string& s) {
  GraphicsPicture p;
  EXPECT_EQ(s.rfind("\x1b[H\x1bP0;1;0q\"1;1;", 0), 0u);
  size_t i = s.find('"') + 1;
  // Reads the digits at i and leaves i on the first character after them, so the callers step over
  // each separator themselves.
  auto number = [&] {
    int n = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
      n = n * 10 + (s[i++] - '0');
    return n;
  };
  number();
  ++i;
  number();
  ++i;
  p.width = number();
  ++i;
  p.height = number();
  // A colour the test pictures do not use, so that a pixel the stream leaves out is seen in the
  // comparison.
  p.pixels.assign(static_cast<size_t>(p.width) * p.height, 0xDEADBE);
  std::map<int, uint32_t> colours;
  int colour = -1, x = 0, band = 0;
  while (i < s.size() && s[i] != '\x1b') {
    const char c = s[i];
    if (c == '#') {
      ++i;
      const int reg = number();
      // A register number followed by ";" defines its colour; alone it selects the register for
      // the sixels that follow, which must be defined by then.
      if (i < s.size() && s[i] == ';') {
        ++i;
        EXPECT_EQ(number(), 2) << "RGB colours";
        uint32_t rgb = 0;
        for (int k = 0; k < 3; ++k) {
          ++i;
          // Rounds a percentage to 0..255. The palette's 0x5F, 95, goes out as 37 percent and
          // comes back as (9435 + 50) / 100 = 94, hence the tolerance of 2 in the test.
          rgb = rgb << 8 | static_cast<uint32_t>((number() * 255 + 50) / 100);
        }
        colours[reg] = rgb;
      } else {
        EXPECT_TRUE(colours.count(reg)) << "register " << reg << " defined";
        colour = reg;
      }
    } else if (c == '$') {
      // Goes back to the left edge in the same band, so that another colour can fill pixels the
      // last one left; "-" moves six lines down.
      x = 0;
      ++i;
    } else if (c == '-') {
      x = 0;
      band += 6;
      ++i;
    } else {
      int run = 1;
      if (c == '!') {
        ++i;
        run = number();
      }
      // The character less 63 holds six pixels of one column, the lowest bit on top: '~' is 126 -
      // 63 = 63, all six set. After "!" and a count it stands for that many columns.
      const int bits = s[i++] - 63;
      EXPECT_GE(bits, 0);
      for (int r = 0; r < run; ++r, ++x)
        for (int y = 0; y < 6; ++y)
          if (bits >> y & 1) {
            EXPECT_LT(x, p.width);
            EXPECT_LT(band + y, p.height);
            p.pixels[static_cast<size_t>(band + y) * p.width + x] =
                colours[colour];
          }
    }
  }
  EXPECT_EQ(s.substr(i), "\x1b\\");
  return p;
}

TEST(SixelImage, DecodesToThePictureInThePalettesColours) {
  // 13 lines: two whole bands and one of a line; runs long and short.
  GraphicsPicture p;
  p.width = 9;
  p.height = 13;
  const uint32_t cube[] = {0x000000, 0xFF0000, 0x5F87AF, 0xFFFFFF, 0x808080};
  // The first five columns of a line share a colour and the rest change at each step, which gives
  // the long and short runs.
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      p.pixels.push_back(cube[(x < 5 ? y : x + y) % 5]);
  const GraphicsPicture decoded = DecodeSixel(sixel_image(p));
  ASSERT_EQ(decoded.width, p.width);
  ASSERT_EQ(decoded.height, p.height);
  for (size_t k = 0; k < p.pixels.size(); ++k) {
    SCOPED_TRACE(k);
    // Every pixel set, within the rounding of percentages of the palette's
    // colour (0x808080 is grey ramp 0x808080 itself).
    for (int shift : {16, 8, 0}) {
      const int want = static_cast<int>(p.pixels[k] >> shift & 0xFF);
      const int got = static_cast<int>(decoded.pixels[k] >> shift & 0xFF);
      EXPECT_NEAR(got, want, 2);
    }
  }
  // A band of nine equal sixels comes as one run.
  GraphicsPicture solid;
  solid.width = 9;
  solid.height = 6;
  solid.pixels.assign(54, 0xFF0000);
  // Pure red is 16 + 5 * 36 = 196 in the 256-colour palette, and "!9~" is nine columns with all
  // six lines set.
  EXPECT_NE(sixel_image(solid).find("#196!9~"), std::string::npos);
}

TEST(HalfBlocks, EachCellTheAverageOfItsHalves) {
  // 4x4 pixels into 2x1 cells: each half two by two pixels.
  GraphicsPicture p;
  p.width = 4;
  p.height = 4;
  p.pixels = {0x100000, 0x300000, 0x000010, 0x000010,  //
              0x100000, 0x300000, 0x000030, 0x000010,  //
              0x002000, 0x002000, 0xFFFFFF, 0xFFFFFF,  //
              0x004000, 0x004000, 0xFFFFFF, 0xFFFFFD};
  const ShownScreen s = half_block_screen(p, 2, 1);
  ASSERT_EQ(s.columns, 2);
  ASSERT_EQ(s.rows, 1);
  EXPECT_EQ(s.cells[0].ch, 0xDF);
  // The top half is the foreground and the bottom half the background of the glyph 0xDF. Red above
  // is (16 + 48 + 16 + 48) / 4 = 32, and green below is (32 + 32 + 64 + 64) / 4 = 48.
  EXPECT_EQ(s.cells[0].fg, 0x200000u);
  EXPECT_EQ(s.cells[0].bg, 0x003000u);
  EXPECT_EQ(s.cells[1].fg, 0x000018u);  // 96 / 4
  EXPECT_EQ(s.cells[1].bg, 0xFFFFFFu);  // 254.5, rounded up
  // A terminal of more cells than pixels still fills every cell.
  const ShownScreen wide = half_block_screen(p, 8, 4);
  EXPECT_EQ(wide.cells.size(), 32u);
  // Cell 31 is the last column of the last row; its lower half falls on the bottom right pixel,
  // 0xFFFFFD.
  EXPECT_EQ(wide.cells[31].bg, 0xFFFFFDu);
}

TEST(PixelProtocol, ChosenByTheAnswersAndTheEnvironment) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    bool sixel, knows_pixels;
    PixelProtocol want;
  };
  // The cases fix an order. A known name in PACKVIEW_TERMINAL_GRAPHICS wins over everything, and
  // an unknown one is ignored. Next, signs of a terminal that takes kitty pictures win even over
  // sixel, unless tmux or screen stands between. Sixel then needs both its attribute and a known
  // pixel size, and half blocks are left for the rest.
  const Case cases[] = {
      {"nothing",
       {{"TERM", "xterm-256color"}},
       false,
       true,
       PixelProtocol::kHalfBlocks},
      {"kitty", {{"TERM", "xterm-kitty"}}, false, false, PixelProtocol::kKitty},
      {"ghostty",
       {{"TERM", "xterm-ghostty"}},
       false,
       true,
       PixelProtocol::kKitty},
      {"kitty's window",
       {{"KITTY_WINDOW_ID", "1"}},
       false,
       true,
       PixelProtocol::kKitty},
      {"wezterm",
       {{"TERM_PROGRAM", "WezTerm"}},
       true,
       true,
       PixelProtocol::kKitty},
      {"kitty in tmux",
       {{"TERM", "xterm-kitty"}, {"TMUX", "/tmp/x"}},
       false,
       true,
       PixelProtocol::kHalfBlocks},
      {"kitty in screen",
       {{"TERM", "screen-256color"}, {"KITTY_WINDOW_ID", "1"}},
       false,
       true,
       PixelProtocol::kHalfBlocks},
      {"sixel", {{"TERM", "xterm"}}, true, true, PixelProtocol::kSixel},
      {"sixel in tmux that says so",
       {{"TMUX", "/tmp/x"}},
       true,
       true,
       PixelProtocol::kSixel},
      {"sixel without pixels", {}, true, false, PixelProtocol::kHalfBlocks},
      {"told halfblocks",
       {{"TERM", "xterm-kitty"}, {"PACKVIEW_TERMINAL_GRAPHICS", "halfblocks"}},
       true,
       true,
       PixelProtocol::kHalfBlocks},
      {"told sixel",
       {{"PACKVIEW_TERMINAL_GRAPHICS", "sixel"}},
       false,
       false,
       PixelProtocol::kSixel},
      {"told kitty",
       {{"PACKVIEW_TERMINAL_GRAPHICS", "kitty"}, {"TMUX", "x"}},
       false,
       false,
       PixelProtocol::kKitty},
      {"told nonsense",
       {{"PACKVIEW_TERMINAL_GRAPHICS", "png"}},
       true,
       true,
       PixelProtocol::kSixel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalReplies r;
    r.sixel = c.sixel;
    EXPECT_EQ(choose_pixel_protocol(r, c.knows_pixels,
                                    [&c](const char* name) -> const char* {
                                      const auto v = c.env.find(name);
                                      // A name missing from the map gives null, as getenv does for
                                      // a variable that is not set.
                                      return v == c.env.end()
                                                 ? nullptr
                                                 : v->second.c_str();
                                    }),
              c.want);
  }
}

TEST(PixelProtocol, SixelsAreReadFromTheDeviceAttributes) {
  EXPECT_TRUE(scan_replies("\x1b[?62;4;22c").sixel);
  EXPECT_TRUE(scan_replies("\x1b[?64;1;2;4c").sixel);
  const TerminalReplies none = scan_replies("\x1b[?64;1;22c");
  EXPECT_FALSE(none.sixel);
  // The terminal did answer; it only lacks the 4 among its features.
  EXPECT_TRUE(none.attributes);
  // The class itself (the first number) is no feature.
  EXPECT_FALSE(scan_replies("\x1b[?4;6c").sixel);
}

}  // namespace
}  // namespace pc::terminal
