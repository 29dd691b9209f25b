// --decoder=standard through the whole program on the headless back-end:
// wide art scrolled sideways, tall art past row 400, iCE colours in the
// frame log, and classic mode left as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "art/art.h"
#include "motion_model.h"
#include "tall_art.h"
#include "tests/support/headless_run.h"
#include "tests/support/menu_helpers.h"

namespace headless_run {
namespace {

constexpr int kMenuReady = 100;
constexpr int kGap = 8;
const std::vector<std::string> kStandard = {"--decoder=standard"};

// A SAUCE record of character data `width` columns wide, flags `flags`,
// behind the 0x1A that ends the art.
std::string sauce_of(int width, int flags) {
  std::string r = "\x1a" + sauce_record("Wide", "artist");
  const size_t at = 1;
  r[at + 94] = 1;  // character
  r[at + 95] = 1;  // ANSI
  r[at + 96] = static_cast<char>(width & 0xFF);
  r[at + 97] = static_cast<char>(width >> 8);
  r[at + 105] = static_cast<char>(flags);
  return r;
}

// Art 160 columns wide: every cell of a row tells its column (character
// 0x20 + column), 30 rows.
std::string wide_art() {
  std::string s;
  for (int row = 0; row < 30; ++row) {
    s += "\x1b[" + std::to_string(31 + row % 7) + "m";
    for (int col = 0; col < 160; ++col) s += static_cast<char>(0x20 + col);
  }
  return s + sauce_of(160, 0);
}

// The column of the art at the screen's left edge, -1 when the frame shows
// no wide art there.
int view_column(const Frame& f) {
  const int c = f.ch(0, 0) - 0x20;
  if (c < 0 || c > 80) return -1;
  for (int col = 1; col < 80; ++col)
    if (f.ch(0, col) != 0x20 + c + col) return -1;
  return c;
}

TEST(StandardMode, WideArtScrollsSidewaysWithTheHorizontalMotion) {
  TempDir pack;
  write_bytes(pack / "WIDE.ANS", wide_art());

  Script script;
  script.wait(kMenuReady).tap("enter").wait(20);
  const int opened = script.now();
  script.press("right").wait(80).release("right").wait(30);
  script.press("left").wait(20).release("left").wait(50);
  const int settled = script.now();
  script.tap("esc").wait(kGap).tap("esc").wait(300);

  const RunResult run = run_packview(pack.path(), script.text(), kStandard);
  ASSERT_EQ(run.status, 0) << run.stderr_text;

  std::vector<int> seen;
  for (int n = opened - 5; n <= settled; ++n) {
    const int x = view_column(run.frame(n));
    ASSERT_GE(x, 0) << "frame " << n;
    ASSERT_EQ(run.frame(n).scan, 0) << "frame " << n;
    seen.push_back(x);
  }
  const auto moving =
      std::find_if(seen.begin(), seen.end(), [](int x) { return x > 0; });
  ASSERT_NE(moving, seen.end()) << "the view never moved";
  // Right held for 80 frames, 30 free, Left for 20, 40 free; the first
  // step that moves is the fourth of the push (velocity 256).
  const int before = 3;
  ASSERT_GE(moving - seen.begin(), before);
  std::vector<int> expected;
  int v = 0, p = 0;
  for (int step = 0; step < 170; ++step) {
    const bool right = step < 80;
    const bool left = step >= 110 && step < 130;
    motion_step(left, right, 160 - 80, 64, 512, v, p);
    expected.push_back(p);
  }
  const auto from = moving - before;
  const std::vector<int> got(
      from, from + std::min<ptrdiff_t>(seen.end() - from, 170));
  EXPECT_EQ(got, expected);
  EXPECT_EQ(*std::max_element(got.begin(), got.end()), 80) << "right edge";

  // The same file in classic mode is cut at column 80 and never moves.
  const RunResult old = run_packview(pack.path(), script.text());
  ASSERT_EQ(old.status, 0) << old.stderr_text;
  for (int n = opened; n <= settled; ++n)
    ASSERT_EQ(view_column(old.frame(n)), 0) << "classic frame " << n;
}

TEST(StandardMode, TallArtScrollsPastRow400ToItsEnd) {
  TempDir pack;
  write_bytes(pack / "TALL.ANS", tall_art(1000));
  const int rows = 1001;  // the last line's line end leads to row 1000
  const int m = (rows - 26) * 16;

  Script script;
  script.wait(kMenuReady).tap("enter").wait(20);
  const int opened = script.now();
  script.press("down").wait(1050);
  const int bottom = script.now() - 1;
  script.release("down").wait(10).tap("esc").wait(kGap).tap("esc").wait(300);

  const RunResult run = run_packview(pack.path(), script.text(), kStandard);
  ASSERT_EQ(run.status, 0) << run.stderr_text;

  std::vector<int> seen;
  for (int n = opened - 5; n <= bottom; ++n) {
    const int y = view_position(run.frame(n));
    ASSERT_GE(y, 0) << "frame " << n;
    seen.push_back(y);
  }
  const auto moving =
      std::find_if(seen.begin(), seen.end(), [](int y) { return y > 0; });
  ASSERT_NE(moving, seen.end());
  std::vector<int> expected;
  int v = 0, p = 0;
  while (expected.size() < static_cast<size_t>(seen.end() - moving)) {
    motion_step(false, true, m, 256, 4096, v, p);
    expected.push_back(p);
  }
  EXPECT_EQ(std::vector<int>(moving, seen.end()), expected);
  // At the bottom: rows 975 to 999 on screen, the last line's row below.
  const Frame& last = run.frame(bottom);
  EXPECT_EQ(view_position(last), m);
  EXPECT_EQ(last.ch(24, 4), '0');
  EXPECT_EQ(last.ch(24, 7), '9');
  EXPECT_EQ(last.ch(23, 6), '9');
}

// iCE colours: the SAUCE flag or ESC[?33h turn blinking off for the viewer,
// and it is back when the menu is.
TEST(StandardMode, IceColoursInTheFrameLog) {
  struct Case {
    const char* name;
    std::string file;
    bool standard;
    bool blink_in_viewer;
    uint8_t attribute;  // of the first cell: classic has no blink
  };
  const std::string art = "\x1b[1;5;44;33mBRIGHT BACKGROUND\r\n";
  const Case cases[] = {
      {"SauceFlag", art + sauce_of(80, 1), true, false, 0x9E},
      {"FileSays", "\x1b[?33h" + art, true, false, 0x9E},
      {"NoIce", art + sauce_of(80, 0), true, true, 0x9E},
      {"ClassicIgnoresIt", art + sauce_of(80, 1), false, true, 0x1E},
  };
  int first_art_frame = -1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir pack;
    write_bytes(pack / "ICE.ANS", c.file);

    Script script;
    script.wait(kMenuReady);
    const int menu_before = script.now() - 2;
    script.tap("enter").wait(20);
    const int view = script.now() - 2;
    script.tap("esc").wait(kGap);
    const int menu_after = script.now() - 2;
    script.tap("esc").wait(300);

    const RunResult run =
        run_packview(pack.path(), script.text(),
                     c.standard ? kStandard : std::vector<std::string>{});
    ASSERT_EQ(run.status, 0) << run.stderr_text;
    EXPECT_TRUE(run.frame(menu_before).blink);
    EXPECT_EQ(run.frame(view).blink, c.blink_in_viewer);
    EXPECT_EQ(run.frame(view).ch(0, 0), 'B');
    EXPECT_EQ(run.frame(view).attr(0, 0), c.attribute);
    EXPECT_TRUE(run.frame(menu_after).blink);
    for (const Frame& f : run.frames) {
      if (f.blink != c.blink_in_viewer) {
        ASSERT_NE(f.ch(0, 0), 'B') << "frame " << f.number;
      }
    }
    // Setting the register keeps the frames where they were: the art shows
    // from the same frame whatever the mode.
    int first = -1;
    for (const Frame& f : run.frames) {
      if (f.ch(0, 0) == 'B' && f.ch(0, 1) == 'R') {
        first = f.number;
        break;
      }
    }
    if (first_art_frame < 0) first_art_frame = first;
    EXPECT_EQ(first, first_art_frame);
  }
}

// A BIN file is read whole in standard mode: its rows past 25 can be
// scrolled to.
TEST(StandardMode, BinFilesAreReadWhole) {
  TempDir pack;
  write_bytes(pack / "TALL.BIN", bin_picture(59 * 160));

  Script script;
  script.wait(kMenuReady).tap("enter").wait(10);
  script.press("down").wait(120);
  const int bottom = script.now() - 1;
  script.release("down").tap("esc").wait(kGap).tap("esc").wait(300);

  const RunResult run = run_packview(pack.path(), script.text(), kStandard);
  ASSERT_EQ(run.status, 0) << run.stderr_text;
  // 59 rows of 80 and one below: the screen ends on row 58 ('A' + 58 % 26).
  const Frame& f = run.frame(bottom);
  EXPECT_EQ(f.scan, 0);
  EXPECT_EQ(f.ch(0, 0), 'A' + 34 % 26);
  EXPECT_EQ(f.ch(24, 0), 'A' + 58 % 26);
}

// Art cut at the last row the viewer takes says so on the bottom row for its
// first two seconds, and scrolls on past the 2048 rows that 16-bit pixel
// rows reach.
TEST(StandardMode, CutArtShowsANoticeAndScrollsPast16Bits) {
  TempDir pack;
  write_bytes(pack / "TALL.ANS", tall_art(art::kStandardMaxRows + 5));

  Script script;
  script.wait(kMenuReady).tap("enter").wait(10);
  const int opened = script.now();
  script.wait(150);
  const int later = script.now();
  script.press("down").wait(2200);
  const int far = script.now() - 1;
  script.release("down").tap("esc").wait(kGap).tap("esc").wait(300);

  const RunResult run = run_packview(pack.path(), script.text(), kStandard);
  ASSERT_EQ(run.status, 0) << run.stderr_text;
  auto bottom_row = [](const Frame& f) {
    std::string text;
    for (int col = 0; col < 80; ++col) text += static_cast<char>(f.ch(24, col));
    return text;
  };
  const Frame& first = run.frame(opened);
  EXPECT_EQ(bottom_row(first).rfind(" Cut: only the first 50000 rows", 0), 0u)
      << bottom_row(first);
  EXPECT_EQ(first.attr(24, 0), 0x70);
  EXPECT_EQ(bottom_row(run.frame(later)).rfind("ROW 0024", 0), 0u);
  EXPECT_GT(view_position(run.frame(far)), 2048 * 16);
}

// Flat grey on wide art: every attribute the viewer can show is light grey.
TEST(StandardMode, FlatGreyCoversTheWideBuffer) {
  TempDir pack;
  write_bytes(pack / "WIDE.ANS", wide_art());

  Script script;
  script.wait(kMenuReady).tap("f6").wait(kGap).tap("f6").wait(kGap);
  script.tap("enter").wait(10).press("right").wait(60);
  const int right = script.now() - 1;
  script.release("right").tap("esc").wait(kGap).tap("esc").wait(300);

  const RunResult run = run_packview(pack.path(), script.text(), kStandard);
  ASSERT_EQ(run.status, 0) << run.stderr_text;
  const Frame& f = run.frame(right);
  EXPECT_EQ(view_column(f), 80);
  for (int row = 0; row < 26; ++row)
    for (int col = 0; col < 80; ++col)
      ASSERT_EQ(f.attr(row, col), 0x07) << row << "," << col;
}

TEST(StandardMode, BadDecoderNameIsABadCommandLine) {
  TempDir pack;
  const RunResult run = run_packview(pack.path(), "", {"--decoder=modern"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.stderr_text.find("classic or standard"), std::string::npos);
}

}  // namespace
}  // namespace headless_run
