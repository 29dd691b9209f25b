// The mouse in modern mode, headless: a click highlights, a second click on
// the entry opens it, the wheel scrolls the list, dragging pans the viewer.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/headless_run.h"
#include "tests/support/menu_helpers.h"

namespace {

namespace fs = std::filesystem;
using headless_run::Frame;
using headless_run::modern_highlighted;
using headless_run::row_text;
using headless_run::RunResult;
using headless_run::Script;
using headless_run::shows_modern_menu;
using headless_run::trimmed;
using test_support::TempDir;
using test_support::write_bytes;

// The 80x25 browser's list: 21 rows from row 2 (from 0; the key script
// counts from 1), the name in columns 3-32.
constexpr int kFirstListRow = 2;

std::string FirstListed(const Frame& f) {
  return trimmed(row_text(f, kFirstListRow, 3, 32));
}

// "click" on list row `row` (from 0) of the page, in the key script's
// cells counted from 1.
std::string ClickRow(int row) {
  return "click 10 " + std::to_string(kFirstListRow + row + 1) + "\n";
}

class Mouse : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 1; i <= 40; ++i) {  // more than a page of 21
      char name[16];
      std::snprintf(name, sizeof name, "p%02d.ans", i);
      write_bytes(dir_ / name, std::string("PIECE ") + name + "\r\n");
    }
  }
  TempDir dir_{"mouse"};
};

TEST_F(Mouse, ClicksHighlightASecondClickOpensTheWheelScrolls) {
  Script script;
  std::string keys = "wait 100\n" + ClickRow(2) + "wait 10\n";  // p03
  keys += "wheel 2\nwait 10\n";       // six rows down: p07 at the top
  keys += ClickRow(0) + "wait 40\n";  // p07
  keys += ClickRow(0) + "wait 40\n";  // again, too late to open
  keys += "wheel -1\nwait 10\n";      // three rows up: p04 at the top
  keys += ClickRow(3) + "wait 4\n" + ClickRow(3) + "wait 60\n";  // opens p07
  keys += "tap esc\nwait 60\ntap esc\nwait 100\n";
  const RunResult run =
      headless_run::run_packview(dir_.path(), keys, {"--modern"});
  ASSERT_EQ(run.status, 0) << run.stderr_text;
  EXPECT_EQ(modern_highlighted(run.frame(100)), "p01");
  EXPECT_EQ(modern_highlighted(run.frame(108)), "p03");
  EXPECT_EQ(FirstListed(run.frame(108)), "p01");
  // The highlight stays on the page the wheel shows.
  EXPECT_EQ(FirstListed(run.frame(118)), "p07");
  EXPECT_EQ(modern_highlighted(run.frame(118)), "p07");
  EXPECT_TRUE(shows_modern_menu(run.frame(200)));
  EXPECT_EQ(FirstListed(run.frame(208)), "p04");
  // The second click within half a second opened the piece.
  const Frame& viewer = run.frame(250);
  EXPECT_FALSE(shows_modern_menu(viewer));
  EXPECT_EQ(row_text(viewer, 0, 0, 12), "PIECE p07.ans");
}

TEST_F(Mouse, DraggingPansTheViewer) {
  std::string tall;
  for (int row = 0; row < 100; ++row)
    tall += "ROW " + std::to_string(row) + "\r\n";
  write_bytes(dir_ / "a tall.ans", tall);
  std::string keys = "wait 100\ntap enter\nwait 60\n";
  // Up ten rows with the button held: the picture follows the pointer.
  keys += "mouse 40 20 l\nwait 2\nmouse 40 15 l\nwait 2\nmouse 40 10 l\n";
  keys += "wait 2\nmouse 40 10\nwait 20\n";
  // Moved without the button: nothing.
  keys += "mouse 40 20\nwait 20\ntap esc\nwait 60\ntap esc\nwait 100\n";
  const RunResult run =
      headless_run::run_packview(dir_.path(), keys, {"--modern"});
  ASSERT_EQ(run.status, 0) << run.stderr_text;
  const auto top_row = [&](int frame) {
    const Frame& f = run.frame(frame);
    std::string text = row_text(f, f.start / 80, 0, 6);
    while (!text.empty() && (text.back() == '\0' || text.back() == ' '))
      text.pop_back();
    return text;
  };
  EXPECT_EQ(top_row(158), "ROW 0");
  EXPECT_EQ(top_row(185), "ROW 10");
  EXPECT_EQ(top_row(205), "ROW 10");
}

}  // namespace
