// The VGA's registers as the program reaches them through the ports, and
// the retrace clock behind input status register 1.
#include <gtest/gtest.h>

#include <vector>

#include "platform/machine.h"
#include "platform/pc.h"

namespace {

using Rgb = std::array<uint8_t, 3>;

class Ports : public testing::Test {
 protected:
  void SetUp() override { pc::Machine::make_current(&machine_); }
  void TearDown() override { pc::Machine::make_current(nullptr); }
  pc::Machine machine_;
};

TEST_F(Ports, CrtcWordWriteSetsIndexThenValue) {
  pc::setcrtc(0x0C, 0x08);
  pc::setcrtc(0x0D, 0x20);
  pc::outport(pc::kCrtcIndex, 0x0F08);  // preset row scan 15
  EXPECT_EQ(machine_.crtc.regs[0x0C], 0x08);
  EXPECT_EQ(machine_.crtc.regs[0x0D], 0x20);
  EXPECT_EQ(machine_.crtc.regs[0x08], 0x0F);
  EXPECT_EQ(machine_.crtc.index, 0x08);
  // The index stays: a byte to the data port goes to the same register,
  // and reads back.
  pc::outportb(pc::kCrtcData, 0x03);
  EXPECT_EQ(pc::inportb(pc::kCrtcData), 0x03);
  const pc::Frame f = machine_.latch_frame();
  EXPECT_EQ(f.start, 0x0820);
  EXPECT_EQ(f.scan, 3);
}

TEST_F(Ports, CrtcIndexOutOfRangeTouchesNothing) {
  const auto before = machine_.crtc.regs;
  pc::setcrtc(0x1F, 0xAB);
  EXPECT_EQ(machine_.crtc.regs, before);
  EXPECT_EQ(pc::inportb(pc::kCrtcData), 0xFF);
}

TEST_F(Ports, DacWritesMoveOnAfterThreeComponents) {
  pc::outportb(pc::kDacWriteIndex, 254);
  for (uint8_t v : {1, 2, 3, 4, 5, 6, 7, 8, 9}) pc::outportb(pc::kDacData, v);
  EXPECT_EQ(machine_.dac.rgb[254], (Rgb{1, 2, 3}));
  EXPECT_EQ(machine_.dac.rgb[255], (Rgb{4, 5, 6}));
  // The index wraps from 255 to 0; values keep their low six bits.
  EXPECT_EQ(machine_.dac.rgb[0], (Rgb{7, 8, 9}));
  pc::outportb(pc::kDacWriteIndex, 10);
  pc::outportb(pc::kDacData, 0xFF);
  EXPECT_EQ(machine_.dac.rgb[10][0], 0x3F);
  // A new index starts over at red, even in the middle of a register.
  pc::outportb(pc::kDacWriteIndex, 11);
  pc::outportb(pc::kDacData, 33);
  EXPECT_EQ(machine_.dac.rgb[11][0], 33);
}

TEST_F(Ports, DacReadBackMovesOnLikeWrites) {
  machine_.dac.rgb[20] = {42, 21, 0};
  machine_.dac.rgb[21] = {1, 2, 3};
  pc::outportb(pc::kDacReadIndex, 20);
  std::vector<uint8_t> got;
  for (int i = 0; i < 6; ++i) got.push_back(pc::inportb(pc::kDacData));
  EXPECT_EQ(got, (std::vector<uint8_t>{42, 21, 0, 1, 2, 3}));
}

TEST_F(Ports, StandardTablesGiveTheSixteenTextColours) {
  const pc::Frame f = machine_.latch_frame();
  // clang-format off
  const std::array<Rgb, 16> want = {{
      {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
      {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
      {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
      {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}}};
  // clang-format on
  EXPECT_EQ(f.colours, want);
  EXPECT_TRUE(f.blink_enabled);
}

TEST_F(Ports, AttributeControllerFlipFlopResetByStatusRead) {
  // Index 1 then a value; a stray byte leaves the flip-flop on data, and a
  // read of 3DAh brings it back to the index.
  pc::outportb(pc::kAttrIndexData, 0x01);
  pc::outportb(pc::kAttrIndexData, 0x3C);
  EXPECT_EQ(machine_.attr.palette[1], 0x3C);
  pc::outportb(pc::kAttrIndexData, 0x02);  // index 2, waiting for data
  pc::inportb(pc::kInputStatus1);
  pc::outportb(pc::kAttrIndexData, 0x10);  // index: mode control
  pc::outportb(pc::kAttrIndexData, 0x04);  // blink off
  EXPECT_EQ(machine_.attr.palette[2], 0x02);
  EXPECT_EQ(machine_.attr.mode_control, 0x04);
  EXPECT_FALSE(machine_.latch_frame().blink_enabled);
  EXPECT_EQ(machine_.latch_frame().colours[1], machine_.dac.rgb[0x3C]);
}

TEST_F(Ports, LatchWrapsAroundTextMemoryAndPlacesTheCursor) {
  machine_.text[pc::kTextMemoryBytes - 2] = 'Z';
  machine_.text[0] = 'A';
  const uint16_t start = pc::kTextMemoryBytes / 2 - 1;  // the last cell
  pc::setcrtc(0x0C, start >> 8);
  pc::setcrtc(0x0D, start & 0xFF);
  machine_.crtc.regs[0x0A] = 14;
  machine_.place_cursor(3, 0);  // cell 3 of memory: 4 cells after the start
  const pc::Frame f = machine_.latch_frame();
  EXPECT_EQ(f.cells[0], 'Z');
  EXPECT_EQ(f.cells[2], 'A');
  // The cursor sits before the start address: not on this picture.
  EXPECT_FALSE(f.cursor_visible);

  pc::setcrtc(0x0C, 0);
  pc::setcrtc(0x0D, 80);  // one row down
  machine_.place_cursor(5, 3);
  const pc::Frame g = machine_.latch_frame();
  EXPECT_TRUE(g.cursor_visible);
  EXPECT_EQ(g.cursor_col, 5);
  EXPECT_EQ(g.cursor_row, 2);
  machine_.crtc.regs[0x0A] |= 0x20;
  EXPECT_FALSE(machine_.latch_frame().cursor_visible);
}

// The cell height (CRTC 09h) decides how many rows a frame latches: those
// that 400 scan lines touch, 26 at least; the rows past 26, the colour
// plane and the cursor's reach follow, wrapping around text memory alike.
TEST_F(Ports, ShortCellsLatchTheRowsTheScreenTouches) {
  struct Case {
    int cell_height, rows;
  };
  const Case cases[] = {{16, 26}, {32, 26}, {14, 30},
                        {8, 51},  {4, 101}, {1, 400}};
  for (int i = 0; i < static_cast<int>(pc::kTextMemoryBytes / 2); ++i)
    machine_.text[2 * i] = static_cast<uint8_t>(i / 80);  // its row number
  const uint16_t start = 100 * 80;
  pc::setcrtc(0x0C, start >> 8);
  pc::setcrtc(0x0D, start & 0xFF);
  pc::set_colour_plane(true);
  for (const Case& c : cases) {
    pc::setcrtc(0x09, static_cast<uint8_t>(0x40 | (c.cell_height - 1)));
    machine_.place_cursor(0, 100 + c.rows - 1);  // on the last row latched
    const pc::Frame f = machine_.latch_frame();
    ASSERT_EQ(f.rows(), c.rows) << c.cell_height;
    EXPECT_EQ(f.more.size(), size_t(c.rows - 26) * pc::kRowBytes);
    for (int r = 0; r < c.rows; ++r) {
      const int cell = (start + 80 * r) % (pc::kTextMemoryBytes / 2);
      ASSERT_EQ(f.row_cells(r)[0], cell / 80) << c.cell_height << ' ' << r;
    }
    EXPECT_EQ(f.plane.fore.size(), size_t(c.rows) * pc::kScreenColumns);
    EXPECT_TRUE(f.cursor_visible) << c.cell_height;
    EXPECT_EQ(f.cursor_row, c.rows - 1) << c.cell_height;
  }
}

// The offset register sets the distance between text rows; a wider logical
// screen also latches its whole rows and the start's column in them. 0 (never
// set) and the standard 40 keep the 80 columns, with nothing more latched.
TEST_F(Ports, OffsetRegisterWidensTheLogicalScreen) {
  struct Case {
    uint8_t offset;
    int pitch;
    uint16_t start;
    int column;
  };
  const Case cases[] = {
      {0, 80, 80, 0},
      {40, 80, 85, 0},
      {86, 172, 172 * 26 + 50, 50},
      {128, 256, 3, 3},
  };
  for (size_t i = 0; i < pc::kTextMemoryBytes; i += 2)
    machine_.text[i] = static_cast<uint8_t>(i / 2 % 251);
  auto cell_at = [](size_t cell) { return static_cast<uint8_t>(cell % 251); };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.offset));
    pc::setcrtc(pc::crtc::kOffset, c.offset);
    pc::setcrtc(0x0C, c.start >> 8);
    pc::setcrtc(0x0D, c.start & 0xFF);
    const pc::Frame f = machine_.latch_frame();
    EXPECT_EQ(f.pitch, c.pitch);
    EXPECT_EQ(f.column, c.column);
    for (size_t r : {0u, 1u, 25u})
      for (int col : {0, 79})
        EXPECT_EQ(f.cells[r * pc::kRowBytes + 2 * col],
                  cell_at(c.start + r * c.pitch + col));
    if (c.pitch == 80) {
      EXPECT_TRUE(f.wide.empty());
      continue;
    }
    ASSERT_EQ(f.wide.size(), size_t{pc::kFrameRows} * c.pitch * 2);
    for (size_t r : {0u, 25u})
      for (int col : {0, c.pitch - 1})
        EXPECT_EQ(f.wide[(r * c.pitch + col) * 2],
                  cell_at(c.start - c.column + r * c.pitch + col));
  }
}

// Counts what the machine asks of its back-end; keys arrive with the
// retrace starts it is told about.
class CountingBackend : public pc::Backend {
 public:
  int starts = 0, ends = 0, polls = 0;
  std::vector<pc::Frame> shown;
  std::vector<std::vector<uint8_t>> bytes_at_start;  // by retrace, from 1
  std::vector<uint8_t> bytes_on_poll;

  void wait_retrace_start(std::vector<uint8_t>& bytes) override {
    ++starts;
    if (starts <= static_cast<int>(bytes_at_start.size())) {
      const auto& b = bytes_at_start[starts - 1];
      bytes.insert(bytes.end(), b.begin(), b.end());
    }
  }
  void wait_retrace_end(std::vector<uint8_t>&) override { ++ends; }
  void show(const pc::Frame& frame) override { shown.push_back(frame); }
  void poll(std::vector<uint8_t>& bytes) override {
    ++polls;
    bytes.insert(bytes.end(), bytes_on_poll.begin(), bytes_on_poll.end());
    bytes_on_poll.clear();
  }
};

TEST(Retrace, EachStatusReadIsOneEdge) {
  CountingBackend backend;
  pc::Machine machine(&backend);
  pc::Machine::make_current(&machine);
  std::vector<uint8_t> bits;
  for (int i = 0; i < 6; ++i) bits.push_back(pc::vgastatus() & pc::kRetraceBit);
  EXPECT_EQ(bits, (std::vector<uint8_t>{8, 0, 8, 0, 8, 0}));
  EXPECT_EQ(backend.starts, 3);
  EXPECT_EQ(backend.ends, 3);
  ASSERT_EQ(backend.shown.size(), 3u);
  EXPECT_EQ(backend.shown[0].number, 1u);
  EXPECT_EQ(backend.shown[2].number, 3u);
  pc::Machine::make_current(nullptr);
}

TEST(Retrace, FrameIsLatchedAtTheStartAndKeysComeAfter) {
  CountingBackend backend;
  pc::Machine machine(&backend);
  pc::Machine::make_current(&machine);
  static std::vector<std::pair<uint8_t, int>>* seen;  // byte, frames then
  std::vector<std::pair<uint8_t, int>> log;
  seen = &log;
  pc::setvect(pc::kKeyboardInterrupt, [] {
    seen->push_back({pc::inportb(pc::kKeyboardData),
                     static_cast<int>(pc::Machine::current().frames)});
    pc::txtscr[0] = 'K';  // what the routine changes shows next frame
  });
  backend.bytes_at_start = {{0x1E, 0x9E}};
  pc::vgastatus();
  pc::vgastatus();
  pc::vgastatus();
  EXPECT_EQ(log, (std::vector<std::pair<uint8_t, int>>{{0x1E, 1}, {0x9E, 1}}));
  ASSERT_EQ(backend.shown.size(), 2u);
  EXPECT_NE(backend.shown[0].cells[0], 'K');
  EXPECT_EQ(backend.shown[1].cells[0], 'K');
  pc::Machine::make_current(nullptr);
}

TEST(Retrace, WithoutABackEndTheEdgesStillAlternate) {
  pc::Machine machine;
  pc::Machine::make_current(&machine);
  EXPECT_EQ(pc::vgastatus() & pc::kRetraceBit, 8);
  EXPECT_EQ(pc::vgastatus() & pc::kRetraceBit, 0);
  EXPECT_EQ(machine.frames, 1u);
  pc::Machine::make_current(nullptr);
}

TEST(Machine, CurrentMachineOwnsTxtscr) {
  pc::Machine a, b;
  pc::Machine::make_current(&a);
  EXPECT_EQ(pc::txtscr, a.text.data());
  pc::Machine::make_current(&b);
  pc::txtscr[4] = 'x';
  EXPECT_EQ(b.text[4], 'x');
  EXPECT_EQ(a.text[4], ' ');
  pc::Machine::make_current(nullptr);
  EXPECT_NE(pc::txtscr, nullptr);
  EXPECT_NE(pc::txtscr, b.text.data());
}

}  // namespace

namespace {

// The sequencer's clocking mode gives the frame its cell width, and reads
// back with the dot clock's miscellaneous output; a mode set puts back the
// 8 dots and 25 MHz it starts with, and leaves the monitor's stretch.
TEST_F(Ports, ClockingModeGivesTheCellWidthUntilAModeSet) {
  pc::outportb(pc::kSequencerIndex, pc::sequencer::kClockingMode);
  EXPECT_EQ(pc::inportb(pc::kSequencerData), 0x01);
  EXPECT_EQ(pc::inportb(pc::kMiscOutputRead), 0x63);
  EXPECT_EQ(machine_.latch_frame().dot_width, 8);

  pc::outportb(pc::kSequencerData, 0x00);
  pc::outportb(pc::kMiscOutputWrite, 0x67);
  pc::set_display_stretched(true);
  EXPECT_EQ(pc::inportb(pc::kSequencerData), 0x00);
  EXPECT_EQ(pc::inportb(pc::kMiscOutputRead), 0x67);
  // Another sequencer register leaves it as it is.
  pc::outportb(pc::kSequencerIndex, pc::sequencer::kCharacterMapSelect);
  pc::outportb(pc::kSequencerData, 0x04);
  pc::Frame f = machine_.latch_frame();
  EXPECT_EQ(f.dot_width, 9);
  EXPECT_TRUE(f.stretched);

  pc::textmode(pc::C80);
  pc::outportb(pc::kSequencerIndex, pc::sequencer::kClockingMode);
  EXPECT_EQ(pc::inportb(pc::kSequencerData), 0x01);
  EXPECT_EQ(pc::inportb(pc::kMiscOutputRead), 0x63);
  f = machine_.latch_frame();
  EXPECT_EQ(f.dot_width, 8);
  EXPECT_TRUE(f.stretched);
}

}  // namespace
