// Avatar/0: text with one-byte commands. ^L clears the screen (and sets
// cyan on black), ^Y repeats a character, and ^V leads the rest: ^A sets
// the attribute, ^B turns blinking on, ^C to ^F move the cursor up, down,
// left and right, ^G clears to the end of the line, ^H moves to a row and
// column counted from 1.
#include <algorithm>
#include <array>
#include <cstddef>

#include "art/private/cell_grid.h"
#include "art/private/cell_runs.h"
#include "art/private/format_loaders.h"

namespace art {
namespace {

constexpr uint8_t kClear = 0x0C;
constexpr uint8_t kRepeat = 0x19;
constexpr uint8_t kCommand = 0x16;
constexpr uint8_t kEndOfFile = 0x1A;
constexpr uint8_t kClearedAttribute = 0x03;

// Every byte below 0x20 may be a command.
constexpr std::array<bool, 256> kCommandBytes = [] {
  std::array<bool, 256> stops{};
  for (int b = 0; b < 0x20; ++b) stops[b] = true;
  return stops;
}();
static_assert(stops_only_controls(kCommandBytes));

class AvatarScreen {
 public:
  AvatarScreen(CellGrid& grid, int width) : grid_(grid), width_(width) {}

  void draw(uint8_t ch) {
    if (col_ >= width_) {  // a line full to its end wraps at the next one
      col_ = 0;
      ++row_;
    }
    grid_.put(row_, col_, ch, attr_);
    ++col_;
  }
  // The characters from `p` on up to the first below 0x20 (where every
  // command is); returns where they end.
  const uint8_t* draw_run(const uint8_t* p, const uint8_t* end) {
    while (p < end && *p >= 0x20 && !below_grid()) {
      if (col_ >= width_) {
        col_ = 0;
        ++row_;
        if (below_grid()) break;
      }
      const uint8_t* const row_end =
          p + std::min<ptrdiff_t>(end - p, width_ - col_);
      const uint8_t* const stop =
          copy_plain_run(p, row_end, kCommandBytes,
                         grid_.span(row_, col_, width_ - col_), attr_);
      col_ += static_cast<int>(stop - p);
      p = stop;
    }
    return p;
  }
  // `count` times `ch`.
  void repeat(uint8_t ch, int count) {
    while (count > 0 && !below_grid()) {
      if (col_ >= width_) {
        col_ = 0;
        ++row_;
      }
      const int take = std::min(count, width_ - col_);
      if (uint8_t* cells = grid_.span(row_, col_, take)) {
        for (int i = 0; i < take; ++i) {
          cells[2 * i] = ch;
          cells[2 * i + 1] = attr_;
        }
      }
      col_ += take;
      count -= take;
    }
  }
  void line_feed() {
    col_ = 0;
    ++row_;
  }
  void carriage_return() { col_ = 0; }
  void clear() {
    grid_.clear();
    row_ = col_ = 0;
    attr_ = kClearedAttribute;
  }
  void move(int rows, int cols) {
    row_ = std::max(row_ + rows, 0);
    col_ = std::clamp(std::min(col_, width_ - 1) + cols, 0, width_ - 1);
  }
  void locate(int row, int col) {
    row_ = std::max(row - 1, 0);
    col_ = std::clamp(col - 1, 0, width_ - 1);
  }
  void clear_line() {
    for (int c = col_; c < width_; ++c) grid_.put(row_, c, ' ', attr_);
  }
  void set_attribute(uint8_t attr) { attr_ = attr & 0x7F; }
  void blink() { attr_ |= 0x80; }
  bool below_grid() const { return row_ >= grid_.rows(); }

 private:
  CellGrid& grid_;
  const int width_;
  int row_ = 0;
  int col_ = 0;
  uint8_t attr_ = 0x07;
};

}  // namespace

void load_avatar(const uint8_t* bytes, size_t length, ArtBuffer buffer,
                 LoadedArt& art) {
  const int width = sauce_ansi_width(art.sauce);
  CellGrid grid(buffer, width);
  AvatarScreen screen(grid, grid.width());
  const uint8_t* p = bytes;
  const uint8_t* const end = bytes + length;
  bool whole = true;
  while (p < end && *p != kEndOfFile && !screen.below_grid()) {
    if (*p >= 0x20) {
      p = screen.draw_run(p, end);
      continue;
    }
    const uint8_t ch = *p++;
    if (ch == kRepeat) {
      if (end - p < 2) {
        whole = false;
        break;
      }
      screen.repeat(p[0], p[1]);
      p += 2;
    } else if (ch == kCommand) {
      if (p == end) {
        whole = false;
        break;
      }
      const uint8_t command = *p++;
      const size_t operands = command == 1 ? 1 : command == 8 ? 2 : 0;
      if (static_cast<size_t>(end - p) < operands) {
        whole = false;
        break;
      }
      switch (command) {
        case 1:
          screen.set_attribute(p[0]);
          break;
        case 2:
          screen.blink();
          break;
        case 3:
          screen.move(-1, 0);
          break;
        case 4:
          screen.move(1, 0);
          break;
        case 5:
          screen.move(0, -1);
          break;
        case 6:
          screen.move(0, 1);
          break;
        case 7:
          screen.clear_line();
          break;
        case 8:
          screen.locate(p[0], p[1]);
          break;
        default:
          break;  // commands beyond Avatar/0: no effect
      }
      p += operands;
    } else if (ch == kClear) {
      screen.clear();
    } else if (ch == '\n') {
      screen.line_feed();
    } else if (ch == '\r') {
      screen.carriage_return();
    } else {
      screen.draw(ch);
    }
  }
  art.width = static_cast<int16_t>(grid.width());
  art.last_row = static_cast<int32_t>(grid.rows_written());
  art.ice = sauce_ice(art.sauce);
  if (!whole) art.notice = "Avatar file cut short inside a command";
}

}  // namespace art
