// Text modes of other sizes: the mode set, the CRTC registers that carry the
// geometry, text memory, and the frames a retrace latches of them.
#include <gtest/gtest.h>

#include <string>

#include "platform/headless/frame_log.h"
#include "platform/machine.h"
#include "platform/pc.h"

namespace {

class TextModes : public testing::Test {
 protected:
  void SetUp() override { pc::Machine::make_current(&machine_); }
  void TearDown() override { pc::Machine::make_current(nullptr); }
  pc::Machine machine_;
};

struct SizeCase {
  int columns, rows;
  bool accepted;
};

TEST_F(TextModes, SizesWithinTheRangeAreSetAndOthersRefused) {
  const SizeCase cases[] = {
      {80, 25, true},    {132, 50, true}, {240, 80, true},
      {256, 120, true},  // the largest
      {79, 25, false},   {80, 24, false}, {257, 25, false},
      {256, 121, false}, {-1, 30, false},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
    ASSERT_TRUE(pc::set_text_mode(100, 30));
    EXPECT_EQ(pc::set_text_mode(c.columns, c.rows), c.accepted);
    const pc::ScreenSize expected = c.accepted
                                        ? pc::ScreenSize{c.columns, c.rows}
                                        : pc::ScreenSize{100, 30};
    EXPECT_EQ(pc::screen_size(), expected);
    const pc::Frame f = machine_.latch_frame();
    EXPECT_EQ(f.screen(), expected);
    EXPECT_EQ(f.rows(), expected.rows + 1);  // the row a scan offset uncovers
    EXPECT_EQ(f.pitch, expected.columns);
    EXPECT_EQ(f.standard_geometry(), expected == pc::ScreenSize{});
    const size_t memory = expected == pc::ScreenSize{}
                              ? pc::kTextMemoryBytes
                              : size_t{pc::kLargeTextMemoryBytes};
    EXPECT_EQ(pc::text_memory_bytes(), memory);
    EXPECT_EQ(pc::txtscr, machine_.text.data());
  }
}

TEST_F(TextModes, TheGeometryLivesInTheCrtcRegisters) {
  ASSERT_TRUE(pc::set_text_mode(240, 80));
  // 1280 lines: 1279 = 0x4FF, bit 10 set, bits 8 and 9 clear.
  EXPECT_EQ(machine_.crtc.regs[pc::crtc::kHorizontalDisplayEnd], 239);
  EXPECT_EQ(machine_.crtc.regs[pc::crtc::kVerticalDisplayEnd], 0xFF);
  EXPECT_EQ(machine_.crtc.regs[pc::crtc::kOverflow] & 0x42, 0);
  EXPECT_EQ(machine_.crtc.regs[pc::crtc::kExtendedOverflow], 1);
  EXPECT_EQ(machine_.crtc.regs[pc::crtc::kOffset], 120);
  // A program that programs the CRTC itself gets the mode it asks for:
  // 132 columns of 43 rows, 688 lines (0x2AF: bit 9 set, bit 8 clear).
  pc::setcrtc(pc::crtc::kHorizontalDisplayEnd, 131);
  pc::setcrtc(pc::crtc::kVerticalDisplayEnd, 0xAF);
  pc::setcrtc(pc::crtc::kOverflow, 0x40 | 0x1D);
  pc::setcrtc(pc::crtc::kExtendedOverflow, 0);
  pc::setcrtc(pc::crtc::kOffset, 66);
  EXPECT_EQ(pc::screen_size(), (pc::ScreenSize{132, 43}));
  // The mode set of 80x25 puts everything back.
  pc::textmode(pc::C80);
  EXPECT_EQ(pc::screen_size(), pc::ScreenSize{});
  EXPECT_TRUE(machine_.latch_frame().standard_geometry());
  EXPECT_EQ(pc::text_memory_bytes(), pc::kTextMemoryBytes);
}

TEST_F(TextModes, AFrameLatchesEveryRowAndColumnFromTheStart) {
  ASSERT_TRUE(pc::set_text_mode(132, 50));
  // Each cell names its row and column; the start address is at row 2.
  for (int r = 0; r < 60; ++r) {
    for (int c = 0; c < 132; ++c) {
      pc::txtscr[(r * 132 + c) * 2] = static_cast<uint8_t>(r);
      pc::txtscr[(r * 132 + c) * 2 + 1] = static_cast<uint8_t>(c);
    }
  }
  const int start = 2 * 132;
  pc::setcrtc(pc::crtc::kStartAddressHigh, static_cast<uint8_t>(start >> 8));
  pc::setcrtc(pc::crtc::kStartAddressLow, static_cast<uint8_t>(start));
  pc::gotoxy(132, 50);  // the last cell of the mode
  const pc::Frame f = machine_.latch_frame();
  ASSERT_EQ(f.rows(), 51);
  for (int r : {0, 25, 26, 50}) {
    EXPECT_EQ(f.row_cells(r)[0], r + 2) << r;
    EXPECT_EQ(f.row_cells(r)[2 * 131], r + 2) << r;
    EXPECT_EQ(f.row_cells(r)[2 * 131 + 1], 131) << r;
  }
  EXPECT_EQ(pc::wherex(), 132);
  EXPECT_EQ(pc::wherey(), 50);
  ASSERT_TRUE(f.cursor_visible);
  EXPECT_EQ(f.cursor_col, 131);
  EXPECT_EQ(f.cursor_row, 47);  // relative to the start, two rows down
  // A position past the mode is ignored.
  pc::gotoxy(133, 1);
  EXPECT_EQ(pc::wherex(), 132);
}

TEST_F(TextModes, TheFrameLogGivesTheGeometryOnlyOutside80x25) {
  const std::string standard =
      pc::headless::frame_log_line(machine_.latch_frame());
  EXPECT_EQ(standard.find("\"screen\""), std::string::npos);
  ASSERT_TRUE(pc::set_text_mode(132, 50));
  const std::string line = pc::headless::frame_log_line(machine_.latch_frame());
  EXPECT_NE(line.find("\"scan\":0,\"screen\":[132,50],\"cursor\""),
            std::string::npos);
  // 26 rows of 132 blanks in "text", 25 more in "more_text".
  const std::string blanks(132, ' ');
  const std::string row = "\"" + blanks + "\"";
  size_t rows = 0;
  for (size_t at = line.find(row); at != std::string::npos;
       at = line.find(row, at + 1))
    ++rows;
  EXPECT_EQ(rows, 51u);
  EXPECT_NE(line.find("\"more_text\":[" + row), std::string::npos);
}

TEST_F(TextModes, TheFitComesFromTheBackEndWithinTheModes) {
  struct Fit : pc::Backend {
    pc::ScreenSize size;
    void wait_retrace_start(std::vector<uint8_t>&) override {}
    void wait_retrace_end(std::vector<uint8_t>&) override {}
    void show(const pc::Frame&) override {}
    void poll(std::vector<uint8_t>&) override {}
    pc::ScreenSize fitting_screen() const override { return size; }
  } backend;
  machine_.set_backend(&backend);
  const std::pair<pc::ScreenSize, pc::ScreenSize> cases[] = {
      {{200, 60}, {200, 60}},
      {{80, 24}, {80, 25}},
      {{40, 10}, {80, 25}},
      {{256, 120}, {256, 120}},
      {{300, 200}, {256, 120}},
      // The edges: the last size kept beside the first cut back.
      {{257, 120}, {256, 120}},
      {{256, 121}, {256, 120}},
      {{80, 25}, {80, 25}},
      {{79, 25}, {80, 25}},
  };
  for (const auto& [reported, fit] : cases) {
    backend.size = reported;
    EXPECT_EQ(pc::fitting_screen(), fit) << reported.columns;
  }
  machine_.set_backend(nullptr);
  EXPECT_EQ(pc::fitting_screen(), pc::ScreenSize{});
}

}  // namespace
