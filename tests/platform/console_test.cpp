// Display mode, cursor, clearing and memory, as the program sets them up.
#include <gtest/gtest.h>

#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/shell_screen.h"

namespace {

// The pc:: calls take no machine argument and act on the current one, so each test makes its own
// machine current first. TearDown clears the pointer while machine_ still exists, so it never
// dangles between tests.
class Console : public testing::Test {
 protected:
  void SetUp() override { pc::Machine::make_current(&machine_); }
  void TearDown() override { pc::Machine::make_current(nullptr); }
  pc::Machine machine_;
};

TEST_F(Console, TextModeResetsTheDisplayButKeepsTheCursorShape) {
  std::fill(machine_.text.begin(), machine_.text.end(), 0x41);
  // Registers 0x0C and 0x0D are the high and low bytes of the display start address, here 0x0820,
  // and 0x08 holds the preset row scan. Both must be non-zero here, or the zeros expected in the
  // frame would prove nothing.
  pc::setcrtc(0x0C, 0x08);
  pc::setcrtc(0x0D, 0x20);
  pc::setcrtc(0x08, 9);
  machine_.dac.rgb[1] = {9, 9, 9};
  machine_.attr.palette[6] = 6;
  pc::_setcursortype(pc::NOCURSOR);
  pc::gotoxy(10, 10);

  // The disturbed state is set up only once, so the second pass checks that a further mode change
  // leaves the same state.
  for (int mode : {0x69, pc::C80}) {
    pc::textmode(mode);
    const pc::Frame f = machine_.latch_frame();
    EXPECT_EQ(f.start, 0);
    EXPECT_EQ(f.scan, 0);
    EXPECT_EQ(machine_.dac.rgb[1], (std::array<uint8_t, 3>{0, 0, 42}));
    EXPECT_EQ(machine_.attr.palette[6], 0x14);
    // The text buffer holds pairs of character and attribute bytes, hence the step of 2. The whole
    // buffer is checked, not just the visible screen.
    for (size_t i = 0; i < machine_.text.size(); i += 2) {
      ASSERT_EQ(machine_.text[i], ' ') << i;
      ASSERT_EQ(machine_.text[i + 1], 0x07) << i;
    }
    EXPECT_EQ(pc::wherex(), 1);
    EXPECT_EQ(pc::wherey(), 1);
    EXPECT_FALSE(f.cursor_visible) << "the hidden cursor stays hidden";
  }
}

TEST_F(Console, CursorTypes) {
  pc::_setcursortype(pc::NOCURSOR);
  EXPECT_FALSE(machine_.latch_frame().cursor_visible);
  EXPECT_FALSE(machine_.final_state(0).cursor_visible);
  pc::_setcursortype(pc::SOLIDCURSOR);
  pc::Frame f = machine_.latch_frame();
  EXPECT_TRUE(f.cursor_visible);
  EXPECT_EQ(f.cursor_start, 0);
  EXPECT_EQ(f.cursor_end, 15);
  pc::_setcursortype(pc::NORMALCURSOR);
  f = machine_.latch_frame();
  EXPECT_EQ(f.cursor_start, 14);
  EXPECT_EQ(f.cursor_end, 15);
  EXPECT_TRUE(machine_.final_state(0).cursor_visible);
}

TEST_F(Console, GotoxyMovesTheHardwareCursorAndIgnoresOffScreen) {
  pc::gotoxy(80, 25);
  EXPECT_EQ(pc::wherex(), 80);
  EXPECT_EQ(pc::wherey(), 25);
  // The position counts cells from 0, while gotoxy counts from 1: (25 - 1) * 80 + (80 - 1) = 1999.
  EXPECT_EQ(machine_.crtc.regs[0x0E] << 8 | machine_.crtc.regs[0x0F], 1999);
  // Each pair has one coordinate just outside 1..80 or 1..25. The cursor must stay put rather than
  // be clamped or moved along one axis.
  for (auto [x, y] : {std::pair{0, 1}, {81, 1}, {1, 0}, {1, 26}}) {
    pc::gotoxy(x, y);
    EXPECT_EQ(pc::wherex(), 80);
    EXPECT_EQ(pc::wherey(), 25);
  }
  const pc::FinalState s = machine_.final_state(0);
  EXPECT_EQ(s.cursor_col, 80);
  EXPECT_EQ(s.cursor_row, 25);
}

TEST_F(Console, ClrscrBlanksTheScreenInTheTextAttribute) {
  std::fill(machine_.text.begin(), machine_.text.end(), 0x41);
  pc::gotoxy(5, 5);
  pc::textattr(0x1E);
  pc::clrscr();
  for (int i = 0; i < 4000; i += 2) {
    ASSERT_EQ(machine_.text[i], ' ');
    ASSERT_EQ(machine_.text[i + 1], 0x1E);
  }
  EXPECT_EQ(machine_.text[4000], 0x41) << "only the 80x25 screen";
  EXPECT_EQ(pc::wherex(), 1);
  EXPECT_EQ(pc::wherey(), 1);
}

TEST_F(Console, AllocationFailsWhenAsked) {
  // Allocations count from 1, so only b fails, and the later request for zero bytes still gives a
  // pointer. Freeing the null b must do no harm.
  machine_.fail_allocation_number(2);
  void* a = pc::malloc(64000);
  void* b = pc::malloc(4000);
  void* c = pc::malloc(0);
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(b, nullptr);
  EXPECT_NE(c, nullptr);
  pc::farfree(a);
  pc::farfree(b);
  pc::farfree(c);
}

TEST_F(Console, DefaultShellScreen) {
  pc::default_shell_screen(machine_);
  const std::string prompt = pc::kShellPrompt;
  for (size_t c = 0; c < prompt.size(); ++c) {
    EXPECT_EQ(machine_.text[2 * c], static_cast<uint8_t>(prompt[c]));
    EXPECT_EQ(machine_.text[2 * c + 1], 0x07);
  }
  // Byte 160 starts the second row, at 80 cells of 2 bytes each.
  EXPECT_EQ(machine_.text[160], ' ');
  EXPECT_EQ(pc::wherex(), 1);
  EXPECT_EQ(pc::wherey(), 2);
}

}  // namespace
