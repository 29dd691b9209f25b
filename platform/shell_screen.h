// The screen a back-end shows when nothing else is given: a shell that has
// just started packview, so that the program opens on a screen like the one
// it would find under DOS.
#pragma once

#include "platform/machine.h"

namespace pc {

// The prompt line on row 1.
inline constexpr char kShellPrompt[] = "user@packview:~/art$ packview";

// Blank text memory in attribute 7, the prompt on row 1 and the cursor at
// the start of row 2.
void default_shell_screen(Machine& machine);

// Puts a 4000-byte screen image into text memory at offset 0 and the cursor
// at `col`, `row` (from 1), as a program finds them at start.
void put_start_screen(Machine& machine, const uint8_t* cells, int col, int row);

}  // namespace pc
