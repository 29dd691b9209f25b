// Names from files, zips and fonts made safe to print on a terminal.
#pragma once

#include <string>
#include <string_view>

namespace pc {

// `text` with every byte a terminal could act on shown as \xNN: C0 and C1
// control characters, DEL and bytes that are not valid UTF-8. Printable
// UTF-8 passes unchanged, and so does the backslash, so that a text already
// made printable comes out the same a second time.
std::string printable(std::string_view text);

}  // namespace pc
