// The OSC 52 report that copies a piece's text from a terminal.
#include "platform/terminal/private/clipboard.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace pc::terminal {
namespace {

// Base64 turns three bytes into four digits, and a short last group is filled with "=": one byte
// ends in "==", two end in "=". An empty text still gives a whole report with nothing between its
// ends.
TEST(ClipboardReport, Base64OfTheTextBetweenTheReportsBytes) {
  struct Case {
    std::string text;
    std::string base64;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"a", "YQ=="},
      {"ab", "YWI="},
      {"abc", "YWJj"},
      // "Hello █▒", a line end, "═╗", a line end: a piece's text.
      {"Hello \xe2\x96\x88\xe2\x96\x92\n\xe2\x95\x90\xe2\x95\x97\n",
       "SGVsbG8g4paI4paSCuKVkOKVlwo="},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clipboard_report("xterm-256color", c.text),
              "\x1b]52;c;" + c.base64 + "\x1b\\")
        << c.text;
  }
}

TEST(ClipboardReport, SentToTerminalsThatTakeItUpToItsSize) {
  const std::string most(kMostClipboardBytes, 'x');
  EXPECT_TRUE(clipboard_report("tmux-256color", most));
  // The 7 is the length of "\x1b]52;c;" and the 2 that of "\x1b\\". Between them 99992 digits are
  // 24998 groups of four.
  EXPECT_EQ(clipboard_report("tmux-256color", most)->size(), 7 + 99992 + 2u);
  EXPECT_FALSE(clipboard_report("tmux-256color", most + "x"));
  for (const char* term : {"xterm", "screen", "foot", "xterm-kitty"})
    EXPECT_TRUE(clipboard_report(term, "a")) << term;
  // The cast gives the list one element type; a null stands for TERM not being set.
  for (const char* term :
       {static_cast<const char*>(nullptr), "", "dumb", "linux"})
    EXPECT_FALSE(clipboard_report(term, "a")) << (term ? term : "(unset)");
}

}  // namespace
}  // namespace pc::terminal
