// The terminal's picture of the emulated screen: the 80x25 cells a frame
// shows, and the bytes that bring the terminal from what it shows to them.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace pc::terminal {

// A cell as the terminal shows it: glyph, resolved colours, blink.
struct ShownCell {
  uint8_t ch = ' ';
  uint32_t fg = 0;  // 0xRRGGBB, 8 bits a primary
  uint32_t bg = 0;
  bool blink = false;
  bool operator==(const ShownCell&) const = default;
};

struct ShownScreen {
  int columns = kScreenColumns;  // the mode's, or more of a wide logical screen
  int rows = kScreenRows;        // the mode's
  std::vector<ShownCell> cells =
      std::vector<ShownCell>(kScreenColumns * kScreenRows);  // row by row
  bool cursor_visible = false;
  int cursor_col = 0;  // from 0
  int cursor_row = 0;
};

// Terminal cells cannot move by scan lines: the frame's rows are rounded to
// the nearest whole row, so from the preset row scan 8 on the picture shows
// the page from its second row.
int first_shown_row(uint8_t preset_row_scan);

// The rows a frame shows (25, or those of a larger mode), with the colours of
// its DAC and attribute table; bit 7 of an attribute blinks or brightens the
// background as the attribute controller says. The colour plane's colours,
// where it has them, take the place of the attribute's. On a logical screen
// wider than the mode's columns, up to `most_columns` of it show: from the
// start's column on, or the last ones of the rows where those would run past
// their end.
ShownScreen compose(const Frame& frame, int most_columns = kScreenColumns);

// An 8-bit-per-primary colour of a 6-bit DAC entry.
uint32_t dac_colour(const std::array<uint8_t, 3>& rgb);
// The nearest colour of the 256-colour palette's cube and grey ramp.
int xterm256_index(uint32_t rgb);

enum class ColourDepth { kTrueColour, k256 };

// Keeps what the terminal shows and writes the difference.
class ScreenWriter {
 public:
  // `least_rows` is 25, or 24 where the 25th row may be cropped: the
  // picture then shows rows 1 to 24 of the screen on a 24-row terminal.
  explicit ScreenWriter(ColourDepth depth, int least_rows = kScreenRows)
      : depth_(depth), least_rows_(least_rows) {}

  // The terminal's size; the next update redraws everything.
  void set_size(int cols, int rows);
  // Forgets what the terminal shows (after a resume, say).
  void invalidate() { valid_ = false; }

  // The bytes that make the terminal show `screen`: only the cells that
  // changed, nothing at all when nothing did. A terminal smaller than 80
  // columns by the least rows gets a one-line request for more room
  // instead, once.
  std::string update(const ShownScreen& screen);

  bool fits() const { return cols_ >= kScreenColumns && rows_ >= least_rows_; }
  int cols() const { return cols_; }
  int rows() const { return rows_; }
  // The rows of the screen shown: the mode's (25), or 24 on a cropping
  // 24-row terminal, or as many as a terminal made smaller still has.
  int shown_rows() const { return std::min(rows_, shown_.rows); }
  // The columns shown: the screen's, or the terminal's where it has fewer.
  int shown_columns() const { return std::min(cols_, shown_.columns); }
  // Where the picture starts on the terminal, from 0.
  int origin_col() const {
    return fits() ? std::max(0, cols_ - shown_.columns) / 2 : 0;
  }
  int origin_row() const {
    return fits() ? std::max(0, rows_ - shown_rows()) / 2 : 0;
  }

 private:
  struct Pen {
    uint32_t fg = 0, bg = 0;
    bool blink = false;
  };
  void move_to(std::string& out, int col, int row) const;
  void set_pen(std::string& out, const ShownCell& cell);
  void colour(std::string& out, bool foreground, uint32_t rgb) const;

  ColourDepth depth_;
  int least_rows_;
  int cols_ = kScreenColumns, rows_ = kScreenRows;
  bool valid_ = false;  // `shown_` is what the terminal shows
  bool message_shown_ = false;
  ShownScreen shown_;
  bool pen_known_ = false;
  Pen pen_;
};

}  // namespace pc::terminal
