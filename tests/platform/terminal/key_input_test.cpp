/*
 * Checks how bytes typed at a terminal become set 1 keyboard codes. A KeySequenceParser turns the
 * bytes into key events and keeps mouse and wheel reports apart, then a KeyTranslator turns the
 * events into make and break bytes. Both are told the time by their caller, so the tests pass
 * made-up microseconds and never wait. The parser's expire settles an unfinished ESC, and the
 * translator's expire gives the breaks that legacy terminals do not send. The replies test at the
 * end uses scan_replies alone.
 */
#include "platform/terminal/private/key_input.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace pc::terminal {
namespace {

using Bytes = std::vector<uint8_t>;

// Feeds `input` at time 0 and lets ten seconds pass: every key typed is
// pressed and, its repeats never coming, released.
Bytes translate(const std::string& input, bool event_types) {
  KeySequenceParser parser;
  // Set before the first feed, since it changes what the same bytes give: "\x1b[A" is then a press
  // only, 0xE0 0x48, with no break however long the wait.
  parser.set_event_types(event_types);
  KeyTranslator translator;
  std::vector<KeyEvent> events;
  Bytes bytes;
  parser.feed(reinterpret_cast<const uint8_t*>(input.data()), input.size(), 0,
              events);
  // An unfinished ESC stays in the parser until its timeout, so its events are drawn out before
  // the translator is given any.
  parser.expire(10'000'000, events);
  for (const KeyEvent& e : events) translator.take(e, 0, bytes);
  translator.expire(10'000'000, bytes);
  return bytes;
}

struct SequenceCase {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores, or googletest refuses it.
  const char* name;
  std::string input;
  bool event_types;
  // A break is the make code with bit 7 set, 0x48 | 0x80 = 0xC8, with 0xE0 before both on extended
  // keys. Modifiers wrap the key: 'A' is 0x2A, 0x1E, 0x9E, 0xAA.
  Bytes expected;
};

// clang-format off
const SequenceCase kSequences[] = {
  // Cursor keys of xterm (normal and application mode), rxvt, VT220.
  {"up_csi",          "\x1b[A",       false, {0xE0, 0x48, 0xE0, 0xC8}},
  {"up_ss3",          "\x1bOA",       false, {0xE0, 0x48, 0xE0, 0xC8}},
  {"down",            "\x1b[B",       false, {0xE0, 0x50, 0xE0, 0xD0}},
  {"right",           "\x1b[C",       false, {0xE0, 0x4D, 0xE0, 0xCD}},
  {"left_ss3",        "\x1bOD",       false, {0xE0, 0x4B, 0xE0, 0xCB}},
  {"home_xterm",      "\x1b[H",       false, {0xE0, 0x47, 0xE0, 0xC7}},
  {"home_ss3",        "\x1bOH",       false, {0xE0, 0x47, 0xE0, 0xC7}},
  {"home_vt220",      "\x1b[1~",      false, {0xE0, 0x47, 0xE0, 0xC7}},
  {"home_rxvt",       "\x1b[7~",      false, {0xE0, 0x47, 0xE0, 0xC7}},
  {"end_xterm",       "\x1b[F",       false, {0xE0, 0x4F, 0xE0, 0xCF}},
  {"end_vt220",       "\x1b[4~",      false, {0xE0, 0x4F, 0xE0, 0xCF}},
  {"end_rxvt",        "\x1b[8~",      false, {0xE0, 0x4F, 0xE0, 0xCF}},
  {"insert",          "\x1b[2~",      false, {0xE0, 0x52, 0xE0, 0xD2}},
  {"delete",          "\x1b[3~",      false, {0xE0, 0x53, 0xE0, 0xD3}},
  {"page_up",         "\x1b[5~",      false, {0xE0, 0x49, 0xE0, 0xC9}},
  {"page_down",       "\x1b[6~",      false, {0xE0, 0x51, 0xE0, 0xD1}},
  // Function keys: xterm, VT220/rxvt, the Linux console.
  {"f1_ss3",          "\x1bOP",       false, {0x3B, 0xBB}},
  {"f1_vt220",        "\x1b[11~",     false, {0x3B, 0xBB}},
  {"f1_linux",        "\x1b[[A",      false, {0x3B, 0xBB}},
  {"f4_ss3",          "\x1bOS",       false, {0x3E, 0xBE}},
  {"f5_linux",        "\x1b[[E",      false, {0x3F, 0xBF}},
  {"f5",              "\x1b[15~",     false, {0x3F, 0xBF}},
  {"f6",              "\x1b[17~",     false, {0x40, 0xC0}},
  {"f10",             "\x1b[21~",     false, {0x44, 0xC4}},
  {"f11",             "\x1b[23~",     false, {0x57, 0xD7}},
  {"f12",             "\x1b[24~",     false, {0x58, 0xD8}},
  // Plain bytes, with Shift where the US layout needs it.
  {"enter",           "\r",           false, {0x1C, 0x9C}},
  {"keypad_enter",    "\x1bOM",       false, {0xE0, 0x1C, 0xE0, 0x9C}},
  {"tab",             "\t",           false, {0x0F, 0x8F}},
  {"backspace",       "\x7f",         false, {0x0E, 0x8E}},
  {"space",           " ",            false, {0x39, 0xB9}},
  {"letter",          "a",            false, {0x1E, 0x9E}},
  {"capital",         "A",            false, {0x2A, 0x1E, 0x9E, 0xAA}},
  {"digit",           "1",            false, {0x02, 0x82}},
  {"shifted_digit",   "!",            false, {0x2A, 0x02, 0x82, 0xAA}},
  {"punctuation",     "/",            false, {0x35, 0xB5}},
  {"shifted_punct",   "~",            false, {0x2A, 0x29, 0xA9, 0xAA}},
  // Ctrl and Alt: Ctrl-C is a key, not a signal.
  {"ctrl_c",          "\x03",         false, {0x1D, 0x2E, 0xAE, 0x9D}},
  {"alt_x",           "\x1bx",        false, {0x38, 0x2D, 0xAD, 0xB8}},
  {"shift_up",        "\x1b[1;2A",    false, {0x2A, 0xE0, 0x48, 0xE0, 0xC8, 0xAA}},
  {"ctrl_right",      "\x1b[1;5C",    false, {0x1D, 0xE0, 0x4D, 0xE0, 0xCD, 0x9D}},
  {"shift_f6",        "\x1b[17;2~",   false, {0x2A, 0x40, 0xC0, 0xAA}},
  {"shift_f3_xterm",  "\x1b[1;2R",    false, {0x2A, 0x3D, 0xBD, 0xAA}},
  {"rxvt_shift_up",   "\x1b[a",       false, {0x2A, 0xE0, 0x48, 0xE0, 0xC8, 0xAA}},
  {"rxvt_ctrl_pgup",  "\x1b[5^",      false, {0x1D, 0xE0, 0x49, 0xE0, 0xC9, 0x9D}},
  {"back_tab",        "\x1b[Z",       false, {0x2A, 0x0F, 0x8F, 0xAA}},
  {"modify_other",    "\x1b[27;5;99~", false, {0x1D, 0x2E, 0xAE, 0x9D}},
  {"csi_u_legacy",    "\x1b[99;5u",   false, {0x1D, 0x2E, 0xAE, 0x9D}},
  // A second key ends the first: legacy terminals repeat only the last.
  {"two_keys",        "\x1b[B\x1b[A", false, {0xE0, 0x50, 0xE0, 0xD0, 0xE0, 0x48, 0xE0, 0xC8}},
  // Replies, other text and noise: no key.
  {"cursor_report",   "\x1b[12;40R",  false, {}},
  {"attributes",      "\x1b[?62;22c", false, {}},
  {"flags_reply",     "\x1b[?0u",     false, {}},
  {"utf8_text",       "\xc3\xa9",     false, {}},
  {"unknown_csi",     "\x1b[99~",     false, {}},
  // The progressive keyboard enhancement with event types: real presses,
  // repeats and releases, and modifiers reported as keys of their own.
  {"kitty_up_press",  "\x1b[A",       true,  {0xE0, 0x48}},
  {"kitty_up_repeat", "\x1b[1;1:2A",  true,  {0xE0, 0x48}},
  {"kitty_up_release", "\x1b[1;1:3A", true,  {0xE0, 0xC8}},
  {"kitty_esc",       "\x1b[27u",     true,  {0x01}},
  {"kitty_esc_up",    "\x1b[27;1:3u", true,  {0x81}},
  {"kitty_enter",     "\x1b[13u",     true,  {0x1C}},
  {"kitty_f6",        "\x1b[17~",     true,  {0x40}},
  {"kitty_kp_enter",  "\x1b[57414u",  true,  {0xE0, 0x1C}},
  {"kitty_shift",     "\x1b[57441;2u\x1b[97;2u\x1b[97;2:3u\x1b[57441;1:3u",
                                      true,  {0x2A, 0x1E, 0x9E, 0xAA}},
  {"kitty_ctrl_made", "\x1b[99;5u\x1b[99;5:3u",
                                      true,  {0x1D, 0x2E, 0xAE, 0x9D}},
  {"kitty_right_alt", "\x1b[57449u\x1b[57449;3:3u",
                                      true,  {0xE0, 0x38, 0xE0, 0xB8}},
  {"kitty_keypad_8",  "\x1b[57419u",  true,  {0x48}},
};
// clang-format on

class SequenceTest : public testing::TestWithParam<SequenceCase> {};

TEST_P(SequenceTest, GivesSet1Bytes) {
  const SequenceCase& c = GetParam();
  EXPECT_EQ(translate(c.input, c.event_types), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Terminals, SequenceTest, testing::ValuesIn(kSequences),
                         [](const testing::TestParamInfo<SequenceCase>& info) {
                           return std::string(info.param.name);
                         });

// SGR mouse reports: the wheel's notches are counted, toward the user
// positive, with or without modifiers; clicks, releases and motion count
// nothing, and no report ever becomes a key.
// Presses, releases and motion with a button held: the cell (from 0) and
// the buttons held after each report.
TEST(MouseReports, ButtonsAndMotionGiveTheCellAndTheButtonsHeld) {
  // Button codes 0, 1 and 2 stand for the bits 1, 4 and 2 of the buttons held. Pressing 0 then 2
  // gives 1, then 3; releasing 0 leaves 2; pressing 1 gives 6; the last two releases give 4 and 0.
  // Code 32 is motion with button 0 and changes no bit. Positions arrive counted from 1.
  KeySequenceParser parser;
  std::vector<KeyEvent> events;
  const std::string input =
      "\x1b[<0;10;4M\x1b[<32;11;5M\x1b[<2;11;5M\x1b[<0;12;6m"
      "\x1b[<1;1;1M\x1b[<2;1;1m\x1b[<1;256;120m\x1b[<65;3;3M";
  parser.feed(reinterpret_cast<const uint8_t*>(input.data()), input.size(), 0,
              events);
  EXPECT_TRUE(events.empty());
  std::vector<std::array<int, 3>> reports;
  for (const auto& r : parser.take_mouse())
    reports.push_back({r.column, r.row, r.buttons});
  EXPECT_EQ(reports, (std::vector<std::array<int, 3>>{{9, 3, 1},
                                                      {10, 4, 1},
                                                      {10, 4, 3},
                                                      {11, 5, 2},
                                                      {0, 0, 6},
                                                      {0, 0, 4},
                                                      {255, 119, 0}}));
  EXPECT_TRUE(parser.take_mouse().empty());
  // The last report, code 65, is a wheel notch: counted here, with no entry in the list above.
  EXPECT_EQ(parser.take_wheel(), 1);
}

TEST(MouseReports, WheelNotchesAreCountedAndNoReportIsAKey) {
  struct Case {
    const char* name;
    std::string input;
    int wheel;
    Bytes keys;
  };
  // Shift adds 4 and Ctrl 16 to a code, so 85 is 65 with both and 68 is 64 with Shift: 1 - 1 = 0.
  // The 'q' gives only its make, 0x10, because no expire runs here to end it.
  const Case cases[] = {
      {"Toward", "\x1b[<65;10;5M", 1, {}},
      {"Away", "\x1b[<64;10;5M", -1, {}},
      {"SeveralAndAKey", "\x1b[<65;1;1M\x1b[<65;1;1Mq\x1b[<64;1;1M", 1, {0x10}},
      {"WithCtrlAndShift", "\x1b[<85;3;3M\x1b[<68;3;3M", 0, {}},
      {"ClickAndRelease", "\x1b[<0;3;3M\x1b[<0;3;3m", 0, {}},
      {"WheelRelease", "\x1b[<65;3;3m", 0, {}},
      {"Motion", "\x1b[<35;3;3M", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeySequenceParser parser;
    KeyTranslator translator;
    std::vector<KeyEvent> events;
    parser.feed(reinterpret_cast<const uint8_t*>(c.input.data()),
                c.input.size(), 0, events);
    Bytes bytes;
    for (const KeyEvent& e : events) translator.take(e, 0, bytes);
    EXPECT_EQ(bytes, c.keys);
    EXPECT_EQ(parser.take_wheel(), c.wheel);
    // Taking the count resets it, so no notch is counted twice.
    EXPECT_EQ(parser.take_wheel(), 0);
  }
}

// ---------------------------------------------------------------------------
// Time: the lone ESC, and keys held by their repeats.

struct Step {
  int64_t at_ms;
  std::string input;  // empty: only let the time pass
  Bytes expected;     // bytes given out by then
};

// Replays steps 0 to step_to, both included, through a new parser. The translator is the caller's,
// so a test can ask it afterwards what it learned. The expected bytes are not compared here.
Bytes run_steps(const std::vector<Step>& steps, int step_to,
                KeyTranslator& translator) {
  KeySequenceParser parser;
  Bytes bytes;
  for (int i = 0; i <= step_to; ++i) {
    const Step& s = steps[i];
    const int64_t now = s.at_ms * 1000;
    std::vector<KeyEvent> events;
    parser.feed(reinterpret_cast<const uint8_t*>(s.input.data()),
                s.input.size(), now, events);
    // Comes after the feed, so that a byte read in time joins the pending ESC before the ESC can
    // be settled as a key.
    parser.expire(now, events);
    for (const KeyEvent& e : events) translator.take(e, now, bytes);
    translator.expire(now, bytes);
  }
  return bytes;
}

// Replays each prefix of the steps from the start with a new translator. The expected bytes are
// added up in so_far, so a step lists only what is new at its time, and a byte given out too early
// fails at the earlier step.
void check_steps(const std::vector<Step>& steps) {
  Bytes so_far;
  for (size_t i = 0; i < steps.size(); ++i) {
    KeyTranslator translator;
    so_far.insert(so_far.end(), steps[i].expected.begin(),
                  steps[i].expected.end());
    EXPECT_EQ(run_steps(steps, static_cast<int>(i), translator), so_far)
        << "at " << steps[i].at_ms << " ms";
  }
}

TEST(EscapeTimeout, LoneEscIsEscOnceTheTimeoutHasPassed) {
  const int64_t t = kEscapeTimeoutUs / 1000;
  check_steps({
      {0, "\x1b", {}},
      {t - 1, "", {}},
      {t, "", {0x01}},
  });
}

TEST(EscapeTimeout, SequenceSplitAcrossReadsIsOneKey) {
  check_steps({
      {0, "\x1b", {}},
      {5, "[", {}},
      {10, "A", {0xE0, 0x48}},
  });
}

TEST(EscapeTimeout, EscLeftAtTheEndOfAReadWaitsFromThatRead) {
  const int64_t t = kEscapeTimeoutUs / 1000;
  // The second ESC is read at 20 ms, so its wait ends at t + 20 and not at t. As a new key it ends
  // the held Up, whose break 0xE0 0xC8 therefore comes before 0x01.
  check_steps({
      {0, "\x1b", {}},
      {20, "[A\x1b", {0xE0, 0x48}},
      {t + 19, "", {}},
      {t + 20, "", {0xE0, 0xC8, 0x01}},
  });
}

TEST(EscapeTimeout, LateBytesAfterEscAreKeysOfTheirOwn) {
  const int64_t t = kEscapeTimeoutUs / 1000;
  // Since run_steps feeds before it calls expire, feed itself must see from the time that the ESC
  // is overdue. The 'x' then ends Esc with 0x81 before its own make, 0x2D.
  check_steps({
      {0, "\x1b", {}},
      // The Esc is settled before the 'x' is read: no Alt-x.
      {t + 10, "x", {0x01, 0x81, 0x2D}},
  });
}

TEST(EscapeTimeout, EscAndBracketAloneIsAltBracket) {
  const int64_t t = kEscapeTimeoutUs / 1000;
  // Until the timeout this could still be the start of a cursor key. Then it is Alt's make 0x38
  // and the bracket's make 0x1A, with both breaks still to come.
  check_steps({
      {0, "\x1b[", {}},
      {t, "", {0x38, 0x1A}},
  });
}

TEST(HeldKeys, TapIsReleasedAfterTheFirstRepeatDelay) {
  // 500 ms first-repeat delay, 50 ms grace.
  check_steps({
      {0, "\x1b[B", {0xE0, 0x50}},
      {549, "", {}},
      {550, "", {0xE0, 0xD0}},
  });
}

TEST(HeldKeys, RepeatsKeepTheKeyDownAndItsBreakFollowsTheirEnd) {
  std::vector<Step> steps = {{0, "\x1b[B", {0xE0, 0x50}}};
  // The first repeat comes after 500 ms and the rest every 25 ms; each gives the make again with
  // no break between.
  for (int t = 500; t <= 1000; t += 25)
    steps.push_back({t, "\x1b[B", {0xE0, 0x50}});
  // 25 ms between repeats: released 25 * 5/4 + 25 ms after the last.
  steps.push_back({1056, "", {}});
  // The last repeat is at 1000 ms and 31.25 + 25 = 56.25, so the break is not due at 1056 but is
  // at 1057.
  steps.push_back({1057, "", {0xE0, 0xD0}});
  check_steps(steps);

  // The translators of check_steps are gone by now, so the steps run once more to show what was
  // learned.
  KeyTranslator translator;
  run_steps(steps, static_cast<int>(steps.size()) - 1, translator);
  EXPECT_EQ(translator.first_repeat_delay_us(), 500'000);
  EXPECT_EQ(translator.repeat_interval_us(), 25'000);
}

TEST(HeldKeys, LateFirstRepeatKeepsTheKeyGoingAndIsLearned) {
  // The terminal's delay is 660 ms: the key was taken as released at 550.
  std::vector<Step> steps = {
      {0, "\x1b[B", {0xE0, 0x50}},   {550, "", {0xE0, 0xD0}},
      {660, "\x1b[B", {0xE0, 0x50}}, {700, "\x1b[B", {0xE0, 0x50}},
      {740, "\x1b[B", {0xE0, 0x50}},
  };
  check_steps(steps);
  KeyTranslator translator;
  run_steps(steps, 4, translator);
  // The delay runs from the first press to the late repeat, even though a break was given between
  // them.
  EXPECT_EQ(translator.first_repeat_delay_us(), 660'000);

  // The next tap is held for the delay learned.
  Bytes bytes;
  // Down is still held from 740 ms; its break is drawn out here and dropped by the clear below.
  translator.expire(2'000'000, bytes);
  translator.take({{0x48, true}, 0, KeyAction::kTyped}, 3'000'000, bytes);
  bytes.clear();
  // The release is due at the 660 ms learned plus 50 ms grace: still down at 709, up at 710.
  translator.expire(3'000'000 + 709'000, bytes);
  EXPECT_TRUE(bytes.empty());
  translator.expire(3'000'000 + 710'000, bytes);
  EXPECT_EQ(bytes, (Bytes{0xE0, 0xC8}));
}

TEST(HeldKeys, TwoQuickTapsDoNotTeachTheDelay) {
  KeyTranslator translator;
  // The expected bytes stay empty because run_steps ignores them. The second press comes after 200
  // ms with no more behind it, and the delay keeps its starting value.
  run_steps({{0, "\x1b[B", {}}, {200, "\x1b[B", {}}, {900, "", {}}}, 2,
            translator);
  EXPECT_EQ(translator.first_repeat_delay_us(), 500'000);
}

TEST(HeldKeys, ReleaseAllBreaksKeysAndModifiers) {
  KeyTranslator translator;
  Bytes bytes;
  translator.take({{0x50, true}, kShift, KeyAction::kTyped}, 0, bytes);
  translator.take({{0x1D}, 0, KeyAction::kPress}, 0, bytes);
  bytes.clear();
  translator.release_all(bytes);
  // The Shift made for the typed Down goes up right after it, 0xE0 0xD0 then 0xAA; Ctrl, pressed
  // as a key of its own, follows with 0x9D.
  EXPECT_EQ(bytes, (Bytes{0xE0, 0xD0, 0xAA, 0x9D}));
  bytes.clear();
  translator.expire(10'000'000, bytes);
  EXPECT_TRUE(bytes.empty());
}

// ---------------------------------------------------------------------------

TEST(Replies, StartUpAnswersArePickedOutOfTheInput) {
  const TerminalReplies kitty =
      scan_replies("x\x1b[12;40R\x1b[A\x1b[?0u\x1b[?62;22c");
  ASSERT_TRUE(kitty.cursor.has_value());
  EXPECT_EQ(*kitty.cursor, std::make_pair(12, 40));
  // Flags of 0 are an answer, unlike no value at all, which the plain terminal below gives by
  // sending no such reply.
  EXPECT_EQ(kitty.keyboard_flags, 0);
  EXPECT_TRUE(kitty.attributes);

  const TerminalReplies plain = scan_replies("\x1b[25;1R\x1b[?1;2c");
  EXPECT_EQ(*plain.cursor, std::make_pair(25, 1));
  EXPECT_FALSE(plain.keyboard_flags.has_value());
  EXPECT_TRUE(plain.attributes);

  // A report cut off before its final letter counts as no answer.
  const TerminalReplies none = scan_replies("\x1b[5;");
  EXPECT_FALSE(none.cursor.has_value());
  EXPECT_FALSE(none.attributes);
}

}  // namespace
}  // namespace pc::terminal
