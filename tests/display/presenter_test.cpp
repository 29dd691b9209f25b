// The smooth-scroll presenter on an emulated machine with a back-end that
// records what each retrace sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "display/display.h"
#include "platform/machine.h"

namespace {

constexpr size_t kPage = 4160;

// Cell (row, col) holds character `row` and attribute `col`, so any staged
// row says where it came from.
std::vector<uint8_t> MakeImage(int h, int w) {
  std::vector<uint8_t> image(2 * static_cast<size_t>(h) * w);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      image[2 * (static_cast<size_t>(r) * w + c)] = static_cast<uint8_t>(r);
      image[2 * (static_cast<size_t>(r) * w + c) + 1] = static_cast<uint8_t>(c);
    }
  return image;
}

// The 26 rows of 80 cells that a frame at (x, y) must stage.
std::vector<uint8_t> Expected(const std::vector<uint8_t>& image, int w, int x,
                              int y) {
  std::vector<uint8_t> rows;
  for (int i = 0; i < 26; ++i) {
    const size_t at = 2 * (static_cast<size_t>(y / 16 + i) * w + x);
    rows.insert(rows.end(), image.begin() + at, image.begin() + at + 160);
  }
  return rows;
}

// Records, at each retrace edge, what the display state is then.
class RecordingBackend : public pc::Backend {
 public:
  struct AtEnd {
    std::vector<uint8_t> page0, second;
    uint8_t start_high, start_low, scan;
  };
  pc::Machine* machine = nullptr;
  int starts = 0;
  std::vector<AtEnd> ends;
  std::vector<pc::Frame> shown;

  void wait_retrace_start(std::vector<uint8_t>&) override { ++starts; }
  void wait_retrace_end(std::vector<uint8_t>&) override {
    const uint8_t* t = machine->text.data();
    ends.push_back({{t, t + kPage},
                    {t + kPage, t + 2 * kPage},
                    machine->crtc.regs[0x0C],
                    machine->crtc.regs[0x0D],
                    machine->crtc.regs[0x08]});
  }
  void show(const pc::Frame& frame) override { shown.push_back(frame); }
  void poll(std::vector<uint8_t>&) override {}
};

struct PresenterCase {
  int h, w, x, y;
  int top_row, scan;  // image row at the top of the screen, preset row scan
};

class Presenter : public testing::TestWithParam<PresenterCase> {
 protected:
  void SetUp() override {
    backend_.machine = &machine_;
    machine_.set_backend(&backend_);
    pc::Machine::make_current(&machine_);
    std::fill(machine_.text.begin(), machine_.text.end(), 0xEE);
  }
  pc::Machine machine_;
  RecordingBackend backend_;
};

TEST_P(Presenter, OneFrame) {
  const PresenterCase& c = GetParam();
  const std::vector<uint8_t> image = MakeImage(c.h, c.w);
  const std::vector<uint8_t> rows = Expected(image, c.w, c.x, c.y);
  ASSERT_EQ(rows[0], c.top_row);

  display::showtxtbmp(image.data(), static_cast<int16_t>(c.h),
                      static_cast<int16_t>(c.w), static_cast<int16_t>(c.x),
                      static_cast<int16_t>(c.y));

  // One retrace per frame; by its end the second page holds the new rows
  // while the display still shows page 0, untouched so far.
  EXPECT_EQ(backend_.starts, 1);
  ASSERT_EQ(backend_.ends.size(), 1u);
  const RecordingBackend::AtEnd& mid = backend_.ends[0];
  EXPECT_EQ(mid.second, rows);
  EXPECT_TRUE(std::all_of(mid.page0.begin(), mid.page0.end(),
                          [](uint8_t b) { return b == 0xEE; }));
  EXPECT_EQ(mid.start_high, 0);
  EXPECT_EQ(mid.start_low, 0);

  // Afterwards: both pages alike, the start address back at page 0, the
  // scan offset of this frame, and nothing written past the second page.
  const uint8_t* t = machine_.text.data();
  EXPECT_TRUE(std::equal(rows.begin(), rows.end(), t));
  EXPECT_TRUE(std::equal(rows.begin(), rows.end(), t + kPage));
  EXPECT_TRUE(std::all_of(t + 2 * kPage, t + machine_.text.size(),
                          [](uint8_t b) { return b == 0xEE; }));
  EXPECT_EQ(machine_.crtc.regs[0x0C], 0);
  EXPECT_EQ(machine_.crtc.regs[0x0D], 0);
  EXPECT_EQ(machine_.crtc.regs[0x08], c.scan);

  const pc::Frame next = machine_.latch_frame();
  EXPECT_EQ(next.start, 0);
  EXPECT_EQ(next.scan, c.scan);
  EXPECT_TRUE(std::equal(rows.begin(), rows.end(), next.cells.begin()));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Positions, Presenter,
    testing::Values(
        PresenterCase{51, 80, 0,   0,  0,  0},   // rows 0-24 shown, 25 staged
        PresenterCase{51, 80, 0,  24,  1,  8},   // half of row 1 on top
        PresenterCase{51, 80, 0, 399, 24, 15},   // last scan line of row 24
        PresenterCase{51, 80, 0, 400, 25,  0},   // row 50 staged, never seen
        PresenterCase{26, 80, 0,   0,  0,  0},   // the smallest image
        PresenterCase{40, 100, 7, 37, 2,  5},    // wider image, x into it
        PresenterCase{40, 100, 20, 224, 14, 0}),  // right edge, bottom
    [](const testing::TestParamInfo<PresenterCase>& info) {
      const PresenterCase& c = info.param;
      return "h" + std::to_string(c.h) + "w" + std::to_string(c.w) + "x" +
             std::to_string(c.x) + "y" + std::to_string(c.y);
    });
// clang-format on

TEST_F(Presenter, ConsecutiveFramesOneRetraceEach) {
  const std::vector<uint8_t> image = MakeImage(51, 80);
  for (int16_t y : {0, 1, 3, 6, 400})
    display::showtxtbmp(image.data(), 51, 80, 0, y);
  EXPECT_EQ(backend_.starts, 5);
  ASSERT_EQ(backend_.shown.size(), 5u);
  // Each retrace latches the previous frame's picture: page 0 at the old
  // scan offset.
  EXPECT_EQ(backend_.shown[1].scan, 0);
  EXPECT_EQ(backend_.shown[2].scan, 1);
  EXPECT_EQ(backend_.shown[3].scan, 3);
  EXPECT_EQ(backend_.shown[4].scan, 6);
  EXPECT_EQ(backend_.shown[4].cells[0], 0);
  EXPECT_EQ(machine_.latch_frame().cells[0], 25);
}

// The CRT controller is set with five word outputs in this order, all after
// the retrace: the second page with the new scan line, then page 0 again.
TEST_F(Presenter, RegisterWritesInTheirOrder) {
  const std::vector<uint8_t> image = MakeImage(51, 80);
  std::vector<pc::PortWrite> trace;
  machine_.port_trace = &trace;
  size_t writes_before_retrace_end = 0;
  struct Watch : RecordingBackend {
    std::vector<pc::PortWrite>* trace = nullptr;
    size_t* seen = nullptr;
    void wait_retrace_end(std::vector<uint8_t>& bytes) override {
      *seen = trace->size();
      RecordingBackend::wait_retrace_end(bytes);
    }
  } watch;
  watch.machine = &machine_;
  watch.trace = &trace;
  watch.seen = &writes_before_retrace_end;
  machine_.set_backend(&watch);

  display::showtxtbmp(image.data(), 51, 80, 0, 24);  // scan line 8
  machine_.port_trace = nullptr;

  const std::vector<pc::PortWrite> want = {{0x3D4, 0x080C, true},
                                           {0x3D4, 0x200D, true},
                                           {0x3D4, 0x0808, true},
                                           {0x3D4, 0x000C, true},
                                           {0x3D4, 0x000D, true}};
  EXPECT_EQ(trace, want);
  EXPECT_EQ(writes_before_retrace_end, 0u);
}

// The colour plane follows the cells: the same image rows reach the same
// cells of both pages, and a font of another height scrolls by the same part
// of its rows; pages of 8-line cells hold the 51 rows the screen touches.
TEST_F(Presenter, TrueColoursGoWithTheirCellsAndTheFontsHeightScales) {
  const int h = 60, w = 100;
  const std::vector<uint8_t> image = MakeImage(h, w);
  // Cell (r, c) of the image: foreground r << 16 | c, background its inverse.
  std::vector<uint32_t> fore(static_cast<size_t>(h) * w), back(fore.size());
  for (size_t i = 0; i < fore.size(); ++i) {
    fore[i] = static_cast<uint32_t>(i / w << 16 | i % w);
    back[i] = ~fore[i] & 0xFFFFFF;
  }
  struct Case {
    int lines, x, y, scan;
  };
  const Case cases[] = {{16, 7, 37, 5}, {8, 3, 24, 4}, {32, 20, 15, 30}};
  for (const Case& c : cases) {
    pc::set_colour_plane(true);
    const display::ImageLook look{fore.data(), back.data(), c.lines};
    display::showtxtbmp(image.data(), h, w, static_cast<int16_t>(c.x),
                        static_cast<int16_t>(c.y), &look);
    EXPECT_EQ(machine_.crtc.regs[0x08], c.scan) << c.lines;
    const pc::Frame f = machine_.latch_frame();
    const int rows = display::page_rows(c.lines);
    EXPECT_EQ(rows, c.lines == 8 ? 51 : 26);
    const size_t page_cells = static_cast<size_t>(rows) * 80;
    for (size_t page : {size_t{0}, page_cells}) {
      for (int row : {0, 25, rows - 1}) {
        for (int col : {0, 79}) {
          const size_t cell =
              static_cast<size_t>(c.y / 16 + row) * w + c.x + col;
          const size_t at = page + static_cast<size_t>(row) * 80 + col;
          ASSERT_EQ(machine_.plane.fore[at], fore[cell]) << page << ' ' << row;
          ASSERT_EQ(machine_.plane.back[at], back[cell]) << page << ' ' << row;
        }
      }
    }
    EXPECT_EQ(f.plane.fore[0], fore[static_cast<size_t>(c.y / 16) * w + c.x]);
    // Past the second page the plane is untouched.
    EXPECT_EQ(machine_.plane.fore[2 * page_cells], pc::kPlaneTextColour);
  }
}

// In a larger mode the plane's rows are the mode's: the image's colours on
// its cells, the attribute's past its last column and row and on the
// notice's row, which covers the last row shown whole.
TEST_F(Presenter, TrueColoursFillTheRowsOfALargerMode) {
  const int h = 120, w = 100;
  const std::vector<uint8_t> image = MakeImage(h, w);
  std::vector<uint32_t> fore(static_cast<size_t>(h) * w, 0x123456),
      back(fore.size(), 0x654321);
  const pc::ScreenSize screen{132, 50};
  ASSERT_TRUE(pc::set_text_mode(screen.columns, screen.rows));
  std::vector<uint8_t> notice(2 * screen.columns, 0xAB);
  for (int lines : {16, 8}) {
    SCOPED_TRACE(lines);
    pc::set_colour_plane(true);
    const display::ImageLook look{fore.data(), back.data(), lines};
    const int rows = display::screen_page_rows(lines, screen);
    const int notice_row = display::screen_whole_rows(lines, screen) - 1;
    // From image row 110 on: the page runs 10 rows past the image.
    display::show_screen_frame(image.data(), h, w, 0, 110 * 16, screen, &look,
                               notice.data());
    for (size_t page : {size_t{0}, static_cast<size_t>(rows) * 132}) {
      auto at = [&](int row, int col) {
        return page + static_cast<size_t>(row) * 132 + col;
      };
      EXPECT_EQ(machine_.plane.fore[at(0, 0)], 0x123456u);
      EXPECT_EQ(machine_.plane.back[at(9, 99)], 0x654321u);
      EXPECT_EQ(machine_.plane.fore[at(0, 100)], pc::kPlaneTextColour);
      EXPECT_EQ(machine_.plane.fore[at(10, 0)], pc::kPlaneTextColour);
      EXPECT_EQ(machine_.plane.back[at(notice_row, 0)], pc::kPlaneTextColour);
      EXPECT_EQ(machine_.text[2 * at(notice_row, 0)], 0xAB);
      EXPECT_EQ(machine_.text[2 * at(0, 0)], 110);  // the image's row 110
    }
  }
}

}  // namespace

// Cells of other heights: pages of the rows the screen touches, the notice
// on the last row shown whole, and the range that ends with the image's last
// row but one (the row after the art) on the bottom scan line.
TEST_F(Presenter, ShortCellsFillTheirPagesToTheBottomLine) {
  struct Case {
    int lines, rows, notice_row;
    int32_t range;  // for an image of 61 rows
  };
  const Case cases[] = {{16, 26, 24, 35 * 16},
                        {8, 51, 49, 10 * 16},
                        {14, 30, 27, 31 * 16 + 7},
                        {32, 26, 11, 35 * 16}};
  const int h = 61;
  const std::vector<uint8_t> image = MakeImage(h + 102, 80);
  std::array<uint8_t, 160> notice;
  notice.fill(0xAB);
  for (const Case& c : cases) {
    std::fill(machine_.text.begin(), machine_.text.end(), 0xEE);
    const int32_t range = display::view_range(h, c.lines);
    EXPECT_EQ(range, c.range) << c.lines;
    const display::ImageLook look{nullptr, nullptr, c.lines};
    display::show_tall_frame(image.data(), 80, 0, range, notice.data(), &look);
    const int top = range / 16;
    const int scan = range % 16 * c.lines / 16;
    EXPECT_EQ(machine_.crtc.regs[0x08], scan) << c.lines;
    if (c.lines <= 16) {
      EXPECT_EQ((400 + scan) % c.lines, 0) << c.lines;
      EXPECT_EQ(top + (400 + scan) / c.lines - 1, h - 2) << c.lines;
    }
    const size_t page = static_cast<size_t>(c.rows) * 160;
    const uint8_t* t = machine_.text.data();
    for (int row = 0; row < c.rows; ++row) {
      const uint8_t want = row == c.notice_row ? 0xAB : top + row;
      ASSERT_EQ(t[row * 160], want) << c.lines << ' ' << row;
      ASSERT_EQ(t[page + row * 160], want) << c.lines << ' ' << row;
    }
    EXPECT_EQ(t[2 * page], 0xEE) << c.lines;
  }
}

namespace {

// The sizes of a larger mode's pages and view for cells of other heights,
// and the mode that text memory holds two pages of: the last rows that fit
// beside the first that do not (240x67 of 8-line cells fit, 240x68 not).
TEST(ScreenPages, ShorterCellsTakeMoreRowsAndTallModesFewer) {
  struct Case {
    pc::ScreenSize screen;
    int lines;
    int page_rows, whole_rows;
    int32_t range;  // of an image of 300 rows
    pc::ScreenSize fits;
  };
  const Case cases[] = {
      {{132, 50}, 16, 51, 50, (300 - 51) * 16, {132, 50}},
      {{132, 50}, 8, 101, 100, (299 * 8 - 800) * 2, {132, 50}},
      {{132, 50}, 14, 59, 57, 3870, {132, 50}},
      {{240, 80}, 16, 81, 80, (300 - 81) * 16, {240, 80}},
      {{240, 80}, 8, 161, 160, (299 * 8 - 1280) * 2, {240, 67}},
      {{240, 67}, 8, 135, 134, (299 * 8 - 1072) * 2, {240, 67}},
      {{240, 68}, 8, 137, 136, (299 * 8 - 1088) * 2, {240, 67}},
      {{256, 120}, 16, 121, 120, (300 - 121) * 16, {256, 120}},
      {{256, 120}, 8, 241, 240, (299 * 8 - 1920) * 2, {256, 63}},
      // Two-line cells fill no larger mode: 80x25 is theirs.
      {{240, 80}, 2, 641, 640, 0, {80, 25}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.screen.columns) + "x" +
                 std::to_string(c.screen.rows) + " of " +
                 std::to_string(c.lines));
    EXPECT_EQ(display::screen_page_rows(c.lines, c.screen), c.page_rows);
    EXPECT_EQ(display::screen_whole_rows(c.lines, c.screen), c.whole_rows);
    EXPECT_EQ(display::screen_view_range(300, c.lines, c.screen), c.range);
    EXPECT_EQ(display::screen_for_cells(c.screen, c.lines), c.fits);
  }
  // An image no taller than the screen does not scroll.
  EXPECT_EQ(display::screen_view_range(51, 16, {132, 50}), 0);
  EXPECT_EQ(display::screen_view_range(52, 16, {132, 50}), 16);
}

}  // namespace
