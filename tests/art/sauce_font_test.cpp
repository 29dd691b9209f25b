// The font a SAUCE font name chooses.
#include "art/sauce_font.h"

#include <gtest/gtest.h>

namespace {

// Each case checks the choice as well as the notice, so a name that cannot be honoured must still
// give usable values. In this table every name with a notice falls back to 16 lines and code page
// 437.
TEST(SauceFont, NamesChooseARomFontAndCodePageOrSayWhyNot) {
  struct Case {
    const char* name;
    int cell_lines, code_page;
    const char* notice;  // a part of it; "" for none
  };
  // The last name holds an escape byte, which the notice must show as "?". Printed raw, it would
  // start a terminal control sequence.
  const Case cases[] = {
      {"", 16, 437, ""},
      {"IBM VGA", 16, 437, ""},
      {"IBM VGA50", 8, 437, ""},
      {"IBM EGA", 14, 437, ""},
      {"IBM EGA43", 8, 437, ""},
      {"IBM VGA 437", 16, 437, ""},
      {"IBM VGA 850", 16, 850, ""},
      {"IBM VGA50 866", 8, 866, ""},
      {"IBM EGA 737", 14, 737, ""},
      {"IBM VGA 864", 16, 437, "code page \"864\""},  // Arabic: no glyphs
      {"IBM VGA MIK", 16, 437, "code page \"MIK\""},
      {"IBM VGA 85x", 16, 437, "code page \"85x\""},
      {"IBM VGA25G", 16, 437, "8x19"},
      {"Amiga Topaz 1+", 16, 437, "\"Amiga Topaz 1+\" is not available"},
      {"Amiga mOsOul", 16, 437, "not available"},
      {"IBM VGAX", 16, 437, "\"IBM VGAX\" is not known"},
      {"C64 PETSCII\x1b[2J", 16, 437, "\"C64 PETSCII?[2J\""},
  };
  for (const Case& c : cases) {
    const art::FontChoice choice = art::choose_font(c.name);
    EXPECT_EQ(choice.cell_lines, c.cell_lines) << c.name;
    EXPECT_EQ(choice.code_page, c.code_page) << c.name;
    // The empty notice needs its own check: find("") succeeds in any string, so the other branch
    // would accept any notice here.
    if (*c.notice == '\0') {
      EXPECT_EQ(choice.notice, "") << c.name;
    } else {
      EXPECT_NE(choice.notice.find(c.notice), std::string::npos)
          << c.name << ": " << choice.notice;
    }
  }
}

}  // namespace
