// The cell width and shape a piece's SAUCE record asks for, through the
// whole program on the headless back-end: the standard viewer sets the
// VGA's 9-dot cells and the monitor's stretch, the menu gets the mode set's
// shape back, classic mode and the user's own choice leave it alone. And a
// FILE that only modern mode lists opens modern mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/art_fixtures.h"
#include "tests/support/headless_run.h"

namespace headless_run {
namespace {

constexpr int kMenuReady = 100;

// A line of ANSI art behind a character record with `flags`.
std::string art_with_flags(uint8_t flags) {
  test_support::FullSauce sauce;
  sauce.tinfo1 = 80;
  sauce.flags = flags;
  return "\x1b[1;33mHELLO\x1b[0m\r\n\x1a" + test_support::sauce_trailer(sauce);
}

TEST(PieceShape, TheStandardViewerTakesTheFlagsUnlessTheUserChose) {
  constexpr uint8_t kNineDotsLegacy = 0x04 | 0x08;
  struct Case {
    const char* name;
    std::vector<std::string> options;
    int dot_width;
    bool stretched;
  };
  const Case cases[] = {
      {"modern", {"--modern"}, 9, true},
      {"standard", {"--decoder=standard"}, 9, true},
      {"classic", {}, 8, false},
      {"modern, --8dot", {"--modern", "--8dot"}, 8, true},
      {"modern, --no-aspect", {"--modern", "--no-aspect"}, 9, false},
      // The back-end draws the user's choices; the frames keep the mode
      // set's shape.
      {"modern, --9dot --aspect", {"--modern", "--9dot", "--aspect"}, 8, false},
  };
  Script script;
  script.wait(kMenuReady).tap("enter").wait(30);
  const int viewing = script.now();
  script.tap("esc").wait(30);
  const int menu = script.now();
  script.tap("esc").wait(300);
  TempDir pack;
  write_bytes(pack / "SHAPE.ANS", art_with_flags(kNineDotsLegacy));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = run_packview(pack.path(), script.text(), c.options);
    ASSERT_EQ(run.status, 0) << run.stderr_text;
    const Frame& shown = run.frame(viewing);
    ASSERT_EQ(shown.ch(0, 0), 'H');
    EXPECT_EQ(shown.dot_width, c.dot_width);
    EXPECT_EQ(shown.stretched, c.stretched);
    for (const Frame& f : run.frames) {
      if (f.number >= menu || f.number <= kMenuReady) {
        ASSERT_EQ(f.dot_width, 8) << "frame " << f.number;
        ASSERT_FALSE(f.stretched) << "frame " << f.number;
      }
    }
  }
}

// Only modern mode's menu counts its entries on its status line ("2 of 2":
// classic mode lists no XBIN at all).
TEST(PieceShape, AFileOnlyModernModeListsOpensModernMode) {
  TempDir dir;
  write_bytes(
      dir / "modern-only-piece.xb",
      std::string("XBIN\x1a\x02\x00\x01\x00\x10\x00", 11) + "A\x07" + "B\x07");
  write_bytes(dir / "classic-long-name.ans", "HELLO\r\n");
  struct Case {
    const char* file;
    std::vector<std::string> options;
    bool modern;
  };
  const Case cases[] = {
      {"modern-only-piece.xb", {}, true},
      {"modern-only-piece.xb", {"--classic"}, false},
      {"classic-long-name.ans", {}, false},
  };
  Script script;
  script.wait(kMenuReady).tap("esc").wait(300);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.options.empty() ? "" : " --classic"));
    const RunResult run = run_packview(dir / c.file, script.text(), c.options);
    ASSERT_EQ(run.status, 0) << run.stderr_text;
    const Frame& menu = run.frame(kMenuReady);
    std::string text;
    for (int row = 0; row < 25; ++row)
      for (int col = 0; col < 80; ++col)
        text += static_cast<char>(menu.ch(row, col));
    EXPECT_EQ(text.find("2 of 2") != std::string::npos, c.modern);
  }
}

}  // namespace
}  // namespace headless_run
