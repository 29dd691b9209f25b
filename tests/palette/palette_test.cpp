// Palettes and colour modes, read back from the emulated DAC.
#include "palette/palette.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "platform/machine.h"

namespace {

using Rgb = std::array<uint8_t, 3>;

// DAC register of each text colour under the standard attribute table.
constexpr int kRegister[16] = {0,  1,  2,  3,  4,  5,  20, 7,
                               56, 57, 58, 59, 60, 61, 62, 63};
// A colour that no palette holds, to see which registers were written.
constexpr Rgb kUntouched = {11, 22, 33};

Rgb Entry(const int8_t* pal, int k) {
  return {static_cast<uint8_t>(pal[3 * k]),
          static_cast<uint8_t>(pal[3 * k + 1]),
          static_cast<uint8_t>(pal[3 * k + 2])};
}

bool IsTextColourRegister(int reg) {
  for (int r : kRegister)
    if (r == reg) return true;
  return false;
}

class PaletteTest : public testing::Test {
 protected:
  void SetUp() override {
    pc::Machine::make_current(&machine_);
    MarkAllUntouched();
    palette::color = 0;
  }
  void MarkAllUntouched() {
    for (auto& rgb : machine_.dac.rgb) rgb = kUntouched;
  }
  void TearDown() override { palette::color = 0; }

  const Rgb& Reg(int reg) const { return machine_.dac.rgb[reg]; }

  pc::Machine machine_;
};

TEST_F(PaletteTest, SetcolorWritesIndexThenRedGreenBlue) {
  palette::_setcolor(100, 1, 2, 3);
  EXPECT_EQ(Reg(100), (Rgb{1, 2, 3}));
  EXPECT_EQ(Reg(99), kUntouched);
  EXPECT_EQ(Reg(101), kUntouched);
}

TEST_F(PaletteTest, SetpLoadsOnlyTheSixteenTextColourRegisters) {
  for (const int8_t* pal : {palette::npal, palette::dpal, palette::vpal}) {
    MarkAllUntouched();
    palette::setp(pal);
    for (int k = 0; k < 16; ++k)
      EXPECT_EQ(Reg(kRegister[k]), Entry(pal, k)) << "text colour " << k;
    for (int reg = 0; reg < 256; ++reg)
      if (!IsTextColourRegister(reg)) {
        EXPECT_EQ(Reg(reg), kUntouched) << "register " << reg;
      }
  }
}

TEST_F(PaletteTest, SetpEndsOnRegister63) {
  // The entries go out in the order 0-5, 7, 6 (register 20), 8-15: the last
  // write is register 63, after which the DAC's index has moved on to 64.
  palette::setp(palette::npal);
  EXPECT_EQ(machine_.dac.write_index, 64);
}

TEST_F(PaletteTest, StandardColoursWhateverCameBefore) {
  palette::setp(palette::dpal);
  palette::grey_fill();
  palette::setp(palette::npal);
  // clang-format off
  const Rgb standard[16] = {
      { 0,  0,  0}, { 0,  0, 42}, { 0, 42,  0}, { 0, 42, 42},
      {42,  0,  0}, {42,  0, 42}, {42, 21,  0}, {42, 42, 42},
      {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
      {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  // clang-format on
  for (int k = 0; k < 16; ++k)
    EXPECT_EQ(Reg(kRegister[k]), standard[k]) << "text colour " << k;
}

TEST_F(PaletteTest, GreyFillCoversRegisters1To47Only) {
  palette::grey_fill();
  EXPECT_EQ(Reg(0), kUntouched);
  for (int reg = 1; reg <= 47; ++reg)
    EXPECT_EQ(Reg(reg), (Rgb{42, 42, 42})) << "register " << reg;
  for (int reg = 48; reg < 256; ++reg)
    EXPECT_EQ(Reg(reg), kUntouched) << "register " << reg;
}

TEST_F(PaletteTest, ViewerCycleStepsModeAndDacTogether) {
  palette::setp(palette::npal);
  struct Step {
    int8_t mode_after;
    Rgb colours[16];
  };
  // clang-format off
  const Step steps[] = {
      // Grey scale: every colour its dpal grey (green and brown alike).
      {1, {{ 0, 0, 0}, { 4, 4, 4}, {25,25,25}, {29,29,29},
           {12,12,12}, {17,17,17}, {25,25,25}, {42,42,42},
           {21,21,21}, {26,26,26}, {46,46,46}, {51,51,51},
           {34,34,34}, {38,38,38}, {59,59,59}, {63,63,63}}},
      // Flat grey over grey scale: 1-7 become one grey, 0 and 8-15 stay.
      {2, {{ 0, 0, 0}, {42,42,42}, {42,42,42}, {42,42,42},
           {42,42,42}, {42,42,42}, {42,42,42}, {42,42,42},
           {21,21,21}, {26,26,26}, {46,46,46}, {51,51,51},
           {34,34,34}, {38,38,38}, {59,59,59}, {63,63,63}}},
      // Back to the standard colours.
      {0, {{ 0, 0, 0}, { 0, 0,42}, { 0,42, 0}, { 0,42,42},
           {42, 0, 0}, {42, 0,42}, {42,21, 0}, {42,42,42},
           {21,21,21}, {21,21,63}, {21,63,21}, {21,63,63},
           {63,21,21}, {63,21,63}, {63,63,21}, {63,63,63}}},
  };
  // clang-format on
  for (int round = 0; round < 2; ++round) {
    for (const Step& step : steps) {
      palette::cycle_in_viewer();
      EXPECT_EQ(palette::color, step.mode_after);
      for (int k = 0; k < 16; ++k)
        EXPECT_EQ(Reg(kRegister[k]), step.colours[k])
            << "mode " << int{step.mode_after} << ", text colour " << k;
    }
  }
}

TEST(Palettes, ViewerStandardCopyIsItsOwnTable) {
  EXPECT_NE(palette::vpal, palette::npal);
  EXPECT_EQ(std::memcmp(palette::vpal, palette::npal, 48), 0);
}

}  // namespace
