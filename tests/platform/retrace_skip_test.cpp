// getch on a live back-end that sleeps through the retraces in which the
// picture stays: the program must see the same frames, keys and pictures as
// with a wait for every retrace edge, with far fewer wake-ups.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/retrace_clock.h"

namespace {

using pc::RetraceClock;
using std::chrono::microseconds;
using Clock = RetraceClock::Clock;

// What a frame shows that can change while the program waits.
struct Picture {
  uint8_t character = 0;  // of the first cell, which the program rewrites
  uint8_t seen = 0;       // of the second, which its keyboard routine does
  bool cursor_on = false;
  bool text_on = false;
  bool operator==(const Picture&) const = default;
};

// A live keyboard on a clock of its own, which moves only while the
// back-end sleeps: at each of `presses` in turn, a tap of Shift (no key for
// getch) or of Enter.
class VirtualTimeBackend : public pc::Backend {
 public:
  VirtualTimeBackend(bool skips, std::vector<microseconds> presses)
      : skips_(skips), presses_(std::move(presses)) {}

  void wait_retrace_start(std::vector<uint8_t>& bytes) override {
    sleep_to(clock_.begin_retrace(now), bytes);
  }
  void wait_retrace_end(std::vector<uint8_t>& bytes) override {
    sleep_to(clock_.retrace_end(), bytes);
  }
  void show(const pc::Frame& frame) override {
    const bool blinks = (frame.cells[1] & 0x80) != 0;
    shown.push_back(frame.number);
    pictures.push_back({frame.cells[0], frame.cells[2],
                        frame.cursor_visible && pc::cursor_shown(frame.number),
                        blinks && frame.blink_enabled &&
                            pc::blinking_text_shown(frame.number)});
  }
  void poll(std::vector<uint8_t>&) override {}
  pc::KeySource key_source() const override { return pc::KeySource::kLive; }
  bool skips_retraces() const override { return skips_; }

  uint64_t skip_retraces(uint64_t first, uint64_t last,
                         std::vector<uint8_t>& bytes) override {
    ++wakes;
    const uint64_t count = last - first + 1;
    const Clock::time_point upcoming = clock_.upcoming_start(now);
    Clock::time_point until = clock_.start_after(upcoming, count - 1);
    if (next_ < presses_.size() && at(presses_[next_]) < until) {
      // The key waits for the retrace start after it.
      const Clock::time_point pressed = std::max(now, at(presses_[next_]));
      press(bytes);
      until = clock_.start_following(pressed);
    }
    now = std::max(now, until);
    return clock_.pass_retraces(now, count);
  }

  Clock::time_point now{std::chrono::seconds(100)};
  std::vector<uint64_t> shown;
  std::vector<Picture> pictures;
  int wakes = 0;

 private:
  Clock::time_point at(microseconds t) const {
    return Clock::time_point{std::chrono::seconds(100)} + t;
  }
  void sleep_to(Clock::time_point t, std::vector<uint8_t>& bytes) {
    ++wakes;
    if (next_ < presses_.size() && at(presses_[next_]) <= t) press(bytes);
    now = std::max(now, t);
  }

  void press(std::vector<uint8_t>& bytes) {
    if (next_++ % 2 == 0) {
      bytes.insert(bytes.end(), {0x2A, 0xAA});
    } else {
      bytes.insert(bytes.end(), {0x1C, 0x9C});
    }
  }

  RetraceClock clock_;
  bool skips_;
  std::vector<microseconds> presses_;
  size_t next_ = 0;
};

struct SkipCase {
  const char* name;
  bool cursor = false;    // the cursor shows
  bool blinking = false;  // a cell blinks
  microseconds late{0};   // the program works this long before each getch
  std::vector<microseconds> presses;
};

void PrintTo(const SkipCase& c, std::ostream* os) { *os << c.name; }

class RetraceSkip : public testing::TestWithParam<SkipCase> {};

// A keyboard routine in front of the system's that shows each byte on the
// screen, as a program's own may.
pc::InterruptRoutine system_routine = nullptr;
void ShowByte() {
  pc::txtscr[2] = pc::inportb(pc::kKeyboardData);
  system_routine();
}

// Runs getch for each Enter; before each, the program works `late` and
// writes a new character to the screen.
struct WaitRun {
  std::vector<uint64_t> frames_at_key;
  std::vector<Clock::time_point> time_at_key;
  VirtualTimeBackend backend;
};

void run(const SkipCase& c, WaitRun* r) {
  pc::Machine machine(&r->backend);
  pc::Machine::make_current(&machine);
  if (!c.cursor) machine.crtc.regs[pc::crtc::kCursorStart] |= pc::kCursorHidden;
  if (c.blinking) machine.text[1] |= 0x80;
  system_routine = pc::getvect(pc::kKeyboardInterrupt);
  pc::setvect(pc::kKeyboardInterrupt, ShowByte);
  for (size_t i = 0; i < c.presses.size() / 2; ++i) {
    r->backend.now += c.late;
    machine.text[0] = static_cast<uint8_t>('A' + i);
    EXPECT_EQ(pc::getch(), 13);
    r->frames_at_key.push_back(machine.frames);
    r->time_at_key.push_back(r->backend.now);
  }
  pc::Machine::make_current(nullptr);
}

TEST_P(RetraceSkip, SameFramesKeysAndPicturesWithFewWakeUps) {
  const SkipCase& c = GetParam();
  WaitRun each{{}, {}, VirtualTimeBackend(false, c.presses)};
  WaitRun skipping{{}, {}, VirtualTimeBackend(true, c.presses)};
  run(c, &each);
  run(c, &skipping);

  EXPECT_EQ(skipping.frames_at_key, each.frames_at_key);
  EXPECT_EQ(skipping.time_at_key, each.time_at_key);
  // Every frame the waits showed one by one looks as the last frame shown
  // by the skipping back-end up to it.
  const std::vector<uint64_t>& numbers = each.backend.shown;
  ASSERT_FALSE(numbers.empty());
  ASSERT_EQ(skipping.backend.shown.front(), numbers.front());
  size_t k = 0;
  for (size_t i = 0; i < numbers.size(); ++i) {
    while (k + 1 < skipping.backend.shown.size() &&
           skipping.backend.shown[k + 1] <= numbers[i]) {
      ++k;
    }
    ASSERT_EQ(skipping.backend.pictures[k], each.backend.pictures[i])
        << "frame " << numbers[i];
  }
  EXPECT_EQ(skipping.backend.shown.back(), numbers.back());
  // A wake-up for each change of the picture and a few for each key.
  int changes = 0;
  for (size_t i = 1; i < each.backend.pictures.size(); ++i)
    changes += each.backend.pictures[i] != each.backend.pictures[i - 1];
  EXPECT_LE(skipping.backend.wakes,
            changes + 3 * static_cast<int>(c.presses.size()))
      << "waiting for each retrace woke " << each.backend.wakes << " times";
}

// Shift, Enter, Shift, Enter, off any retrace: about 230 frames.
const std::vector<microseconds> kPresses = {
    microseconds(700'100), microseconds(1'500'300), microseconds(2'400'500),
    microseconds(3'200'700)};
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, RetraceSkip,
    testing::Values(
        SkipCase{"NothingChanges", false, false, microseconds(0), kPresses},
        SkipCase{"BlinkingText", false, true, microseconds(0), kPresses},
        SkipCase{"BlinkingCursor", true, false, microseconds(0), kPresses},
        SkipCase{"BothAndAProgramThatWorksBeforeEachWait", true, true,
                 microseconds(37'000), kPresses},
        SkipCase{"KeysInTheFirstFrames", false, true, microseconds(0),
                 {microseconds(5'000), microseconds(20'000),
                  microseconds(50'000), microseconds(51'000)}}),
    [](const testing::TestParamInfo<SkipCase>& info) {
      return std::string(info.param.name);
    });
// clang-format on

}  // namespace
