// The screen a program finds at start: the one the command line gives
// (--screen, --cursor), or a shell that has just started packview, so that
// the program opens on a screen like the one it would find under DOS.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/backend_settings.h"
#include "platform/machine.h"

namespace pc {

// The prompt line on row 1.
inline constexpr char kShellPrompt[] = "user@packview:~/art$ packview";

// What --screen and --cursor ask for.
struct StartScreen {
  std::vector<uint8_t> cells;  // 4000 bytes, or empty: the shell's screen
  bool cursor_given = false;
  int cursor_col = 1;  // from 1
  int cursor_row = 1;
};

// Reads the --screen file the settings name, if any; false with the reason
// when it cannot be read or is not 4000 bytes.
bool load_start_screen(const BackendSettings& settings, StartScreen* screen,
                       std::string* why_not);

// Puts the start screen into text memory at offset 0 and the cursor where
// it was asked for: by default at the start of row 2, under the prompt.
void put_start_screen(Machine& machine, const StartScreen& screen);

// Blank text memory in attribute 7, the prompt on row 1 and the cursor at
// the start of row 2.
void default_shell_screen(Machine& machine);

// A shell's screen with the cursor at `col`, `row` (from 1, clamped to the
// screen) and the prompt on the row above it, none when it is on row 1:
// what a terminal showed, which cannot be read back.
void shell_screen_at(Machine& machine, int col, int row);

}  // namespace pc
