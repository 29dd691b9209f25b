// The system's keyboard routine: set-1 bytes in, getch codes out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/pc.h"

namespace {

// A keyboard that has sent everything it ever will.
class SilentBackend : public pc::Backend {
 public:
  // Counts the waits, so a test can show that getch gave up without waiting for a single retrace.
  void wait_retrace_start(std::vector<uint8_t>&) override { ++retraces; }
  void wait_retrace_end(std::vector<uint8_t>&) override {}
  void show(const pc::Frame&) override {}
  void poll(std::vector<uint8_t>&) override {}
  // Tells getch that an empty queue will stay empty.
  bool input_exhausted() const override { return true; }
  int retraces = 0;
};

// Everything getch gives until the queue is empty.
std::vector<int> Drain() {
  std::vector<int> codes;
  while (pc::kbhit()) codes.push_back(pc::getch());
  // getch is called only while kbhit reports something, so this never waits. An extended key adds
  // two entries, 0 and then its code, because kbhit stays true between them.
  return codes;
}

struct TranslationCase {
  const char* name;
  // Raw bytes in arrival order, with modifiers, prefixes and releases included. A case may leave
  // out releases that do not matter to it.
  std::vector<uint8_t> bytes;
  std::vector<int> codes;  // from getch, extended keys as 0 then the code
};

void PrintTo(const TranslationCase& c, std::ostream* os) { *os << c.name; }

// gtest builds a new fixture for each case, so held modifiers, Caps Lock and Num Lock never carry
// over from one row to the next.
class Translation : public testing::TestWithParam<TranslationCase> {
 protected:
  void SetUp() override { pc::Machine::make_current(&machine_); }
  void TearDown() override { pc::Machine::make_current(nullptr); }
  pc::Machine machine_;
};

TEST_P(Translation, Codes) {
  const TranslationCase& c = GetParam();
  // The machine has no back-end here, so these bytes are its only input.
  machine_.queue_host_bytes(c.bytes);
  // The table fixes how modifiers combine. Caps Lock and Shift cancel for letters but not digits,
  // so 1E 02 under both gives 'a' and '!'. Ctrl turns a letter into its place in the alphabet: 2E
  // is c and gives 3. Repeated Caps Lock makes count as one press until the break arrives, so
  // three makes and one break still give 'A'.
  EXPECT_EQ(Drain(), c.codes);
}

// Shorthands: make and break codes.
constexpr uint8_t kShiftDown = 0x2A, kShiftUp = 0xAA;
// A break code is the make code with the top bit set: 0x36 + 0x80 = 0xB6.
constexpr uint8_t kRShiftDown = 0x36, kRShiftUp = 0xB6;
constexpr uint8_t kCtrlDown = 0x1D, kCtrlUp = 0x9D;
constexpr uint8_t kAltDown = 0x38, kAltUp = 0xB8;
constexpr uint8_t kCaps = 0x3A, kCapsUp = 0xBA;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, Translation,
    testing::Values(
        TranslationCase{"Letters", {0x1E, 0x9E, 0x30, 0xB0, 0x2C, 0xAC},
                        {'a', 'b', 'z'}},
        TranslationCase{"LettersWithShift",
                        {kShiftDown, 0x1E, 0x9E, kShiftUp, 0x1E,
                         kRShiftDown, 0x10, kRShiftUp},
                        {'A', 'a', 'Q'}},
        TranslationCase{"ShiftedDigitsAndPunctuation",
                        {kShiftDown, 0x03, 0x02, 0x0C, 0x27, 0x35, 0x29,
                         kShiftUp, 0x03, 0x0C, 0x27, 0x2B},
                        {'@', '!', '_', ':', '?', '~', '2', '-', ';', '\\'}},
        TranslationCase{"CapsLockTurnsOnlyLetters",
                        {kCaps, kCapsUp, 0x1E, 0x02, kShiftDown, 0x1E, 0x02,
                         kShiftUp, kCaps, kCapsUp, 0x1E},
                        {'A', '1', 'a', '!', 'a'}},
        TranslationCase{"CapsLockRepeatDoesNotToggleAgain",
                        {kCaps, kCaps, kCaps, kCapsUp, 0x1E},
                        {'A'}},
        TranslationCase{"Control",
                        {kCtrlDown, 0x2E, 0x1E, 0x1C, 0x03, kCtrlUp, 0x2E},
                        {3, 1, 10, 0, 3, 'c'}},
        TranslationCase{"Alt", {kAltDown, 0x10, 0x02, 0x3B, kAltUp, 0x10},
                        {0, 0x10, 0, 0x78, 0, 0x68, 'q'}},
        TranslationCase{"EnterEscTabBackspaceSpace",
                        {0x1C, 0x01, 0x0F, 0x0E, 0x39, kShiftDown, 0x0F,
                         kShiftUp},
                        {13, 27, 9, 8, ' ', 0, 0x0F}},
        TranslationCase{"FunctionKeys",
                        {0x3B, 0x40, 0x44, 0x57, 0x58},
                        {0, 0x3B, 0, 0x40, 0, 0x44, 0, 0x85, 0, 0x86}},
        TranslationCase{"ShiftedAndControlFunctionKeys",
                        {kShiftDown, 0x3B, 0x40, 0x58, kShiftUp,
                         kCtrlDown, 0x40, 0x57, kCtrlUp},
                        {0, 0x54, 0, 0x59, 0, 0x88, 0, 0x63, 0, 0x89}},
        TranslationCase{"CursorPadAfterPrefix",
                        {0xE0, 0x48, 0xE0, 0xC8, 0xE0, 0x50, 0xE0, 0x49,
                         0xE0, 0x51, 0xE0, 0x47, 0xE0, 0x4F, 0xE0, 0x4B,
                         0xE0, 0x4D, 0xE0, 0x52, 0xE0, 0x53},
                        {0, 0x48, 0, 0x50, 0, 0x49, 0, 0x51, 0, 0x47,
                         0, 0x4F, 0, 0x4B, 0, 0x4D, 0, 0x52, 0, 0x53}},
        TranslationCase{"KeypadWithoutNumLockIsTheCursorPad",
                        {0x48, 0xC8, 0x50, 0x4C, 0x4A},
                        {0, 0x48, 0, 0x50, '-'}},
        TranslationCase{"KeypadDigitsWithNumLockOrShift",
                        {kShiftDown, 0x48, kShiftUp, 0x45, 0xC5, 0x48, 0x53,
                         0xE0, 0x48},
                        {'8', '8', '.', 0, 0x48}},
        // The cursor pad's own arrows do not become digits by Shift, and
        // the shifts the keyboard sends around them are not presses.
        TranslationCase{"FakeShiftsIgnored",
                        {0xE0, 0x2A, 0xE0, 0x48, 0xE0, 0xC8, 0xE0, 0xAA, 0x1E},
                        {0, 0x48, 'a'}},
        TranslationCase{"ControlAndAltCursorKeys",
                        {kCtrlDown, 0xE0, 0x4B, 0xE0, 0x47, 0x48, kCtrlUp,
                         kAltDown, 0xE0, 0x50, kAltUp},
                        {0, 0x73, 0, 0x77, 0, 0x8D, 0, 0xA0}},
        TranslationCase{"KeypadEnterAndSlash",
                        {0xE0, 0x1C, 0xE0, 0x9C, 0xE0, 0x35},
                        {13, '/'}},
        TranslationCase{"RightControlAfterPrefix",
                        {0xE0, 0x1D, 0x1E, 0xE0, 0x9D, 0x1E},
                        {1, 'a'}},
        TranslationCase{"BreakCodesQueueNothing",
                        {0x9E, 0xC8, 0xE0, 0xD0, 0x81, 0x9C, 0xC0},
                        {}},
        TranslationCase{"ControllerRepliesAreNotKeys",
                        {0xFA, 0xFE, 0xFF, 0x00, 0xEE, 0x1E},
                        {'a'}},
        // Ctrl-Break and Pause do nothing of their own; Ctrl-C is a key.
        TranslationCase{"BreakAndPause",
                        {kCtrlDown, 0xE0, 0x46, 0xE0, 0xC6, 0x2E, kCtrlUp,
                         0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5, 0x1E},
                        {3, 'a'}}),
    [](const testing::TestParamInfo<TranslationCase>& info) {
      // gtest builds the test's name from this, so it must be unique and made of letters, digits
      // or underscores.
      return std::string(info.param.name);
    });
// clang-format on

class KeyQueue : public testing::Test {
 protected:
  void SetUp() override { pc::Machine::make_current(&machine_); }
  void TearDown() override { pc::Machine::make_current(nullptr); }
  pc::Machine machine_;
};

TEST_F(KeyQueue, HoldsFifteenKeysAndDropsTheRest) {
  // Keys 1 to 9, then q to p (sixteen and seventeen are '[' and ']').
  std::vector<uint8_t> bytes;
  // Nine makes here and twelve in the next loop send 21 keys in all, without releases.
  for (uint8_t scan = 0x02; scan <= 0x0A; ++scan) bytes.push_back(scan);
  for (uint8_t scan = 0x10; scan <= 0x1B; ++scan) bytes.push_back(scan);
  machine_.queue_host_bytes(bytes);
  const std::vector<int> want = {'1', '2', '3', '4', '5', '6', '7', '8',
                                 '9', 'q', 'w', 'e', 'r', 't', 'y'};
  // All 21 keys arrive before the first getch, so the queue fills. The first fifteen stay, nine
  // digits and then q to y, and the six newest are lost.
  EXPECT_EQ(Drain(), want);
  // Room again after the queue was read.
  machine_.queue_host_bytes({0x1E});
  EXPECT_EQ(Drain(), std::vector<int>{'a'});
}

TEST_F(KeyQueue, ExtendedKeyCountsAsWaitingUntilItsSecondCode) {
  machine_.queue_host_bytes({0xE0, 0x48});
  EXPECT_TRUE(pc::kbhit());
  EXPECT_EQ(pc::getch(), 0);
  // Half a key is still waiting. If this were false, a loop on kbhit would stop here, and the 0x48
  // read later would look like the letter H.
  EXPECT_TRUE(pc::kbhit());
  EXPECT_EQ(pc::getch(), 0x48);
  EXPECT_FALSE(pc::kbhit());
}

TEST_F(KeyQueue, GetchOnAnExhaustedKeyboardEndsTheRun) {
  SilentBackend backend;
  machine_.set_backend(&backend);
  machine_.queue_host_bytes({0x1E, 0x9E});
  // The back-end already says it is exhausted, yet the queued key is still delivered. Exhaustion
  // counts only once the queue is empty.
  EXPECT_EQ(pc::getch(), 'a');
  try {
    pc::getch();
    // Reached only if getch returns, which would mean it had made up a key.
    FAIL() << "getch returned";
  } catch (const pc::ProgramExit& exit) {
    EXPECT_EQ(exit.status, 3);
    EXPECT_EQ(exit.message, "key script exhausted");
  }
  // The end is noticed before any retrace is waited for, not after one.
  EXPECT_EQ(backend.retraces, 0);
}

// Keys come only with the tenth retrace; getch sleeps through the ones
// before it, and every one of them is shown.
class LateKeyBackend : public pc::Backend {
 public:
  void wait_retrace_start(std::vector<uint8_t>& bytes) override {
    // The counter goes up first, so the tenth call hands over Enter's make and break, and no other
    // call adds anything.
    if (++retraces == 10) bytes.insert(bytes.end(), {0x1C, 0x9C});
  }
  void wait_retrace_end(std::vector<uint8_t>&) override {}
  void show(const pc::Frame&) override { ++shown; }
  void poll(std::vector<uint8_t>&) override {}
  // Becomes true in the same retrace that brings the key, so getch must look at the new bytes
  // before it gives up.
  bool input_exhausted() const override { return retraces >= 10; }
  int retraces = 0, shown = 0;
};

TEST_F(KeyQueue, GetchWaitsThroughRetracesForAKey) {
  LateKeyBackend backend;
  machine_.set_backend(&backend);
  // The break byte that came with the key queues nothing, so this 13 is the only code.
  EXPECT_EQ(pc::getch(), 13);
  EXPECT_EQ(backend.retraces, 10);
  // One frame is shown for each retrace, the tenth included.
  EXPECT_EQ(backend.shown, 10);
  // The queue is empty and the back-end exhausted, so the run ends here instead of waiting on.
  EXPECT_THROW(pc::getch(), pc::ProgramExit);
}

// A routine installed in front of the system's, the way the viewer's
// keyboard handler is: it sees each byte first, then passes it on.
std::vector<uint8_t>* first_seen = nullptr;
pc::InterruptRoutine replaced = nullptr;
// Reads the byte before chaining. The system's routine then takes the same byte from the port, so
// reading it here must not use it up. Without the call to it, no key would be queued.
void RecordAndChain() {
  first_seen->push_back(pc::inportb(pc::kKeyboardData));
  replaced();
}

TEST_F(KeyQueue, ChainedRoutineSeesEveryByteAndKeysStillQueue) {
  std::vector<uint8_t> seen;
  first_seen = &seen;
  // Must come before setvect. Fetched afterwards, it would be RecordAndChain itself, which would
  // then call itself without end.
  replaced = pc::getvect(pc::kKeyboardInterrupt);
  EXPECT_EQ(replaced, &pc::Machine::bios_keyboard_routine);
  pc::setvect(pc::kKeyboardInterrupt, RecordAndChain);

  const std::vector<uint8_t> bytes = {0xE0, 0x48, 0xE0, 0xC8, 0x1C, 0x9C};
  machine_.queue_host_bytes(bytes);
  EXPECT_EQ(Drain(), (std::vector<int>{0, 0x48, 13}));
  // The routine sees all six bytes, prefixes and releases included, while getch gives just three
  // codes.
  EXPECT_EQ(seen, bytes);

  // Put back, the system's routine alone takes the keys again.
  pc::setvect(pc::kKeyboardInterrupt, replaced);
  machine_.queue_host_bytes({0x01});
  EXPECT_EQ(Drain(), std::vector<int>{27});
  // Still six, so the removed routine did not see the new byte.
  EXPECT_EQ(seen.size(), bytes.size());
  // The list is a local of this test, so the pointer is cleared before it goes.
  first_seen = nullptr;
}

// Enter, found by every poll; the source decides when it reaches the
// program.
class PolledEnterBackend : public pc::Backend {
 public:
  explicit PolledEnterBackend(pc::KeySource source) : source_(source) {}
  void wait_retrace_start(std::vector<uint8_t>&) override {}
  void wait_retrace_end(std::vector<uint8_t>&) override {}
  void show(const pc::Frame&) override {}
  void poll(std::vector<uint8_t>& bytes) override {
    // Both bytes are handed over on the first poll only, so a later poll cannot bring a second
    // Enter and hide whether the first was held back.
    if (!given_) bytes.insert(bytes.end(), {0x1C, 0x9C});
    given_ = true;
  }
  // The one thing that differs between the two runs of the test below.
  pc::KeySource key_source() const override { return source_; }

 private:
  pc::KeySource source_;
  bool given_ = false;
};

TEST_F(KeyQueue, LiveKeysWaitForTheRetraceEdgeScriptedOnesDoNot) {
  for (const pc::KeySource source :
       {pc::KeySource::kScript, pc::KeySource::kLive}) {
    const bool live = source == pc::KeySource::kLive;
    SCOPED_TRACE(live ? "live" : "script");
    PolledEnterBackend backend(source);
    // A fresh machine and back-end for each source, so nothing queued or held in the first run
    // reaches the second.
    pc::Machine machine(&backend);
    pc::Machine::make_current(&machine);
    // A scripted key is there in the very call that polled it, while a live one is held back, so
    // the expected answer is the opposite of live.
    EXPECT_EQ(pc::kbhit() != 0, !live);
    EXPECT_EQ(pc::kbhit() != 0, !live);  // polled again: still held
    // Lets the held live bytes through. The scripted key is still waiting at this point, because
    // kbhit does not remove it.
    machine.advance_retrace_edge();
    EXPECT_TRUE(pc::kbhit());
    EXPECT_EQ(pc::getch(), 13);
    // Exactly one Enter came out, whichever way it was delivered.
    EXPECT_FALSE(pc::kbhit());
  }
  // The loop's machines are gone by now, so the current pointer goes back to the fixture's own.
  pc::Machine::make_current(&machine_);
}

// A burst of typed text from a live keyboard longer than the queue reaches
// the program whole and in order, the rest of it at the retrace edges after
// the queue was read; a key script's overflow is dropped as typing ahead.
TEST_F(KeyQueue, ALiveBurstWaitsForRoomInTheQueue) {
  // a to l, then z x c v b n m: 19 keys, each made and broken.
  const std::vector<uint8_t> scans = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,
                                      0x23, 0x17, 0x24, 0x25, 0x26, 0x2C, 0x2D,
                                      0x2E, 0x2F, 0x30, 0x31, 0x32};
  const std::vector<int> typed = {'a', 'b', 'c', 'd', 'e', 'f', 'g',
                                  'h', 'i', 'j', 'k', 'l', 'z', 'x',
                                  'c', 'v', 'b', 'n', 'm'};
  std::vector<uint8_t> bytes;
  for (const uint8_t scan : scans)
    bytes.insert(bytes.end(), {scan, uint8_t(scan | 0x80)});
  for (const pc::KeySource source :
       {pc::KeySource::kScript, pc::KeySource::kLive}) {
    const bool live = source == pc::KeySource::kLive;
    SCOPED_TRACE(live ? "live" : "script");
    PolledEnterBackend backend(source);
    pc::Machine machine(&backend);
    pc::Machine::make_current(&machine);
    Drain();  // the backend's own Enter
    machine.advance_retrace_edge();
    Drain();
    machine.queue_host_bytes(bytes);
    machine.advance_retrace_edge();
    std::vector<int> got = Drain();
    // The fifteen the queue holds; then the rest, or nothing.
    EXPECT_EQ(got, std::vector<int>(typed.begin(), typed.begin() + 15));
    machine.advance_retrace_edge();
    const std::vector<int> rest = Drain();
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_EQ(got, live ? typed
                        : std::vector<int>(typed.begin(), typed.begin() + 15));
  }
  pc::Machine::make_current(&machine_);
}

}  // namespace
