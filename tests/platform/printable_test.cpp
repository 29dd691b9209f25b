// Names shown in messages: nothing in them may act on a terminal.
#include "platform/printable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Printable, EscapesWhatATerminalWouldActOn) {
  struct Case {
    std::string raw, shown;
  };
  const Case cases[] = {
      {"PLAIN.ANS", "PLAIN.ANS"},
      {"a\\b", "a\\b"},  // kept, so that escaping twice changes nothing
      {"\x1b[2J\x07", "\\x1b[2J\\x07"},
      {"line\nnext\r", "line\\x0anext\\x0d"},
      {std::string("nul\0!", 5), "nul\\x00!"},
      {"del\x7f", "del\\x7f"},
      {"csi\x9b"
       "31m",
       "csi\\x9b31m"},  // a lone C1 byte
      {"c1\xc2\x9b"
       "31m",
       "c1\\xc2\\x9b31m"},  // C1 CSI as UTF-8
      {"D\xc3\xa9j\xc3\xa0 vu \xe2\x96\x91",
       "D\xc3\xa9j\xc3\xa0 vu \xe2\x96\x91"},
      {"\xf0\x9f\x8e\xa8", "\xf0\x9f\x8e\xa8"},  // outside the BMP
      {"cut\xc3", "cut\\xc3"},
      {"overlong\xc0\xaf", "overlong\\xc0\\xaf"},
      {"surrogate\xed\xa0\x80", "surrogate\\xed\\xa0\\x80"},
      {"high\xf4\x90\x80\x80", "high\\xf4\\x90\\x80\\x80"},
      {"latin1 caf\xe9", "latin1 caf\\xe9"},
  };
  for (const Case& c : cases) {
    const std::string shown = pc::printable(c.raw);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(pc::printable(shown), shown);
  }
}

}  // namespace
