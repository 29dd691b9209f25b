#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "display/display.h"
#include "platform/pc.h"

namespace display {

namespace {

constexpr int kPageRows = 26;  // 25 shown, plus the row a scan offset uncovers
constexpr size_t kPageRowBytes = pc::kRowBytes;
// Two pages of 80 columns fit text memory up to this many rows each.
static_assert(kMostPageRows == pc::kTextMemoryBytes / (2 * kPageRowBytes));

// The second page is written while the display shows page 0, and page 0
// while it shows the second page, so no retrace ever latches a half-written
// page. The scan offset changes while the second page, which already holds
// the new rows, is showing; page 0 then gets the same rows and the start
// address goes back to it with the picture unchanged. `copy_plane(cell)`
// follows each page's cells with what else goes to the page at `cell`.
template <typename CopyPlane>
void show_pages(const uint8_t* staging, size_t page_bytes, uint16_t second_page,
                int scan, const CopyPlane& copy_plane) {
  std::memcpy(pc::txtscr + page_bytes, staging, page_bytes);
  copy_plane(size_t{second_page});
  waitretrace();
  pc::setcrtc(pc::crtc::kStartAddressHigh,
              static_cast<uint8_t>(second_page >> 8));
  pc::setcrtc(pc::crtc::kStartAddressLow,
              static_cast<uint8_t>(second_page & 0xFF));
  pc::setcrtc(pc::crtc::kPresetRowScan, static_cast<uint8_t>(scan));
  std::memcpy(pc::txtscr, staging, page_bytes);
  copy_plane(size_t{0});
  pc::setcrtc(pc::crtc::kStartAddressHigh, 0x00);
  pc::setcrtc(pc::crtc::kStartAddressLow, 0x00);
}

}  // namespace

int page_rows(int cell_lines) {
  const int rows =
      std::max(kPageRows, pc::rows_touched(std::max(cell_lines, 1)));
  return std::min(rows, kMostPageRows);
}

int32_t view_range(int32_t h, int cell_lines) {
  if (cell_lines >= pc::kCellLines) return (h - kPageRows) * pc::kCellLines;
  // The scan lines of the rows before the last that the screen leaves out,
  // as y counts them: 16 a row, the part of a row rounded up.
  const int32_t past =
      std::max<int32_t>(0, (h - 1) * std::max(cell_lines, 1) - pc::kScanLines);
  const int lines = std::max(cell_lines, 1);
  return past / lines * pc::kCellLines +
         (past % lines * pc::kCellLines + lines - 1) / lines;
}

void waitretrace() {
  // Each read of the status register sleeps until the next edge of the
  // retrace, so neither loop spins.
  while (!(pc::vgastatus() & pc::kRetraceBit)) {
  }
  while (pc::vgastatus() & pc::kRetraceBit) {
  }
}

void show_tall_frame(const uint8_t* bmp, int16_t w, int16_t x, int32_t y,
                     const uint8_t* bottom_row, const ImageLook* look) {
  const int r = y / pc::kCellLines;
  // y counts 16 steps a row whatever the font; the preset row scan takes the
  // same part of a row of the font's own height.
  const int lines = look != nullptr ? look->cell_lines : pc::kCellLines;
  const int s = y % pc::kCellLines * lines / pc::kCellLines;
  // Each page holds the rows the screen shows of cells of that height.
  const int rows = page_rows(lines);
  const size_t page_bytes = static_cast<size_t>(rows) * kPageRowBytes;
  const auto second_page = static_cast<uint16_t>(rows * pc::kScreenColumns);

  // Offsets in size_t: a tall or wide image runs past 16 bits.
  uint8_t staging[kMostPageRows * kPageRowBytes];
  for (int i = 0; i < rows; ++i) {
    const size_t cell = static_cast<size_t>(r + i) * static_cast<size_t>(w) +
                        static_cast<size_t>(x);
    std::memcpy(staging + i * kPageRowBytes, bmp + 2 * cell, kPageRowBytes);
  }
  if (bottom_row != nullptr) {
    const int last = std::min(pc::whole_rows_shown(lines), rows) - 1;
    std::memcpy(staging + static_cast<size_t>(last) * kPageRowBytes, bottom_row,
                kPageRowBytes);
  }

  // The colour plane's rows go with the cells to each page.
  auto copy_plane = [&](size_t page_cell) {
    if (look == nullptr || look->fore == nullptr) return;
    for (int i = 0; i < rows; ++i) {
      const size_t cell = static_cast<size_t>(r + i) * static_cast<size_t>(w) +
                          static_cast<size_t>(x);
      pc::write_colour_plane(page_cell + i * pc::kScreenColumns,
                             look->fore + cell, look->back + cell,
                             pc::kScreenColumns);
    }
  };
  show_pages(staging, page_bytes, second_page, s, copy_plane);
}

int screen_page_rows(int cell_lines, pc::ScreenSize screen) {
  return pc::rows_touched(std::max(cell_lines, 1),
                          screen.rows * pc::kCellLines);
}

int screen_whole_rows(int cell_lines, pc::ScreenSize screen) {
  return screen.rows * pc::kCellLines / std::max(cell_lines, 1);
}

int32_t screen_view_range(int32_t h, int cell_lines, pc::ScreenSize screen) {
  const int lines = std::max(cell_lines, 1);
  const int32_t scan_lines = screen.rows * pc::kCellLines;
  if (lines >= pc::kCellLines)
    return std::max<int32_t>(0, h - 1 - screen.rows) * pc::kCellLines;
  // The scan lines of the rows before the last that the screen leaves out,
  // as y counts them: 16 a row, the part of a row rounded up.
  const int32_t past = std::max<int32_t>(0, (h - 1) * lines - scan_lines);
  return past / lines * pc::kCellLines +
         (past % lines * pc::kCellLines + lines - 1) / lines;
}

pc::ScreenSize screen_for_cells(pc::ScreenSize screen, int cell_lines) {
  // Two pages in the cells that the 16-bit start address reaches.
  constexpr size_t kCells = pc::kLargeTextMemoryBytes / 2;
  auto fits = [&] {
    return 2 * static_cast<size_t>(screen.columns) *
               screen_page_rows(cell_lines, screen) <=
           kCells;
  };
  while (screen.rows > pc::kScreenRows && !fits()) --screen.rows;
  // Cells of a few lines fill no mode wider than 80x25: that one, whose
  // pages hold what text memory holds.
  return fits() ? screen : pc::ScreenSize{};
}

void show_screen_frame(const uint8_t* bmp, int32_t h, int16_t w, int16_t x,
                       int32_t y, pc::ScreenSize screen, const ImageLook* look,
                       const uint8_t* bottom_row) {
  const int lines = look != nullptr ? look->cell_lines : pc::kCellLines;
  const int r = y / pc::kCellLines;
  const int s = y % pc::kCellLines * lines / pc::kCellLines;
  const int rows = screen_page_rows(lines, screen);
  const size_t row_bytes = static_cast<size_t>(screen.columns) * 2;
  const size_t page_bytes = static_cast<size_t>(rows) * row_bytes;
  const auto second_page = static_cast<uint16_t>(rows * screen.columns);
  const size_t taken = static_cast<size_t>(
      std::clamp(w - x, 0, static_cast<int>(screen.columns)));
  // A page of the largest mode, on the stack: no allocation a frame.
  static_assert(2 * pc::kMostTextColumns * (pc::kMostTextRows + 1) <=
                pc::kLargeTextMemoryBytes / 2);
  uint8_t staging[pc::kLargeTextMemoryBytes / 2];
  if (page_bytes > sizeof staging) return;  // screen_for_cells keeps it in
  for (size_t i = 0; i < page_bytes; i += 2) {
    staging[i] = ' ';
    staging[i + 1] = 0x00;
  }
  for (int i = 0; i < rows && r + i < h; ++i) {
    const size_t cell = static_cast<size_t>(r + i) * static_cast<size_t>(w) +
                        static_cast<size_t>(x);
    std::memcpy(staging + i * row_bytes, bmp + 2 * cell, 2 * taken);
  }
  const int last = std::min(screen_whole_rows(lines, screen), rows) - 1;
  if (bottom_row != nullptr)
    std::memcpy(staging + static_cast<size_t>(last) * row_bytes, bottom_row,
                row_bytes);
  // The colour plane's rows go with the cells to each page; cells past the
  // image and the notice's row take their attributes' colours.
  static const std::vector<uint32_t> kTextColours(pc::kMostTextColumns,
                                                  pc::kPlaneTextColour);
  auto copy_plane = [&](size_t page_cell) {
    if (look == nullptr || look->fore == nullptr) return;
    for (int i = 0; i < rows; ++i) {
      const size_t to = page_cell + static_cast<size_t>(i) * screen.columns;
      size_t given = 0;
      if (r + i < h && !(bottom_row != nullptr && i == last)) {
        const size_t cell =
            static_cast<size_t>(r + i) * static_cast<size_t>(w) +
            static_cast<size_t>(x);
        pc::write_colour_plane(to, look->fore + cell, look->back + cell, taken);
        given = taken;
      }
      pc::write_colour_plane(to + given, kTextColours.data(),
                             kTextColours.data(), screen.columns - given);
    }
  };
  show_pages(staging, page_bytes, second_page, s, copy_plane);
}

void showtxtbmp(const uint8_t* bmp, int16_t /*h*/, int16_t w, int16_t x,
                int16_t y, const ImageLook* look) {
  show_tall_frame(bmp, w, x, y, nullptr, look);
}

int wide_page_rows(int cell_lines, int pitch) {
  return std::min(page_rows(cell_lines),
                  static_cast<int>(pc::kTextMemoryBytes / (4 * pitch)));
}

void showtxtbmp_wide(const uint8_t* bmp, int16_t w, int16_t x, int32_t y,
                     int16_t pitch, int cell_lines) {
  const int s = y % pc::kCellLines * cell_lines / pc::kCellLines;
  const int r = y / pc::kCellLines;
  const int rows = wide_page_rows(cell_lines, pitch);
  const size_t row_bytes = static_cast<size_t>(pitch) * 2;
  const size_t page_bytes = static_cast<size_t>(rows) * row_bytes;
  const auto second_page = static_cast<uint16_t>(rows * pitch);

  // Blank cells past the art's width, then each row whole.
  static_assert(kPageRows * 256 * 4 <= pc::kTextMemoryBytes);
  uint8_t staging[pc::kTextMemoryBytes / 2];
  for (size_t i = 0; i < page_bytes; i += 2) {
    staging[i] = ' ';
    staging[i + 1] = 0x00;
  }
  for (int i = 0; i < rows; ++i) {
    const size_t cell = static_cast<size_t>(r + i) * static_cast<size_t>(w);
    std::memcpy(staging + i * row_bytes, bmp + 2 * cell,
                static_cast<size_t>(w) * 2);
  }

  // The same two-page order as showtxtbmp, the start address now carrying
  // the column too.
  std::memcpy(pc::txtscr + page_bytes, staging, page_bytes);
  waitretrace();
  const auto shown = static_cast<uint16_t>(second_page + x);
  pc::setcrtc(pc::crtc::kStartAddressHigh, static_cast<uint8_t>(shown >> 8));
  pc::setcrtc(pc::crtc::kStartAddressLow, static_cast<uint8_t>(shown & 0xFF));
  pc::setcrtc(pc::crtc::kPresetRowScan, static_cast<uint8_t>(s));
  std::memcpy(pc::txtscr, staging, page_bytes);
  pc::setcrtc(pc::crtc::kStartAddressHigh, static_cast<uint8_t>(x >> 8));
  pc::setcrtc(pc::crtc::kStartAddressLow, static_cast<uint8_t>(x & 0xFF));
}

}  // namespace display
