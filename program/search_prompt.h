// The one-line prompt that takes the text of a search over the whole
// collection, in modern mode's menu.
#pragma once

#include <cstddef>
#include <string>

namespace program {

// The longest text the prompt takes, in bytes: more words than a query may
// hold anyway.
constexpr size_t kPromptBytes = 200;

enum class PromptStep { kEditing, kRun, kCancel };

// One key on the prompt, as getch gave it (`extended`: the scan code of a
// key without a character). A printable character is added while the text
// has room, Backspace takes the last one back, Enter runs the text and Esc
// cancels; every other key leaves it as it is.
PromptStep prompt_key(std::string& text, int code, bool extended);

// The prompt in at most `width` cells: "?" and as much of the text's end as
// fits, so that what is typed always shows.
std::string prompt_line(const std::string& text, size_t width);

}  // namespace program
