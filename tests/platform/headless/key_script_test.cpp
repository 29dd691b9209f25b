// The headless key script: commands in, bytes at retraces out.
#include "platform/headless/key_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pc::headless::KeyEvent;

// Feeds short scripts to the parser and compares either the timeline it builds or the error it
// reports. A script keeps a current retrace, starting at 0: "wait" and each character of "type"
// move it on, while "tap" and "click" act now and release at the next retrace without moving it.
// What falls on one retrace is gathered in one event, so the release of "tap a" shares an event
// with whatever follows a "wait 1". The first table gives the expected events for good scripts,
// the second the exact message for bad ones.
struct ScriptCase {
  const char* name;
  // The whole file as one string, line ends included; some rows use "\r\n" or leave lines blank.
  std::string script;
  // In rising order of retrace, one event for each retrace that has something to do. The fields
  // run: retrace, bytes, wheel notches, columns, rows, mouse reports; those left out are zero or
  // empty. A mouse report is zero-based, with the buttons as a sum of l 1, r 2 and m 4, so "mouse
  // 256 120 lrm" becomes {255, 119, 7}.
  std::vector<KeyEvent> events;
  // Where the current retrace stands after the last line. It can be earlier than the last event:
  // "tap 0" with no wait releases at retrace 1, yet the end stays 0.
  uint64_t end_retrace;
};

// Keeps a failure message to the case's name, in place of a dump of the struct.
void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

class Script : public testing::TestWithParam<ScriptCase> {};

TEST_P(Script, Timeline) {
  const ScriptCase& c = GetParam();
  pc::headless::KeyScript script;
  std::string error;
  // Stops the test on a failed parse, since comparing the timeline would then only bury the
  // parser's message under further failures.
  ASSERT_TRUE(pc::headless::parse_key_script(c.script, &script, &error))
      << error;
  // Compares the lists whole, so an extra empty event or two events for one retrace fail as well:
  // "wait 10" and "wait 5" must give no event at all, only an end of 15.
  EXPECT_EQ(script.events, c.events);
  EXPECT_EQ(script.end_retrace, c.end_retrace);
  // Worked out from the expected events, not the parsed ones, so that the parser's flag is checked
  // against something independent of it.
  bool resizes = false;
  // Zero columns mean that the event has no resize. This cannot clash with a real size, as
  // "resize" takes nothing below 80 columns.
  for (const KeyEvent& e : c.events) resizes = resizes || e.resize_columns;
  // The flag covers the whole script: one resize at any retrace sets it, and a script without one
  // must leave it false.
  EXPECT_EQ(script.resizes, resizes);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, Script,
    testing::Values(
        ScriptCase{"Empty", "", {}, 0},
        ScriptCase{"CommentsAndBlankLines",
                   "# nothing yet\n\n   \t\n  # indented\n", {}, 0},
        ScriptCase{"BeforeTheFirstWaitIsRetraceZero",
                   "press down\nwait 3\nrelease down\n",
                   {{0, {0xE0, 0x50}}, {3, {0xE0, 0xD0}}}, 3},
        ScriptCase{"TapReleasesAtTheNextRetraceAndGoesOnNow",
                   "tap enter\ntap esc\nwait 1\npress a\n",
                   {{0, {0x1C, 0x01}}, {1, {0x9C, 0x81, 0x1E}}}, 1},
        ScriptCase{"TypeTapsOneCharacterPerRetraceWithShift",
                   "type aB@\npress space\n",
                   {{0, {0x1E}},
                    {1, {0x9E, 0x2A, 0x30}},
                    {2, {0xB0, 0xAA, 0x2A, 0x03}},
                    {3, {0x83, 0xAA, 0x39}}}, 3},
        ScriptCase{"TypeKeepsInnerSpaces", "type a b\n",
                   {{0, {0x1E}}, {1, {0x9E, 0x39}}, {2, {0xB9, 0x30}},
                    {3, {0xB0}}}, 3},
        ScriptCase{"RawBytesAndCommentAfterACommand",
                   "bytes 50 d0 0xE0 4\nwait 2 # settle\nbytes FF\n",
                   {{0, {0x50, 0xD0, 0xE0, 0x04}}, {2, {0xFF}}}, 2},
        ScriptCase{"KeyNamesInAnyCase",
                   "tap PgUp\ntap F12\ntap Home\ntap END\n",
                   {{0, {0xE0, 0x49, 0x58, 0xE0, 0x47, 0xE0, 0x4F}},
                    {1, {0xE0, 0xC9, 0xD8, 0xE0, 0xC7, 0xE0, 0xCF}}}, 0},
        ScriptCase{"ModifiersAndEditingKeys",
                   "press shift\npress ctrl\npress alt\ntap tab\n"
                   "tap backspace\ntap insert\ntap delete\n",
                   {{0, {0x2A, 0x1D, 0x38, 0x0F, 0x0E, 0xE0, 0x52, 0xE0,
                         0x53}},
                    {1, {0x8F, 0x8E, 0xE0, 0xD2, 0xE0, 0xD3}}}, 0},
        ScriptCase{"ShiftedCharacterAsAKey", "press @\nwait 1\nrelease @\n",
                   {{0, {0x2A, 0x03}}, {1, {0x83, 0xAA}}}, 1},
        ScriptCase{"DigitsAndWindowsLineEnds", "tap 0\r\nwait 0\r\ntap 9\r\n",
                   {{0, {0x0B, 0x0A}}, {1, {0x8B, 0x8A}}}, 0},
        ScriptCase{"WaitsAddUp", "wait 10\nwait 5\n", {}, 15},
        ScriptCase{"WheelNotchesAddUpAtTheirRetrace",
                   "wheel 2\nwheel -5\ntap a\nwait 1\nwheel 1000\n",
                   {{0, {0x1E}, -3}, {1, {0x9E}, 1000}}, 1},
        // The edges of the sizes taken, the last at a retrace winning.
        ScriptCase{"ResizesAtTheirRetrace",
                   "resize 80x25\nwait 2\nresize 132x50\nresize 256x120\n",
                   {{0, {}, 0, 80, 25}, {2, {}, 0, 256, 120}}, 2},
        ScriptCase{"MouseReportsInOrderAtTheirRetrace",
                   "mouse 1 1\nmouse 256 120 lrm\nwait 2\nclick 80 25\n"
                   "mouse 3 4 R\n",
                   {{0, {}, 0, 0, 0, {{0, 0, 0}, {255, 119, 7}}},
                    {2, {}, 0, 0, 0, {{79, 24, 1}, {2, 3, 2}}},
                    {3, {}, 0, 0, 0, {{79, 24, 0}}}}, 2}),
    [](const testing::TestParamInfo<ScriptCase>& info) {
      // Letters and digits only, and no name twice, as gtest requires of a parameter's name.
      return std::string(info.param.name);
    });
// clang-format on

struct BadScript {
  // A plain C string, so a script with a zero byte in it would be cut short there.
  const char* script;
  const char* error;
};

// Its table has no naming function, so gtest numbers the cases. A row put in the middle renumbers
// those after it, which matters to a test filter that picks one by number.
class BadScripts : public testing::TestWithParam<BadScript> {};

TEST_P(BadScripts, NameTheLine) {
  // Fresh for each case, so neither a timeline nor a message can carry over from the row before.
  pc::headless::KeyScript script;
  std::string error;
  EXPECT_FALSE(
      pc::headless::parse_key_script(GetParam().script, &script, &error));
  // An exact match, which also pins how input is echoed: unprintable bytes and those past ASCII as
  // \x and two hex digits, and an unknown command in lower case, so ESC followed by "[2J" is
  // reported as '\x1b[2j'.
  EXPECT_EQ(error, GetParam().error);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, BadScripts,
    testing::Values(
        BadScript{"jump up\n", "line 1: unknown command 'jump'"},
        BadScript{"# ok\ntap esc\npress nokey\n",
                  "line 3: unknown key 'nokey'"},
        BadScript{"wait\n", "line 1: wait takes one count of retraces"},
        BadScript{"wait -1\n", "line 1: wait takes one count of retraces"},
        BadScript{"wait 12x\n", "line 1: wait takes one count of retraces"},
        BadScript{"wait 100000001\n",
                  "line 1: wait of more than 100000000 retraces"},
        BadScript{"tap\n", "line 1: tap takes one key"},
        BadScript{"press up down\n", "line 1: press takes one key"},
        BadScript{"type\n", "line 1: type needs some text"},
        BadScript{"\n\ntype caf\xc3\xa9\n", "line 3: cannot type '\\xc3'"},
        // Bytes a terminal would act on are echoed as escapes.
        BadScript{"\x1b[2J\n", "line 1: unknown command '\\x1b[2j'"},
        BadScript{"tap \x1b]0;title\x07\n",
                  "line 1: unknown key '\\x1b]0;title\\x07'"},
        BadScript{"bytes \x9b\xc2\x9b\n",
                  "line 1: bad hex byte '\\x9b\\xc2\\x9b'"},
        BadScript{"bytes\n", "line 1: bytes needs at least one hex byte"},
        BadScript{"bytes 1C 100\n", "line 1: bad hex byte '100'"},
        BadScript{"bytes zz\n", "line 1: bad hex byte 'zz'"},
        BadScript{"wheel 0\n", "line 1: wheel takes a count of notches from "
                                "-1000 to 1000, not 0"},
        BadScript{"wheel -1001\n", "line 1: wheel takes a count of notches "
                                    "from -1000 to 1000, not 0"},
        BadScript{"wheel --1\n", "line 1: wheel takes a count of notches "
                                  "from -1000 to 1000, not 0"},
        BadScript{"resize 79x25\n", "line 1: resize takes COLSxROWS from "
                                    "80x25 to 256x120"},
        BadScript{"resize 80x24\n", "line 1: resize takes COLSxROWS from "
                                    "80x25 to 256x120"},
        BadScript{"resize 257x120\n", "line 1: resize takes COLSxROWS from "
                                      "80x25 to 256x120"},
        BadScript{"resize 256x121\n", "line 1: resize takes COLSxROWS from "
                                      "80x25 to 256x120"},
        BadScript{"resize 132\n", "line 1: resize takes COLSxROWS from "
                                  "80x25 to 256x120"},
        BadScript{"resize 132x50 x\n", "line 1: resize takes COLSxROWS from "
                                       "80x25 to 256x120"},
        BadScript{"mouse 0 1\n", "line 1: mouse takes a column from 1 to "
                                 "256 and a row from 1 to 120, then the "
                                 "buttons held"},
        BadScript{"mouse 257 1\n", "line 1: mouse takes a column from 1 to "
                                   "256 and a row from 1 to 120, then the "
                                   "buttons held"},
        BadScript{"mouse 1 121 l\n", "line 1: mouse takes a column from 1 "
                                     "to 256 and a row from 1 to 120, then "
                                     "the buttons held"},
        BadScript{"click 5\n", "line 1: click takes a column from 1 to 256 "
                               "and a row from 1 to 120"},
        BadScript{"click 5 5 l\n", "line 1: click takes a column from 1 to "
                                   "256 and a row from 1 to 120"},
        BadScript{"mouse 5 5 lx\n", "line 1: mouse buttons are '-' or some "
                                    "of l, r, m, not 'lx'"},
        BadScript{"mouse 5 5 ll\n", "line 1: mouse buttons are '-' or some "
                                    "of l, r, m, not 'll'"}));
// clang-format on

}  // namespace
