// The keyboard state handler: the scan-code step fed byte by byte, and
// keyint9 on vector 9 chaining every byte to the routine it replaced.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "display/display.h"
#include "palette/palette.h"
#include "platform/machine.h"

namespace {

using Rgb = std::array<uint8_t, 3>;

// Checks how keyboard bytes change the key flags, the palette mode and the DAC. The table cases
// pass their bytes straight to scancode_step, then compare a snapshot of the globals and two DAC
// registers with the wanted values. The last test sends bytes through the emulated machine and
// vector 9 instead, so keyint9 and its chaining are covered too. The flags and the mode are
// globals shared by all these tests, so each test clears them before and after its bytes.
struct Flags {
  int16_t donekey, ukey, dkey, lkey, rkey;
  int8_t color;
  bool operator==(const Flags&) const = default;
};

// GoogleTest finds this by argument type when a comparison fails. The colour is widened to int
// because an int8_t would be streamed as a character.
void PrintTo(const Flags& f, std::ostream* os) {
  *os << "done=" << f.donekey << " up=" << f.ukey << " down=" << f.dkey
      << " left=" << f.lkey << " right=" << f.rkey << " color=" << int{f.color};
}

Flags Current() {
  return {display::donekey, display::ukey, display::dkey,
          display::lkey,    display::rkey, palette::color};
}

void ClearState() {
  display::donekey = display::ukey = display::dkey = 0;
  display::lkey = display::rkey = 0;
  palette::color = 0;
}

struct KeyCase {
  std::string name;
  std::vector<uint8_t> bytes;
  Flags want;
  Rgb blue;        // DAC register 1, text colour 1
  Rgb light_blue;  // DAC register 57, text colour 9
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

constexpr Rgb kStdBlue = {0, 0, 42}, kStdLightBlue = {21, 21, 63};
constexpr Rgb kGreyBlue = {4, 4, 4}, kGreyLightBlue = {26, 26, 26};
// The second F6 step gives register 1 the grey level 42 while register 57 keeps its value from the
// first step, so this is paired with kGreyLightBlue.
constexpr Rgb kFlat = {42, 42, 42};

class ScancodeStep : public testing::TestWithParam<KeyCase> {
 protected:
  // The machine has to be current before setp, so that the palette lands in the DAC the test
  // reads; cases that never press F6 expect those standard colours.
  void SetUp() override {
    pc::Machine::make_current(&machine_);
    ClearState();
    palette::setp(palette::npal);
  }
  void TearDown() override { ClearState(); }
  pc::Machine machine_;
};

TEST_P(ScancodeStep, FlagsModeAndDac) {
  const KeyCase& c = GetParam();
  // Each F6 make code moves the mode on by one, from 2 back to 0, and break codes leave it alone:
  // four 0x40 bytes and a 0xC0 go 1, 2, 0, 1.
  for (uint8_t b : c.bytes) display::scancode_step(b);
  EXPECT_EQ(Current(), c.want);
  EXPECT_EQ(machine_.dac.rgb[1], c.blue);
  EXPECT_EQ(machine_.dac.rgb[57], c.light_blue);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, ScancodeStep,
    testing::Values(
        KeyCase{"ArrowsPressed", {0x48, 0x50, 0x4B, 0x4D},
                {0, 1, 1, 1, 1, 0}, kStdBlue, kStdLightBlue},
        KeyCase{"ArrowsReleased", {0x48, 0x50, 0x4B, 0x4D,
                                   0xC8, 0xD0, 0xCB, 0xCD},
                {0, 0, 0, 0, 0, 0}, kStdBlue, kStdLightBlue},
        KeyCase{"TypematicRepeatKeepsFlag", {0x50, 0x50, 0x50},
                {0, 0, 1, 0, 0, 0}, kStdBlue, kStdLightBlue},
        // The cursor pad's prefix is ignored, so its arrows act like the
        // keypad's.
        KeyCase{"CursorPadUp", {0xE0, 0x48}, {0, 1, 0, 0, 0, 0},
                kStdBlue, kStdLightBlue},
        KeyCase{"CursorPadUpReleased", {0xE0, 0x48, 0xE0, 0xC8},
                {0, 0, 0, 0, 0, 0}, kStdBlue, kStdLightBlue},
        KeyCase{"EnterStaysDoneWhenReleased", {0x1C, 0x9C},
                {1, 0, 0, 0, 0, 0}, kStdBlue, kStdLightBlue},
        KeyCase{"EscStaysDoneWhenReleased", {0x01, 0x81},
                {1, 0, 0, 0, 0, 0}, kStdBlue, kStdLightBlue},
        KeyCase{"KeypadEnter", {0xE0, 0x1C, 0xE0, 0x9C},
                {1, 0, 0, 0, 0, 0}, kStdBlue, kStdLightBlue},
        KeyCase{"OtherKeysDoNothing",
                {0xE0, 0x39, 0xB9, 0x2A, 0xAA, 0x1D, 0x00, 0xFA, 0xFF, 0x41},
                {0, 0, 0, 0, 0, 0}, kStdBlue, kStdLightBlue},
        KeyCase{"F6GreyScale", {0x40, 0xC0}, {0, 0, 0, 0, 0, 1},
                kGreyBlue, kGreyLightBlue},
        KeyCase{"F6FlatGreyKeepsBrightGreys", {0x40, 0xC0, 0x40, 0xC0},
                {0, 0, 0, 0, 0, 2}, kFlat, kGreyLightBlue},
        // A held F6 repeats its make code, one mode step each.
        KeyCase{"F6HeldBackToStandard", {0x40, 0x40, 0x40},
                {0, 0, 0, 0, 0, 0}, kStdBlue, kStdLightBlue},
        KeyCase{"F6HeldAround", {0x40, 0x40, 0x40, 0x40, 0xC0},
                {0, 0, 0, 0, 0, 1}, kGreyBlue, kGreyLightBlue}),
    [](const testing::TestParamInfo<KeyCase>& info) {
      // GoogleTest makes this part of the test's name, so case names must be unique and hold no
      // spaces or punctuation.
      return info.param.name;
    });
// clang-format on

// The routine keyint9 replaced: like the system's, it reads the data port
// again and must see every byte, in order.
std::vector<uint8_t>* chained = nullptr;
void RecordingOldRoutine() {
  chained->push_back(pc::inportb(pc::kKeyboardData));
}

TEST(Keyint9, ChainsEveryByteAfterTheStep) {
  pc::Machine machine;
  pc::Machine::make_current(&machine);
  ClearState();
  std::vector<uint8_t> seen;
  chained = &seen;
  const pc::InterruptRoutine before = display::old9int;
  // The old routine goes in before the vector is set, so keyint9 has the recorder to chain to from
  // the first byte.
  display::old9int = RecordingOldRoutine;
  pc::setvect(pc::kKeyboardInterrupt, display::keyint9);

  const std::vector<uint8_t> bytes = {0xE0, 0x48, 0x50, 0x9C, 0xE0,
                                      0xC8, 0x40, 0xC0, 0x1C, 0x77};
  machine.queue_host_bytes(bytes);
  machine.deliver_host_bytes();

  EXPECT_EQ(seen, bytes);
  // Up is pressed and released, down is only pressed, 0x40 moves the mode to 1 and 0x1C sets done;
  // the earlier 0x9C, a release, sets nothing.
  EXPECT_EQ(Current(), (Flags{1, 0, 1, 0, 0, 1}));
  display::old9int = before;
  // `seen` is local to this test, so the global pointer must not outlive it.
  chained = nullptr;
  ClearState();
}

}  // namespace
