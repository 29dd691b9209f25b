// Code page 437, the VGA's character set, as Unicode: for the frame log, the
// terminal and the renderer alike.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

// The Unicode code point shown for a character byte. 0x00 shows as a space,
// as a blank cell does on the screen; 0xFF is the no-break space.
char32_t cp437_unicode(uint8_t ch);
// The same as a NUL-ended UTF-8 string of one to three bytes.
const char* cp437_utf8(uint8_t ch);

// True when `name` is well-formed UTF-8 with at least one character beyond
// ASCII: on Linux, whose names are UTF-8 by custom, a name that reads as
// UTF-8 is taken for it; any other bytes stand for code page 437.
bool reads_as_utf8(std::string_view name);

// UTF-8 text as code page 437 bytes: ASCII as itself, every other character
// as the byte that shows it (the lowest, where two do), `stand_in` for one
// the code page lacks. Ill-formed sequences are read leniently; callers
// check with reads_as_utf8 first.
std::string cp437_of_utf8(std::string_view text, char stand_in);

// The text of `rows` rows of `width` cells (character byte, then attribute
// byte) as UTF-8, each character as code page 437 shows it: one line a row,
// each ending in '\n', its blanks (spaces and 0x00) at the end cut, and the
// blank rows after the last that holds anything left out. What copying a
// piece's text gives, to the clipboard or to a file.
std::string cells_utf8_text(const uint8_t* cells, int width, int rows);

}  // namespace pc
