// The screen a program finds at start, from the command line or a shell's.
#include "platform/shell_screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The characters of one row (from 1), trailing blanks dropped.
std::string Row(const pc::Machine& m, int row) {
  std::string s;
  for (int c = 0; c < 80; ++c)
    s += static_cast<char>(m.text[(row - 1) * pc::kRowBytes + 2 * c]);
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

TEST(ShellScreen, PromptSitsAboveTheCursorFound) {
  struct Case {
    int col, row;            // where the cursor was found, from 1
    int prompt_row;          // 0: no prompt on screen
    int want_col, want_row;  // from 0, clamped to the screen
  };
  const Case cases[] = {
      {1, 2, 1, 0, 1},      {12, 7, 6, 11, 6}, {1, 1, 0, 0, 0},
      {99, 40, 24, 79, 24}, {0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.col) + "," + std::to_string(c.row));
    pc::Machine m;
    pc::shell_screen_at(m, c.col, c.row);
    for (int row = 1; row <= 25; ++row)
      EXPECT_EQ(Row(m, row), row == c.prompt_row ? pc::kShellPrompt : "")
          << "row " << row;
    EXPECT_EQ(m.text[1], 0x07);
    EXPECT_EQ(m.cursor_col, c.want_col);
    EXPECT_EQ(m.cursor_row, c.want_row);
  }
}

TEST(StartScreen, GivenScreenAndCursor) {
  pc::StartScreen screen;
  screen.cells.assign(pc::kScreenBytes, 0x1F);
  screen.cells[0] = 'S';
  pc::Machine m;
  pc::put_start_screen(m, screen);
  EXPECT_EQ(m.text[0], 'S');
  EXPECT_EQ(m.text[pc::kScreenBytes - 1], 0x1F);
  EXPECT_EQ(m.cursor_col, 0);  // under the prompt that started packview
  EXPECT_EQ(m.cursor_row, 1);

  pc::StartScreen cursor_only;
  cursor_only.cursor_given = true;
  cursor_only.cursor_col = 80;
  cursor_only.cursor_row = 25;
  pc::put_start_screen(m, cursor_only);
  EXPECT_EQ(Row(m, 1), pc::kShellPrompt);
  EXPECT_EQ(m.cursor_col, 79);
  EXPECT_EQ(m.cursor_row, 24);
  EXPECT_EQ(m.crtc.regs[0x0E] << 8 | m.crtc.regs[0x0F], 24 * 80 + 79);
}

}  // namespace
