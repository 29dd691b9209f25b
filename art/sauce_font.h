// The font a piece names in its SAUCE record (TInfoS), as the emulated
// VGA can show it: one of the ROM fonts, in a code page. Used by the viewer
// and by export alike.
#pragma once

#include <string>
#include <string_view>

namespace art {

struct FontChoice {
  int cell_lines = 16;  // the ROM font: 16 (VGA), 14 (EGA) or 8 lines
  int code_page = 437;  // the code page of characters 0x80-0xFF
  std::string notice;   // why the font shows otherwise than named, or ""
};

// The font for `name` (no padding): "IBM VGA" and "IBM EGA" the 8x16 and
// 8x14 fonts, "IBM VGA50" and "IBM EGA43" the 8x8 one, each optionally with
// a code page after a space ("IBM VGA 850"). Code pages without glyphs, the
// VGA's 8x19 font ("IBM VGA25G"), the Amiga fonts and other unknown names
// give the standard 8x16 font of code page 437 with a notice; an empty name
// gives it without one.
FontChoice choose_font(std::string_view name);

}  // namespace art
