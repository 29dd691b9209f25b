// The font a piece names in its SAUCE record, through the whole program on
// the headless back-end: the viewer shows it in standard mode, the menu
// gets the system's font back, classic mode never changes the font.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/headless_run.h"
#include "tests/support/menu_helpers.h"

namespace headless_run {
namespace {

constexpr int kMenuReady = 100;

// A line of ANSI art behind which a character record names `font`.
std::string art_in_font(const std::string& font) {
  std::string record = sauce_record("Font", "artist");
  record[94] = 1;  // character
  record[95] = 1;  // ANSI
  record[96] = 80;
  record.replace(106, font.size(), font);
  return "\x1b[1;33mHELLO\x1b[0m\r\n\x1a" + record;
}

TEST(PieceFont, TheViewerShowsTheNamedRomFontAndTheMenuTheSystemsOwn) {
  struct Case {
    std::string name;
    std::string font;  // the frame log's name for it, "" for none
    int cell_height;
  };
  const Case cases[] = {
      {"IBM VGA50", "vga8x8", 8},
      {"IBM EGA", "vga8x14", 14},
      {"IBM VGA 866", "vga8x16-866", 16},
      {"IBM EGA43 850", "vga8x8-850", 8},
      {"IBM VGA", "", 16},
      {"Amiga Topaz 1+", "", 16},  // not available: the VGA font
  };
  Script script;
  script.wait(kMenuReady).tap("enter").wait(30);
  const int viewing = script.now();
  script.tap("esc").wait(30);
  const int menu = script.now();
  script.tap("esc").wait(300);
  for (const Case& c : cases) {
    TempDir pack;
    write_bytes(pack / "FONT.ANS", art_in_font(c.name));
    const RunResult run =
        run_packview(pack.path(), script.text(), {"--decoder=standard"});
    ASSERT_EQ(run.status, 0) << run.stderr_text;
    const Frame& shown = run.frame(viewing);
    ASSERT_EQ(shown.ch(0, 0), 'H') << c.name;
    EXPECT_EQ(shown.font, c.font) << c.name;
    EXPECT_EQ(shown.cell_height, c.cell_height) << c.name;
    EXPECT_EQ(run.frame(menu).font, "") << c.name;
    EXPECT_EQ(run.frame(menu).cell_height, 16) << c.name;

    if (c.font.empty()) continue;
    const RunResult classic = run_packview(pack.path(), script.text());
    ASSERT_EQ(classic.status, 0) << classic.stderr_text;
    for (const Frame& f : classic.frames) ASSERT_EQ(f.font, "") << c.name;
  }
}

}  // namespace
}  // namespace headless_run
