// The whole program on the headless back-end: opening entries from the menu,
// the viewer, the colour modes, and the way back to the menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "motion_model.h"
#include "tests/support/headless_run.h"
#include "tests/support/menu_helpers.h"

namespace headless_run {
namespace {

constexpr int kMenuReady = 100;
constexpr int kGap = 8;

// The DAC values of the 16 text colours, "rrggbb" of 6-bit intensities.
// clang-format off
const std::vector<std::string> kStandard = {
    "000000", "00002a", "002a00", "002a2a", "2a0000", "2a002a", "2a1500",
    "2a2a2a", "151515", "15153f", "153f15", "153f3f", "3f1515", "3f153f",
    "3f3f15", "3f3f3f"};
const std::vector<std::string> kGreyScale = {
    "000000", "040404", "191919", "1d1d1d", "0c0c0c", "111111", "191919",
    "2a2a2a", "151515", "1a1a1a", "2e2e2e", "333333", "222222", "262626",
    "3b3b3b", "3f3f3f"};
// clang-format on

// The viewer's position in pixel rows, from a frame of a file made by
// ansi_rows: the number of the top row and the preset row scan. -1 when the
// top row carries no number.
int view_position(const Frame& f) {
  if (f.ch(0, 0) != 'R' || f.ch(0, 1) != 'O' || f.ch(0, 2) != 'W') return -1;
  int row = 0;
  for (int c = 4; c <= 6; ++c) row = row * 10 + (f.ch(0, c) - '0');
  return row * 16 + f.scan;
}

// A pack of one BIN file opened at once: the viewer shows its first 25 rows
// and a blank 26th, and does not move.
TEST(OpenEntryRun, BinFilesShowTheirFirstTwentyFiveRows) {
  for (size_t size : {size_t{4000}, size_t{100}, size_t{10000}, size_t{0}}) {
    SCOPED_TRACE("BIN file of " + std::to_string(size) + " bytes");
    TempDir pack;
    const std::string picture = bin_picture(size);
    write_bytes(pack / "100%.BIN", picture);  // opened by exactly this name

    Script script;
    script.wait(kMenuReady).tap("enter").wait(20);
    const int first_view = script.now() - 10;
    script.press("down").wait(40).release("down").wait(20);
    const int last_view = script.now() - 1;
    script.tap("esc").wait(kGap);
    const int menu_again = script.now() - 2;
    script.tap("esc").wait(300);

    const RunResult run = run_packview(pack.path(), script.text());
    ASSERT_EQ(run.status, 0) << run.stderr_text;

    std::vector<uint8_t> expected(26 * 160, 0);
    std::copy_n(picture.begin(), std::min<size_t>(picture.size(), 4000),
                expected.begin());
    for (int n = first_view; n <= last_view; ++n) {
      const Frame& f = run.frame(n);
      ASSERT_EQ(f.scan, 0) << "frame " << n << " moved";
      ASSERT_EQ(f.start, 0) << "frame " << n;
      ASSERT_EQ(f.cells, expected) << "frame " << n;
      ASSERT_EQ(f.dac, kStandard) << "frame " << n;
    }
    std::string why;
    const auto shown =
        read_menu(run.frame(menu_again), expected_catalogue(pack.path()), &why);
    ASSERT_TRUE(shown) << why;
    EXPECT_EQ(*shown, (Shown{0, 0}));
  }
}

// The colour mode chosen in the menu shapes the opening: the grey palette,
// or every attribute byte light grey; back in the menu the standard colours.
TEST(OpenEntryRun, ColourModesApplyWhenAnEntryIsOpened) {
  struct Case {
    int presses;  // of F6 in the menu
    bool grey_palette;
    bool flat_grey;
  };
  for (const Case c : {Case{0, false, false}, Case{1, true, false},
                       Case{2, false, true}, Case{3, false, false}}) {
    SCOPED_TRACE("F6 pressed " + std::to_string(c.presses) + " times");
    TempDir pack;
    const std::string picture = bin_picture(4000);
    write_bytes(pack / "COLOURS.BIN", picture);

    Script script;
    script.wait(kMenuReady);
    for (int i = 0; i < c.presses; ++i) script.tap("f6").wait(kGap);
    const int menu_before = script.now() - 2;
    script.tap("enter").wait(20);
    const int view = script.now() - 5;
    script.tap("esc").wait(kGap);
    const int menu_after = script.now() - 2;
    script.tap("esc").wait(300);

    const RunResult run = run_packview(pack.path(), script.text());
    ASSERT_EQ(run.status, 0) << run.stderr_text;

    const Frame& f = run.frame(view);
    EXPECT_EQ(f.dac, c.grey_palette ? kGreyScale : kStandard);
    for (int i = 0; i < 26 * 80; ++i) {
      const uint8_t want_ch = i < 2000 ? uint8_t(picture[2 * i]) : 0;
      const uint8_t want_attr = c.flat_grey ? 0x07
                                : i < 2000  ? uint8_t(picture[2 * i + 1])
                                            : 0;
      ASSERT_EQ(f.cells[2 * i], want_ch) << "cell " << i;
      ASSERT_EQ(f.cells[2 * i + 1], want_attr) << "cell " << i;
    }
    EXPECT_EQ(run.frame(menu_after).dac, kStandard);
    // The hidden 26th row keeps what the viewer left there.
    EXPECT_EQ(run.frame(menu_after).screen(), run.frame(menu_before).screen());
  }
}

// Esc in the viewer goes back to the menu on the same page with the same
// row highlighted; F6 in the viewer changes the colours there and the mode
// stays chosen for the next opening.
TEST(OpenEntryRun, BackToTheSamePageAndHighlight) {
  TempDir pack;
  make_pack_of_twenty(pack);
  const std::vector<Listed> cat = expected_catalogue(pack.path());

  Script script;
  script.wait(kMenuReady);
  for (int i = 0; i < 10; ++i) script.tap("down").wait(kGap);
  script.tap("up").wait(kGap).tap("up").wait(kGap);
  const int before = script.now() - 2;  // off 3, y 5
  script.tap("enter").wait(20);
  const int view = script.now() - 2;
  script.tap("f6").wait(10);
  const int view_grey = script.now() - 2;
  script.tap("esc").wait(kGap);
  const int after = script.now() - 2;
  script.tap("enter").wait(20);
  const int view_again = script.now() - 2;
  script.tap("enter").wait(kGap);
  const int after_again = script.now() - 2;
  script.tap("esc").wait(300);

  const RunResult run = run_packview(pack.path(), script.text());
  ASSERT_EQ(run.status, 0) << run.stderr_text;

  std::string why;
  auto shown = read_menu(run.frame(before), cat, &why);
  ASSERT_TRUE(shown) << why;
  ASSERT_EQ(*shown, (Shown{3, 5}));

  EXPECT_FALSE(read_menu(run.frame(view), cat, &why)) << "still the menu";
  EXPECT_EQ(run.frame(view).dac, kStandard);
  EXPECT_EQ(run.frame(view_grey).dac, kGreyScale) << "F6 in the viewer";

  shown = read_menu(run.frame(after), cat, &why);
  ASSERT_TRUE(shown) << why;
  EXPECT_EQ(*shown, (Shown{3, 5}));
  EXPECT_EQ(run.frame(after).screen(), run.frame(before).screen());
  EXPECT_EQ(run.frame(after).dac, kStandard);

  // The mode chosen in the viewer (grey scale) applies to the next opening.
  EXPECT_EQ(run.frame(view_again).dac, kGreyScale);
  shown = read_menu(run.frame(after_again), cat, &why);
  ASSERT_TRUE(shown) << why;
  EXPECT_EQ(*shown, (Shown{3, 5}));
  EXPECT_EQ(run.frame(after_again).dac, kStandard);
}

// The rows the viewer gets: one more than the last row the decoder reached,
// at least 26. Held down long enough, the view stops at (rows - 26) * 16.
TEST(OpenEntryRun, ViewerRangeFollowsTheRowsReached) {
  struct Case {
    int lines;
    int rows;  // handed to the viewer
  };
  for (const Case c : {Case{9, 26}, Case{24, 26}, Case{25, 26}, Case{99, 100},
                       Case{450, 400}}) {
    SCOPED_TRACE(std::to_string(c.lines) + " lines");
    TempDir pack;
    write_bytes(pack / "TALL.ANS", ansi_rows(c.lines));

    Script script;
    script.wait(kMenuReady).tap("enter").wait(10);
    const int first_view = script.now();
    script.press("down").wait(500);
    const int last_view = script.now() - 1;
    script.release("down").tap("esc").wait(kGap).tap("esc").wait(300);

    const RunResult run = run_packview(pack.path(), script.text());
    ASSERT_EQ(run.status, 0) << run.stderr_text;
    int highest = -1;
    for (int n = first_view; n <= last_view; ++n) {
      const int y = view_position(run.frame(n));
      ASSERT_GE(y, 0) << "frame " << n;
      highest = std::max(highest, y);
    }
    EXPECT_EQ(highest, (c.rows - 26) * 16);
    // At the bottom the screen shows rows rows - 26 to rows - 2.
    EXPECT_EQ(view_position(run.frame(last_view)), (c.rows - 26) * 16);
  }
}

// A user's session: open a file of 100 rows, hold Down for 40 frames, let
// go, and watch the view coast to a stop, frame by frame as the motion rules
// say.
TEST(OpenEntryRun, HeldDownScrollsWithInertia) {
  TempDir pack;
  write_bytes(pack / "TALL.ANS", ansi_rows(99));
  const int m = (100 - 26) * 16;

  Script script;
  script.wait(kMenuReady).tap("enter").wait(20);
  const int opened = script.now();
  script.press("down").wait(40).release("down").wait(60);
  const int settled = script.now();
  script.tap("esc").wait(kGap).tap("esc").wait(300);

  const RunResult run = run_packview(pack.path(), script.text());
  ASSERT_EQ(run.status, 0) << run.stderr_text;

  std::vector<int> seen;
  for (int n = opened - 5; n <= settled; ++n) {
    const int y = view_position(run.frame(n));
    ASSERT_GE(y, 0) << "frame " << n;
    seen.push_back(y);
  }
  const auto moving =
      std::find_if(seen.begin(), seen.end(), [](int y) { return y > 0; });
  ASSERT_NE(moving, seen.end()) << "the view never moved";
  ASSERT_GT(moving - seen.begin(), 4) << "moved before Down was pressed";

  std::vector<int> expected;
  int v = 0, p = 0;
  for (int step = 0; step < 40 + 30; ++step) {
    vertical_step(false, step < 40, m, v, p);
    expected.push_back(p);
  }
  const std::vector<int> got(
      moving, moving + std::min<ptrdiff_t>(seen.end() - moving, 70));
  EXPECT_EQ(got, expected);
  EXPECT_EQ(expected[39], 520) << "the model itself";
  EXPECT_EQ(expected.back(), 640);
}

}  // namespace
}  // namespace headless_run
