// The prompt of the collection search: what each key does to its text, and
// how the text shows when it is longer than the status line.
#include "program/search_prompt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace program {
namespace {

struct Press {
  int code;
  bool extended = false;
};

TEST(SearchPrompt, KeysEditTheTextRunOrCancelIt) {
  constexpr int kUp = 72, kEnter = 13, kEsc = 27, kBackspace = 8, kTab = 9;
  struct Case {
    const char* what;
    std::vector<Press> keys;
    std::string text;
    PromptStep last;
  };
  const std::vector<Case> cases = {
      {"typed", {{'a'}, {':'}, {'Z'}, {' '}}, "a:Z ", PromptStep::kEditing},
      {"backspace", {{'a'}, {'b'}, {kBackspace}}, "a", PromptStep::kEditing},
      {"backspace on nothing", {{kBackspace}}, "", PromptStep::kEditing},
      // Up's scan code is the character H's code: it must not type an H.
      {"extended keys",
       {{'a'}, {kUp, true}, {0x4B, true}},
       "a",
       PromptStep::kEditing},
      {"controls", {{'a'}, {kTab}, {0x7F}, {1}}, "a", PromptStep::kEditing},
      {"code page 437", {{0x82}}, "\x82", PromptStep::kEditing},
      {"enter", {{'z'}, {kEnter}}, "z", PromptStep::kRun},
      {"esc", {{'z'}, {kEsc}}, "z", PromptStep::kCancel},
  };
  for (const Case& c : cases) {
    std::string text;
    PromptStep step = PromptStep::kEditing;
    for (const Press& p : c.keys) step = prompt_key(text, p.code, p.extended);
    EXPECT_EQ(text, c.text) << c.what;
    EXPECT_EQ(step, c.last) << c.what;
  }

  std::string full(kPromptBytes, 'x');
  prompt_key(full, 'y', false);
  EXPECT_EQ(full, std::string(kPromptBytes, 'x')) << "no room left";
}

TEST(SearchPrompt, ALongTextShowsItsEnd) {
  EXPECT_EQ(prompt_line("", 10), "?");
  EXPECT_EQ(prompt_line("author:zii", 11), "?author:zii");
  EXPECT_EQ(prompt_line("author:zii", 6), "?r:zii");
  EXPECT_EQ(prompt_line("author:zii", 0), "");
}

}  // namespace
}  // namespace program
