/*
 * Resolves an emulated text frame into coloured cells and writes the escape sequences that bring
 * the terminal to them. compose applies palette, attributes, colour plane and cursor to give a
 * ShownScreen; ScreenWriter::update compares that with shown_, its record of the last one, and
 * sends the differences through move_to and set_pen. valid_ says whether the record can be relied
 * on, and pen_known_ the same for the current colours. The size given to set_size decides between
 * the picture, centred if there is room, and a request for a larger terminal.
 */
#include "platform/terminal/private/screen_writer.h"

#include <algorithm>
#include <charconv>

#include "platform/cp437.h"

namespace pc::terminal {

namespace {

void append_number(std::string& out, int value) {
  char buf[12];
  const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
  out.append(buf, end);
}

// Writes `text` from the top left in lines of at most `width` characters,
// broken between words (a word wider than the terminal is cut), on at most
// `height` lines: a narrow terminal still shows the first words whole.
void append_wrapped(std::string& out, const std::string& text, int width,
                    int height) {
  const size_t room = width > 0 ? static_cast<size_t>(width) : text.size();
  const int lines = height > 0 ? height : 1;
  size_t at = 0;
  for (int row = 1; row <= lines && at < text.size(); ++row) {
    size_t take = std::min(room, text.size() - at);
    if (at + take < text.size()) {
      // Searching from one past the line keeps a word that ends right at the edge: width 5 on
      // "hello world" finds the space at 5 and takes all of "hello". Requiring space > at makes
      // sure the row takes something.
      const size_t space = text.rfind(' ', at + take);
      if (space != std::string::npos && space > at) take = space - at;
    }
    out += "\x1b[";
    append_number(out, row);
    out += ";1H";
    out.append(text, at, take);
    at += take;
    while (at < text.size() && text[at] == ' ') ++at;
  }
}

// One step of each primary on the 256-colour palette's 6x6x6 cube.
constexpr int kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

int nearest_cube_step(int v) {
  // The limits are the midpoints between levels, 48 and 115, then every 40: 154 gives 2 and 155
  // gives 3.
  if (v < 48) return 0;
  if (v < 115) return 1;
  return (v - 35) / 40;
}

int distance2(int r1, int g1, int b1, int r2, int g2, int b2) {
  return (r1 - r2) * (r1 - r2) + (g1 - g2) * (g1 - g2) + (b1 - b2) * (b1 - b2);
}

}  // namespace

int first_shown_row(uint8_t preset_row_scan) {
  return (preset_row_scan & 0x1F) >= 8 ? 1 : 0;
}

uint32_t dac_colour(const std::array<uint8_t, 3>& rgb) {
  uint32_t c = 0;
  for (uint8_t v : rgb) {
    v &= 0x3F;
    // Copying the top two bits into the bottom spreads 0-63 over 0-255: 0x3F becomes 255 and 0x20
    // becomes 130.
    c = c << 8 | static_cast<uint32_t>(v << 2 | v >> 4);
  }
  return c;
}

int xterm256_index(uint32_t rgb) {
  const int r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
  const int cr = nearest_cube_step(r), cg = nearest_cube_step(g),
            cb = nearest_cube_step(b);
  const int cube = 16 + 36 * cr + 6 * cg + cb;
  const int cube_d =
      distance2(r, g, b, kCubeLevels[cr], kCubeLevels[cg], kCubeLevels[cb]);
  // Grey ramp 232-255: 8, 18, ..., 238.
  const int average = (r + g + b) / 3;
  const int step = average < 8 ? 0 : average > 238 ? 23 : (average - 3) / 10;
  const int grey = 8 + 10 * step;
  const int grey_d = distance2(r, g, b, grey, grey, grey);
  // For 0x808080 the cube offers 135 a primary, distance 147, and the ramp 128, distance 0, so the
  // result is 244. A tie goes to the cube.
  return grey_d < cube_d ? 232 + step : cube;
}

ShownScreen compose(const Frame& frame, int most_columns) {
  ShownScreen s;
  uint32_t colours[16];
  for (int i = 0; i < 16; ++i) colours[i] = dac_colour(frame.colours[i]);
  const int first = first_shown_row(frame.scan);
  // A wide logical screen shows from `from` in its whole rows; otherwise the
  // 80 columns from the start.
  const bool wide = frame.pitch > frame.columns && !frame.wide.empty() &&
                    most_columns > frame.columns;
  int from = 0;
  s.columns = frame.columns;
  // Starting a row lower may leave fewer rows in the frame than the screen has, so the count
  // shrinks to those that exist.
  s.rows = std::min(frame.screen_rows(), frame.rows() - first);
  size_t row_bytes = frame.row_bytes();
  if (wide) {
    s.columns = std::min<int>(most_columns, frame.pitch);
    // With a pitch of 160, 100 columns shown and a start at 80, `from` is 60 and the last column
    // read is 159.
    from = std::min<int>(frame.column, frame.pitch - s.columns);
    row_bytes = size_t{frame.pitch} * 2;
  }
  if (s.columns * s.rows != kScreenColumns * kScreenRows)
    s.cells.assign(static_cast<size_t>(s.columns) * s.rows, ShownCell{});
  for (int r = 0; r < s.rows; ++r) {
    const uint8_t* row =
        wide ? frame.wide.data() + static_cast<size_t>(r + first) * row_bytes
             : frame.row_cells(r + first);
    for (int c = 0; c < s.columns; ++c) {
      const size_t at = 2 * static_cast<size_t>(from + c);
      const uint8_t attr = row[at + 1];
      ShownCell& cell = s.cells[r * s.columns + c];
      cell.ch = row[at];
      cell.fg = colours[attr & 0x0F];
      // Attribute 0x9E is colour 14 on 1, blinking; with blinking off it is 14 on 9.
      cell.bg = colours[frame.blink_enabled ? (attr >> 4 & 7) : attr >> 4];
      cell.blink = frame.blink_enabled && (attr & 0x80) != 0;
      if (frame.plane.active()) {
        const size_t i = static_cast<size_t>(r + first) * frame.columns + c;
        if (frame.plane.fore[i] != kPlaneTextColour)
          cell.fg = frame.plane.fore[i] & 0xFFFFFF;
        if (frame.plane.back[i] != kPlaneTextColour)
          cell.bg = frame.plane.back[i] & 0xFFFFFF;
      }
    }
  }
  const int row = frame.cursor_row - first;
  // cursor_col counts from the frame's start column, the picture from `from`: with a start at 80
  // and `from` at 60, column 5 lands at 25.
  const int col = frame.cursor_col + (wide ? frame.column - from : 0);
  s.cursor_visible = frame.cursor_visible && row >= 0 && row < s.rows &&
                     col >= 0 && col < s.columns;
  if (s.cursor_visible) {
    s.cursor_col = col;
    s.cursor_row = row;
  }
  return s;
}

void ScreenWriter::set_size(int cols, int rows) {
  cols_ = cols;
  rows_ = rows;
  valid_ = false;
  message_shown_ = false;
}

void ScreenWriter::move_to(std::string& out, int col, int row) const {
  out += "\x1b[";
  append_number(out, origin_row() + row + 1);
  out += ';';
  append_number(out, origin_col() + col + 1);
  out += 'H';
}

void ScreenWriter::colour(std::string& out, bool foreground,
                          uint32_t rgb) const {
  out += foreground ? "38;" : "48;";
  if (depth_ == ColourDepth::k256) {
    out += "5;";
    append_number(out, xterm256_index(rgb));
    return;
  }
  out += "2;";
  append_number(out, static_cast<int>(rgb >> 16 & 0xFF));
  out += ';';
  append_number(out, static_cast<int>(rgb >> 8 & 0xFF));
  out += ';';
  append_number(out, static_cast<int>(rgb & 0xFF));
}

void ScreenWriter::set_pen(std::string& out, const ShownCell& cell) {
  std::string sgr;
  auto part = [&sgr]() -> std::string& {
    if (!sgr.empty()) sgr += ';';
    return sgr;
  };
  // The "0" resets blink as well, so an unknown pen needs a blink part only when the cell blinks.
  // A known pen sends just what differs, and nothing when all of it matches.
  if (!pen_known_) sgr = "0";
  if (!pen_known_ || cell.fg != pen_.fg) colour(part(), true, cell.fg);
  if (!pen_known_ || cell.bg != pen_.bg) colour(part(), false, cell.bg);
  if (pen_known_ ? cell.blink != pen_.blink : cell.blink) {
    part() += cell.blink ? "5" : "25";
  }
  pen_ = Pen{cell.fg, cell.bg, cell.blink};
  pen_known_ = true;
  if (sgr.empty()) return;
  out += "\x1b[";
  out += sgr;
  out += 'm';
}

std::string ScreenWriter::update(const ShownScreen& frame_screen) {
  std::string out;
  if (!fits()) {
    if (message_shown_) return out;
    message_shown_ = true;
    // The message overwrites the picture, so neither the recorded cells nor the pen hold once the
    // terminal fits again.
    valid_ = false;
    pen_known_ = false;
    std::string line = "packview needs a terminal of at least 80x";
    append_number(line, least_rows_);
    line += " (this one is ";
    append_number(line, cols_);
    line += 'x';
    append_number(line, rows_);
    line += ')';
    out = "\x1b[0m\x1b[?25l\x1b[2J";
    append_wrapped(out, line, cols_, rows_);
    return out;
  }
  // A cursor on a cropped row or column is not shown.
  ShownScreen screen = frame_screen;
  // A change of size moves the picture: all of it is drawn again.
  if (screen.columns != shown_.columns || screen.rows != shown_.rows)
    valid_ = false;
  // Set before shown_rows and shown_columns, which read them, as do the origins that move_to uses.
  // The size check above needs the old values, so it comes first.
  shown_.columns = screen.columns;
  shown_.rows = screen.rows;
  const int rows = shown_rows();
  const int columns = shown_columns();
  if (screen.cursor_row >= rows || screen.cursor_col >= columns)
    screen.cursor_visible = false;
  const int stride = screen.columns;
  const bool full = !valid_;
  if (full) {
    // The reset precedes the clear because many terminals erase with the current background
    // colour.
    out += "\x1b[0m\x1b[2J";
    pen_known_ = false;
  }
  bool moved = false;
  for (int r = 0; r < rows; ++r) {
    int c = 0;
    while (c < columns) {
      auto changed = [&](int col) {
        const int i = r * stride + col;
        // `full` is tested first: after a change of size shown_.cells still has its old length and
        // must not be indexed.
        return full || !(screen.cells[i] == shown_.cells[i]);
      };
      if (!changed(c)) {
        ++c;
        continue;
      }
      // One move serves a run of changed cells, since each glyph advances the cursor: changes at
      // 3, 4, 5 and 9 take two moves.
      move_to(out, c, r);
      moved = true;
      for (; c < columns && changed(c); ++c) {
        const ShownCell& cell = screen.cells[r * stride + c];
        set_pen(out, cell);
        // Every byte shows as a glyph: a file or a name holding ESC, BEL or
        // 0x9B cannot change the terminal's state.
        out += cp437_utf8(cell.ch);
      }
    }
  }
  if (screen.cursor_visible) {
    const bool was_shown = valid_ && shown_.cursor_visible;
    // Drawing leaves the terminal's cursor after the last glyph, so it is put back whenever a cell
    // was written, even if its own place is unchanged.
    if (moved || !was_shown || screen.cursor_col != shown_.cursor_col ||
        screen.cursor_row != shown_.cursor_row) {
      move_to(out, screen.cursor_col, screen.cursor_row);
    }
    if (!was_shown) out += "\x1b[?25h";
  } else if (full || shown_.cursor_visible) {
    out += "\x1b[?25l";
  }
  // Recorded as already shown, so the returned bytes must reach the terminal whole and in order;
  // otherwise later differences start from a wrong base.
  shown_ = screen;
  valid_ = true;
  return out;
}

}  // namespace pc::terminal
