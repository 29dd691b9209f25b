// The character generator and the colour plane as the program loads them
// through platform/pc.h, and what a retrace latches of them.
#include <gtest/gtest.h>

#include <vector>

#include "platform/machine.h"
#include "platform/pc.h"

namespace {

// Makes a fresh machine the current one, so that the pc:: calls act on it and the tests can look
// at its registers directly. It is detached before the member is destroyed, which would otherwise
// leave a dangling pointer behind.
class CharacterGenerator : public testing::Test {
 protected:
  void SetUp() override { pc::Machine::make_current(&machine_); }
  void TearDown() override { pc::Machine::make_current(nullptr); }
  pc::Machine machine_;
};

// Glyph g, line l holds g + l, so a misplaced byte shows where it came from.
std::vector<uint8_t> numbered_font(int count, int height) {
  std::vector<uint8_t> bits(static_cast<size_t>(count) * height);
  for (int g = 0; g < count; ++g)
    for (int l = 0; l < height; ++l)
      bits[static_cast<size_t>(g) * height + l] = static_cast<uint8_t>(g + l);
  return bits;
}

TEST_F(CharacterGenerator, UserFontFillsItsBlockAndSetsTheCellHeight) {
  const std::vector<uint8_t> bits = numbered_font(3, 8);
  // Three glyphs of eight lines go to codes 41h to 43h of block 2. The register keeps the height
  // less one in its low bits, so 7 joins the 40h already there.
  pc::load_user_font(bits.data(), 3, 8, 0x41, 2);
  const pc::Frame f = machine_.latch_frame();
  EXPECT_EQ(f.cell_height, 8);
  // Bit 6 of the maximum scan line (line compare bit 9) stays as it was.
  EXPECT_EQ(machine_.crtc.regs[pc::crtc::kMaxScanLine], 0x47);
  ASSERT_EQ(f.source_of(2), pc::FontSource::kLoaded);
  // Loading block 2 leaves block 0 on the ROM font.
  EXPECT_EQ(f.source_of(0), pc::FontSource::kRom16);
  const auto& block = f.fonts->blocks[2];
  EXPECT_EQ(block[0x41 * 32 + 0], 0);
  EXPECT_EQ(block[0x42 * 32 + 7], 1 + 7);
  EXPECT_EQ(block[0x42 * 32 + 8], 0);  // lines past the height are blank
  EXPECT_EQ(block[0x44 * 32], 0);      // glyphs past the count untouched
  // The block is not displayed until a map selects it.
  EXPECT_FALSE(f.standard_display());  // the height differs
}

TEST_F(CharacterGenerator, AFrameKeepsTheGlyphsItLatched) {
  const std::vector<uint8_t> first = numbered_font(256, 16);
  pc::load_user_font(first.data(), 256, 16, 0, 0);
  const pc::Frame before = machine_.latch_frame();
  const std::vector<uint8_t> second(16, 0xFF);
  pc::load_user_font(second.data(), 1, 16, 'A', 0);
  const pc::Frame after = machine_.latch_frame();
  EXPECT_EQ(before.fonts->blocks[0]['A' * 32], 'A');
  EXPECT_EQ(after.fonts->blocks[0]['A' * 32], 0xFF);
  EXPECT_EQ(after.fonts->blocks[0]['B' * 32], 'B');
}

TEST_F(CharacterGenerator, OutOfRangeLoadsChangeNothing) {
  // Holds 33 lines, so the case with the excessive height still has a full glyph behind its
  // pointer.
  const std::vector<uint8_t> bits = numbered_font(1, 33);
  struct Case {
    int count, height, first, block;
  };
  // Height runs from 1 to 32, the first glyph from 0 to 255 and the block from 0 to 7; each case
  // breaks one limit. The font storage staying null shows that a refused load does not even
  // allocate it.
  const Case cases[] = {
      {1, 0, 0, 0},    {1, 33, 0, 0},  {0, 16, 0, 0},
      {1, 16, 256, 0}, {1, 16, -1, 0}, {1, 16, 0, 8},
  };
  for (const Case& c : cases) {
    pc::load_user_font(bits.data(), c.count, c.height, c.first, c.block);
    EXPECT_EQ(machine_.fonts, nullptr) << c.count << ' ' << c.height;
  }
  EXPECT_FALSE(pc::load_rom_font(12, 0));
  EXPECT_FALSE(pc::load_rom_font(8, 9));
  EXPECT_FALSE(pc::load_rom_font(16, 0, 864));  // Arabic: no glyphs
  EXPECT_FALSE(pc::load_rom_font(16, 0, 0));
  EXPECT_EQ(machine_.fonts, nullptr);
  EXPECT_TRUE(machine_.latch_frame().standard_display());
}

TEST_F(CharacterGenerator, CharacterMapsThroughTheCallAndTheSequencer) {
  struct Case {
    int a, b;
    uint8_t select;  // sequencer register 03h
  };
  // Map A has its low two bits in bits 2 and 3 and its high bit in bit 5; map B uses bits 0, 1 and
  // 4. For 7 and 5 that is 2Ch plus 11h, giving 3Dh.
  const Case cases[] = {{0, 0, 0x00}, {1, 0, 0x04}, {0, 1, 0x01},
                        {4, 0, 0x20}, {0, 4, 0x10}, {7, 5, 0x3D}};
  for (const Case& c : cases) {
    pc::select_character_maps(c.a, c.b);
    EXPECT_EQ(machine_.seq.character_map_select, c.select) << c.a << c.b;
    // Cleared so that the value found afterwards can only come from the port write.
    machine_.seq.character_map_select = 0;
    // A word write puts the low byte in the index port and the high byte in the data port next to
    // it. The index stays selected, which is why the data port can be read back below without
    // setting it again.
    pc::outport(pc::kSequencerIndex,
                static_cast<uint16_t>(c.select << 8 |
                                      pc::sequencer::kCharacterMapSelect));
    const pc::Frame f = machine_.latch_frame();
    EXPECT_EQ(f.map_a, c.a);
    EXPECT_EQ(f.map_b, c.b);
    EXPECT_EQ(pc::inportb(pc::kSequencerData), c.select);
  }
}

TEST_F(CharacterGenerator, RomFontsAndTheModeSetPutTheSystemBack) {
  EXPECT_TRUE(pc::load_rom_font(14, 0, 850));
  EXPECT_EQ(machine_.latch_frame().source_of(0), pc::FontSource::kRom14);
  EXPECT_EQ(machine_.latch_frame().code_page_of(0), 850);
  EXPECT_EQ(machine_.latch_frame().cell_height, 14);
  // Font, map and colour plane are all moved away from the defaults, so the mode set has each of
  // them to undo.
  const std::vector<uint8_t> bits = numbered_font(256, 16);
  pc::load_user_font(bits.data(), 256, 16, 0, 1);
  pc::select_character_maps(1, 0);
  pc::set_colour_plane(true);
  pc::textmode(pc::C80);
  const pc::Frame f = machine_.latch_frame();
  EXPECT_TRUE(f.standard_display());
  EXPECT_EQ(f.fonts, nullptr);
  EXPECT_EQ(f.cell_height, 16);
}

TEST_F(CharacterGenerator, ColourPlaneLatchesWithTheCellsFromTheStart) {
  const std::vector<uint32_t> none(4, pc::kPlaneTextColour);
  // Writing while the plane is off must not switch it on.
  pc::write_colour_plane(0, none.data(), none.data(), 4);  // plane off
  EXPECT_FALSE(machine_.latch_frame().plane.active());

  pc::set_colour_plane(true);
  const uint32_t fore[] = {0x112233, pc::kPlaneTextColour};
  const uint32_t back[] = {0x445566, 0x778899};
  // The display will start at cell 0820h, so 81 cells further is row 1, column 1 of the frame,
  // index 81 in the latched plane.
  pc::write_colour_plane(0x0820 + 81, fore, back, 2);
  // Past the end of text memory nothing is written.
  pc::write_colour_plane(pc::kTextMemoryBytes / 2 - 1, fore, back, 2);
  // The write before this one starts on the last cell: its first colour is stored and its second
  // dropped. This one starts past the end and stores nothing.
  pc::write_colour_plane(pc::kTextMemoryBytes / 2, fore, back, 2);
  machine_.crtc.regs[pc::crtc::kStartAddressHigh] = 0x08;
  machine_.crtc.regs[pc::crtc::kStartAddressLow] = 0x20;
  const pc::Frame f = machine_.latch_frame();
  ASSERT_EQ(f.plane.fore.size(), size_t{pc::kFrameRows * pc::kScreenColumns});
  EXPECT_EQ(f.plane.fore[81], 0x112233u);
  EXPECT_EQ(f.plane.back[81], 0x445566u);
  EXPECT_EQ(f.plane.fore[82], pc::kPlaneTextColour);
  EXPECT_EQ(f.plane.back[82], 0x778899u);
  EXPECT_EQ(f.plane.fore[80], pc::kPlaneTextColour);
  EXPECT_FALSE(f.standard_display());
  EXPECT_EQ(machine_.plane.fore.back(), 0x112233u);

  // A start address near the end wraps to the start, like the cells.
  pc::write_colour_plane(0, back, fore, 1);
  // The start address 3FFFh is the last cell of text memory, so the frame's second cell is cell 0.
  // That one was just written with the two arrays swapped, hence 445566h as its foreground.
  machine_.crtc.regs[pc::crtc::kStartAddressHigh] = 0x3F;
  machine_.crtc.regs[pc::crtc::kStartAddressLow] = 0xFF;
  const pc::Frame wrapped = machine_.latch_frame();
  EXPECT_EQ(wrapped.plane.fore[0], 0x112233u);
  EXPECT_EQ(wrapped.plane.fore[1], 0x445566u);
}

}  // namespace
