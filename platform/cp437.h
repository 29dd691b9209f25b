// Code page 437, the VGA's character set, as Unicode: for the frame log, the
// terminal and the renderer alike.
#pragma once

#include <cstdint>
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

}  // namespace pc
