/*
 * Edits the search text one key at a time and renders it as a single row; the caller keeps the
 * text between calls.
 */
#include "program/search_prompt.h"

namespace program {

namespace {

constexpr int kEnter = 13;
constexpr int kEsc = 27;
constexpr int kBackspace = 8;

}  // namespace

PromptStep prompt_key(std::string& text, int code, bool extended) {
  if (extended) return PromptStep::kEditing;
  if (code == kEnter) return PromptStep::kRun;
  if (code == kEsc) return PromptStep::kCancel;
  if (code == kBackspace) {
    if (!text.empty()) text.pop_back();
  } else if (code >= 0x20 && code != 0x7F && code < 0x100 &&
             text.size() < kPromptBytes) {
    text += static_cast<char>(code);
  }
  return PromptStep::kEditing;
}

std::string prompt_line(const std::string& text, size_t width) {
  if (width == 0) return {};
  const size_t room = width - 1;
  // With width 5 and the text "abcdef", room is 4 and the row reads "?cdef".
  return "?" + (text.size() <= room ? text : text.substr(text.size() - room));
}

}  // namespace program
