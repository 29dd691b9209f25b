// Copying to the clipboard from a terminal: the OSC 52 report.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pc::terminal {

// The most text a report carries; more is not sent (terminals that take
// the report cut long ones short, some at 100,000 bytes of it).
constexpr size_t kMostClipboardBytes = 74994;  // 99,992 bytes as base64

// "ESC ] 52 ; c ; BASE64 ESC \": `utf8` for the clipboard, for a terminal
// of type `term` (TERM). None for a terminal that takes no such report (no
// TERM, "dumb", the Linux console's "linux") and for text past
// kMostClipboardBytes. Whether a report reaches the clipboard is the
// terminal's choice: xterm takes it with its window operations allowed,
// tmux with set-clipboard on.
std::optional<std::string> clipboard_report(const char* term,
                                            std::string_view utf8);

}  // namespace pc::terminal
