// The standard ANSI decoding: ECMA-48 control sequences as PC ANSI art uses
// them, on a grid as wide as the art's SAUCE record says and as tall as the
// art, up to kStandardMaxRows.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "art/ansi_decoder.h"
#include "art/art.h"
#include "art/loaded_art.h"
#include "art/private/cell_runs.h"
#include "art/private/standard_screen.h"
#include "art/sauce.h"
#include "platform/pc.h"

namespace art {
namespace {

constexpr uint8_t kNul = 0x00;
constexpr uint8_t kBell = 0x07;
constexpr uint8_t kTab = 0x09;
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint8_t kShiftOut = 0x0E;  // ends the text of BBS music
constexpr uint8_t kEndOfFile = 0x1A;
constexpr uint8_t kEscape = 0x1B;
constexpr uint8_t kBlank = ' ';

constexpr int kMaxParameter = 9999;  // larger values saturate
constexpr int kTabStop = 8;
constexpr int kScreenRows = 25;
// The longest control sequence taken, ESC [ to the final byte: far more than
// any art sends, short enough that a broken one costs little text.
constexpr ptrdiff_t kMaxSequenceBytes = 256;
// The longest operating system command string skipped, the bytes between
// ESC ] and its BEL or ESC \ (a link's address, a window title): one that
// runs on further is a stray ESC, and its text is drawn.
constexpr ptrdiff_t kMaxOscBytes = 1024;
// The longest text of BBS music skipped: one that runs on further, or has
// no end in the data, is drawn as text.
constexpr ptrdiff_t kMaxMusicBytes = 1024;

// ANSI colour numbers (black, red, green, yellow, blue, magenta, cyan,
// white) as text-mode colours: bits 0 and 2 exchanged.
constexpr int kTextColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The 16 text colours as the standard palette shows them, 8 bits a primary
// (the DAC's 0, 21, 42 and 63 are 0, 85, 170 and 255).
constexpr auto kTextRgb = [] {
  std::array<std::array<int, 3>, 16> rgb{};
  for (int i = 0; i < 16; ++i) {
    for (int c = 0; c < 3; ++c)
      rgb[i][c] = pc::dac_to_8bit(pc::kStandardColours[i][c]);
  }
  return rgb;
}();

// The text colour nearest to an RGB colour (squared distance; the lower
// colour number on a tie).
constexpr uint8_t nearest_text_colour(int r, int g, int b) {
  int best = 0;
  int best_distance = 1 << 30;
  for (int i = 0; i < 16; ++i) {
    const int dr = r - kTextRgb[i][0];
    const int dg = g - kTextRgb[i][1];
    const int db = b - kTextRgb[i][2];
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  return static_cast<uint8_t>(best);
}

// The 256-colour palette of 38;5;n and 48;5;n as text colours: its first 16
// are the ANSI colours and their bright forms; then a 6x6x6 cube and 24
// greys, each taken to the nearest text colour.
constexpr std::array<uint8_t, 256> kColour256 = [] {
  std::array<uint8_t, 256> colours{};
  constexpr int kCubeLevel[6] = {0, 95, 135, 175, 215, 255};
  for (int n = 0; n < 256; ++n) {
    if (n < 16) {
      colours[n] = static_cast<uint8_t>(kTextColour[n & 7] + (n & 8));
    } else if (n < 232) {
      const int i = n - 16;
      colours[n] = nearest_text_colour(
          kCubeLevel[i / 36], kCubeLevel[i / 6 % 6], kCubeLevel[i % 6]);
    } else {
      const int grey = 8 + 10 * (n - 232);
      colours[n] = nearest_text_colour(grey, grey, grey);
    }
  }
  return colours;
}();

// The same palette in 24 bits for the colour plane; its first 16 are the
// text colours themselves.
constexpr std::array<uint32_t, 256> kRgb256 = [] {
  std::array<uint32_t, 256> rgb{};
  constexpr uint32_t kCubeLevel[6] = {0, 95, 135, 175, 215, 255};
  for (int n = 0; n < 256; ++n) {
    if (n < 16) {
      rgb[n] = TrueColours::kTextColour;
    } else if (n < 232) {
      const int i = n - 16;
      rgb[n] = kCubeLevel[i / 36] << 16 | kCubeLevel[i / 6 % 6] << 8 |
               kCubeLevel[i % 6];
    } else {
      const uint32_t grey = 8 + 10 * static_cast<uint32_t>(n - 232);
      rgb[n] = grey << 16 | grey << 8 | grey;
    }
  }
  return rgb;
}();

// The bytes that end a run of plain characters.
constexpr std::array<bool, 256> kRunStops = [] {
  std::array<bool, 256> stops{};
  stops[kTab] = stops[kLineFeed] = stops[kCarriageReturn] = true;
  stops[kEndOfFile] = stops[kEscape] = true;
  return stops;
}();
static_assert(stops_only_controls(kRunStops));

// What a byte inside a control sequence is. Bytes of no class (controls,
// DEL and the upper half) are passed over.
enum SequenceByte : uint8_t {
  kPassedOver,
  kParameter,     // 0x30-0x3B: digits, ':' and ';'
  kMarker,        // 0x3C-0x3F: < = > ?, private parameters
  kIntermediate,  // 0x20-0x2F
  kFinal,         // 0x40-0x7E
};

constexpr std::array<SequenceByte, 256> kSequenceBytes = [] {
  std::array<SequenceByte, 256> kinds{};
  for (int b = 0x20; b <= 0x2F; ++b) kinds[b] = kIntermediate;
  for (int b = 0x30; b <= 0x3B; ++b) kinds[b] = kParameter;
  for (int b = 0x3C; b <= 0x3F; ++b) kinds[b] = kMarker;
  for (int b = 0x40; b <= 0x7E; ++b) kinds[b] = kFinal;
  return kinds;
}();

// The graphic rendition: colours 0-15 each, and the attributes that change
// them as a cell is drawn. A colour given in 24 bits or from the 256 is also
// kept as it is, for the colour plane; kTextColour when the text colour is
// all there is.
struct Pen {
  int fore = 7;
  int back = 0;
  uint32_t fore_rgb = TrueColours::kTextColour;
  uint32_t back_rgb = TrueColours::kTextColour;
  // The colour in 24 bits came from PabloDraw's ESC[...t, which refines the
  // 16-colour choice made before it: the next SGR that chooses that colour
  // by the palette ends it.
  bool fore_refined = false;
  bool back_refined = false;
  bool bold = false;     // the bright half of the foreground colours
  bool blink = false;    // attribute bit 7: blinking, or with iCE a bright
                         // background
  bool reverse = false;  // foreground and background exchanged
};

uint8_t attribute(const Pen& pen) {
  const int fore = pen.fore | (pen.bold ? 8 : 0);
  const int back = pen.back | (pen.blink ? 8 : 0);
  return static_cast<uint8_t>(pen.reverse ? fore << 4 | back
                                          : back << 4 | fore);
}

// Whether SGR `value` chooses the foreground (or with `back` the
// background) from the 16 text colours: its brightness too.
bool chooses_by_palette(int value, bool back) {
  if (value == 0) return true;
  if (back) {
    return value == 5 || value == 25 || value == 49 ||
           (value >= 40 && value <= 47) || (value >= 100 && value <= 107);
  }
  return value == 1 || value == 2 || value == 22 || value == 39 ||
         (value >= 30 && value <= 37) || (value >= 90 && value <= 97);
}

void apply_standard_sgr(Pen& pen, int value) {
  // A PabloDraw colour gives way to the palette's.
  if (pen.fore_refined && chooses_by_palette(value, false)) {
    pen.fore_rgb = TrueColours::kTextColour;
    pen.fore_refined = false;
  }
  if (pen.back_refined && chooses_by_palette(value, true)) {
    pen.back_rgb = TrueColours::kTextColour;
    pen.back_refined = false;
  }
  switch (value) {
    case 0:
      pen = Pen{};
      break;
    case 1:
      pen.bold = true;
      break;
    case 2:  // faint: the text screen has normal intensity only
    case 22:
      pen.bold = false;
      break;
    case 5:
      pen.blink = true;
      break;
    case 25:
      pen.blink = false;
      break;
    case 7:
      pen.reverse = true;
      break;
    case 27:
      pen.reverse = false;
      break;
    case 39:
      pen.fore = 7;
      pen.fore_rgb = TrueColours::kTextColour;
      break;
    case 49:
      pen.back = 0;
      pen.back_rgb = TrueColours::kTextColour;
      break;
    default:
      if (value >= 30 && value <= 37) {
        pen.fore = kTextColour[value - 30];
        pen.fore_rgb = TrueColours::kTextColour;
      } else if (value >= 40 && value <= 47) {
        pen.back = kTextColour[value - 40];
        pen.back_rgb = TrueColours::kTextColour;
      } else if (value >= 90 && value <= 97) {
        pen.fore = kTextColour[value - 90] + 8;
        pen.fore_rgb = TrueColours::kTextColour;
      } else if (value >= 100 && value <= 107) {
        pen.back = kTextColour[value - 100] + 8;
        pen.back_rgb = TrueColours::kTextColour;
      }
      break;
  }
}

// The parameters of one control sequence, one at a time: digits make the
// value (saturating), ';' and ':' separate, anything else is passed over.
class Parameters {
 public:
  Parameters(const uint8_t* from, const uint8_t* to) : p_(from), end_(to) {}

  // The next parameter, -1 when it is empty; false after the last one. A
  // sequence always has one parameter more than it has separators.
  bool next(int* value) {
    if (done_) return false;
    int v = -1;
    while (p_ < end_) {
      const uint8_t b = *p_++;
      if (b >= '0' && b <= '9') {
        v = std::min((v < 0 ? 0 : v) * 10 + (b - '0'), kMaxParameter);
      } else if (b == ';' || b == ':') {
        *value = v;
        return true;
      }
    }
    done_ = true;
    *value = v;
    return true;
  }

  // The next parameter with a default for an empty or missing one.
  int next_or(int missing) {
    int v = -1;
    return next(&v) && v >= 0 ? v : missing;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
  bool done_ = false;
};

// A count of a cursor move: missing or 0 means 1.
int count_of(int v) { return v > 0 ? v : 1; }

void fill_cells(uint8_t* cell, int count, uint8_t ch, uint8_t attr) {
  for (int i = 0; i < count; ++i) {
    cell[2 * i] = ch;
    cell[2 * i + 1] = attr;
  }
}

// Which whole-row erase came last to each row, for erases of any span at a
// cost that grows with the log of the rows: erases are numbered from 1 in
// order, and an erase of rows `from` to `to` marks the O(log rows) nodes of
// a segment tree that cover them. The latest erase of a row is the highest
// number on the path from its leaf to the root (a later erase always has a
// higher one). Made on the first erase.
class RowEraseMarks {
 public:
  explicit RowEraseMarks(int rows) : rows_(rows) {}

  void mark(int from, int to, int32_t erase) {
    if (from > to) return;
    if (marks_.empty()) {
      while (leaves_ < static_cast<size_t>(rows_)) leaves_ *= 2;
      marks_.assign(2 * static_cast<size_t>(leaves_), 0);
    }
    size_t low = static_cast<size_t>(from) + leaves_;
    size_t high = static_cast<size_t>(to) + leaves_ + 1;
    for (; low < high; low /= 2, high /= 2) {
      if (low & 1) marks_[low++] = erase;
      if (high & 1) marks_[--high] = erase;
    }
  }
  // Forgets every erase.
  void clear() { std::fill(marks_.begin(), marks_.end(), 0); }
  // The latest erase of row r, 0 for none.
  int32_t latest(int r) const {
    if (marks_.empty()) return 0;
    int32_t found = 0;
    for (size_t node = static_cast<size_t>(r) + leaves_; node > 0; node /= 2)
      found = std::max(found, marks_[node]);
    return found;
  }

 private:
  int rows_;
  size_t leaves_ = 1;
  std::vector<int32_t> marks_;
};

}  // namespace

// One standard decoding: the grid it writes, the cursor on it and the pen
// it draws with, and one method for each control it obeys. It decodes a
// whole picture onto a grid as tall as the art, or, as a terminal does, a
// stream of bytes onto a screen of a fixed size that scrolls.
class StandardDecoder {
 public:
  // Onto `art_bytes` bytes at `art`, or when `growable` is given onto that
  // vector, which it resizes as the rows are reached.
  StandardDecoder(int width, uint8_t* art, size_t art_bytes,
                  std::vector<uint8_t>* growable)
      : growable_(growable),
        width_(width),
        last_column_(width - 1),
        stride_(static_cast<size_t>(width) * 2),
        max_rows_(static_cast<int>(std::min<size_t>(
            kStandardMaxRows,
            growable != nullptr ? kStandardMaxRows : art_bytes / stride_))),
        erase_marks_(max_rows_) {
    if (growable_ != nullptr) {
      growable_->clear();
      have_row(0);
    } else {
      art_ = art;
      rows_ = max_rows_;
      row_settled_.assign(static_cast<size_t>(rows_), 0);
    }
  }
  // A screen of `screen_rows` rows in `grid`, sized to it at once: writing
  // below its last row scrolls it up.
  StandardDecoder(int width, int screen_rows, std::vector<uint8_t>* grid,
                  std::vector<std::string>* music)
      : music_out_(music),
        growable_(grid),
        width_(width),
        last_column_(width - 1),
        stride_(static_cast<size_t>(width) * 2),
        max_rows_(screen_rows),
        erase_marks_(max_rows_),
        screen_rows_(screen_rows) {
    growable_->clear();
    have_row(max_rows_ - 1);
  }

  // Decodes `length` bytes from `p` on; see decode_standard.
  StandardArt run(const uint8_t* p, size_t length) {
    feed(p, p + std::min(length, kStandardMaxBytes), false);
    return finish();
  }
  // Decodes the bytes from `p` up to `end` and returns where it stopped:
  // `end`, or where the decoding ended (ended() is then true), or, when
  // `more` data is to follow, the start of a sequence that `end` cuts.
  const uint8_t* feed(const uint8_t* p, const uint8_t* end, bool more);
  // The picture, once the whole data is fed.
  StandardArt finish();
  // A 0x1A or the grid's last row ended the decoding.
  bool ended() const { return ended_; }
  // The screen's rows blanked where an erase left them to be.
  void settle_screen() {
    for (int r = 0; r < rows_; ++r) settle(r);
  }
  int cursor_x() const { return x_; }
  int cursor_y() const { return y_; }
  bool cursor_visible() const { return cursor_visible_; }
  bool scrolled() const { return scrolled_; }
  bool animated() const { return animated_; }
  bool ice() const { return ice_; }

 private:
  uint8_t* row_at(int r) const {
    return art_ + static_cast<size_t>(r) * stride_;
  }
  // Blanks row r now if an erase left it to be blanked.
  void settle(int r) {
    const int32_t latest = erase_marks_.latest(r);
    if (latest <= row_settled_[r]) return;
    row_settled_[r] = latest;
    // The colours of that erase: those of the last change before it.
    const RowErase& erase =
        *(std::upper_bound(
              row_erases_.begin(), row_erases_.end(), latest,
              [](int32_t n, const RowErase& e) { return n < e.first; }) -
          1);
    fill_cells(row_at(r), width_, kBlank, erase.attr);
    if (plane_on_)
      paint(r, 0, width_, erase.colours.first, erase.colours.second);
  }
  // Whether row r is in the grid, growing a growable one to it.
  bool have_row(int r) {
    if (r < rows_) return true;
    if (growable_ == nullptr || r >= max_rows_) return false;
    rows_ = r + 1;
    growable_->resize(static_cast<size_t>(rows_) * stride_);
    art_ = growable_->data();
    row_settled_.resize(static_cast<size_t>(rows_), 0);
    return true;
  }
  // Gives cells of row r, from column `from` on, these plane colours.
  void paint(int r, int from, int count, uint32_t fore, uint32_t back) {
    const size_t row = static_cast<size_t>(r);
    // A row given only the text colours needs no entries of its own.
    if (fore == TrueColours::kTextColour && back == TrueColours::kTextColour &&
        !plane_.has_row(row)) {
      plane_.set_rows(std::max(plane_.rows(), row + 1));
      return;
    }
    const TrueColours::WritableRow cells = plane_.writable_row(row);
    std::fill_n(cells.fore + from, count, fore);
    std::fill_n(cells.back + from, count, back);
  }
  // The pen changed: the attribute and plane colours it draws cells in. The
  // plane starts with the first colour beyond the text colours.
  void take_pen() {
    attr_ = attribute(pen_);
    cell_fore_ = pen_.reverse ? pen_.back_rgb : pen_.fore_rgb;
    cell_back_ = pen_.reverse ? pen_.fore_rgb : pen_.back_rgb;
    if (!plane_on_ && (cell_fore_ != TrueColours::kTextColour ||
                       cell_back_ != TrueColours::kTextColour)) {
      plane_on_ = true;
    }
  }
  // Moves the cursor to row r; false when that is below the grid, which
  // ends the decoding. A screen's cursor stops at its last row.
  bool go_to_row(int r) {
    if (screen_rows_ > 0) r = std::min(r, screen_rows_ - 1);
    if (!have_row(r)) {
      row_limit_ = true;
      return false;
    }
    if (r < y_) moved_back(r);
    y_ = r;
    highest_ = std::max(highest_, y_);
    return true;
  }
  // The cursor goes up to row r: drawing from there over rows drawn before,
  // more than a screen above the lowest, is an animation's.
  void moved_back(int r) {
    if (written_ - r >= kScreenRows) far_back_ = true;
  }
  // The next row, as a line feed and the wrap go to it: at the bottom of
  // the scroll region the region scrolls up instead, and so does a
  // screen at its last row.
  bool next_row() {
    if (y_ == region_bottom() && (region_set_ || screen_rows_ > 0)) {
      scroll_up(region_top_, y_, 1);
      return true;
    }
    if (screen_rows_ > 0 && y_ == screen_rows_ - 1) return true;
    return go_to_row(y_ + 1);
  }
  // The rows that scrolling, inserting and deleting lines move: the scroll
  // region, or the whole screen; for a whole picture without a region its
  // first screen and every row in use.
  int region_bottom() const {
    if (region_set_) return region_bottom_;
    if (screen_rows_ > 0) return screen_rows_ - 1;
    return std::min(std::max({kScreenRows - 1, highest_, written_}),
                    max_rows_ - 1);
  }
  // The bottom row of the screen that erases of the display reach.
  int display_bottom() const {
    return screen_rows_ > 0 ? screen_rows_ - 1 : std::max(highest_, written_);
  }
  // Moves rows `from` to `to` up (n > 0) or down (n < 0) by |n|, the rows
  // left behind blank in the current colours.
  void shift_rows(int from, int to, int n);
  void scroll_up(int from, int to, int n) {
    scrolled_ = true;
    shift_rows(from, to, count_of(n));
  }
  void scroll_down(int from, int to, int n) {
    scrolled_ = true;
    shift_rows(from, to, -count_of(n));
  }
  // Moves the cells of the cursor's row from its column on right (n > 0)
  // or left (n < 0) by |n|, the cells left behind blank.
  void shift_cells(int n);
  void erase_cells(int r, int from, int to) {
    settle(r);
    fill_cells(row_at(r) + 2 * from, to - from + 1, kBlank, attr_);
    if (plane_on_) paint(r, from, to - from + 1, cell_fore_, cell_back_);
    written_ = std::max(written_, r);
  }
  void erase_rows(int from, int to) {
    if (from > to) return;
    // The colours kept stay few: once there are many, every row takes the
    // erase due to it and they are forgotten, a cost of the rows once for
    // that many changes of colour.
    if (row_erases_.size() >= kMostKeptErases || erases_ == INT32_MAX) {
      for (int r = 0; r < rows_; ++r) settle(r);
      row_erases_.clear();
      erase_marks_.clear();
      std::fill(row_settled_.begin(), row_settled_.end(), 0);
      erases_ = 0;
    }
    ++erases_;
    const std::pair<uint32_t, uint32_t> colours =
        plane_on_ ? std::pair{cell_fore_, cell_back_} : kNoColours;
    if (row_erases_.empty() || row_erases_.back().attr != attr_ ||
        row_erases_.back().colours != colours)
      row_erases_.push_back({erases_, attr_, colours});
    erase_marks_.mark(from, to, erases_);
    erased_ = std::max(erased_, to);
  }

  // Plain characters from `p`, up to the right edge or the first control;
  // returns where they end, or null when the wrap after the last column ran
  // off the grid.
  const uint8_t* draw_run(const uint8_t* p, const uint8_t* end);
  // LF
  bool line_feed() {
    x_ = 0;
    return next_row();
  }
  // CR
  void carriage_return() { x_ = 0; }
  // HT, to the next stop of every eight columns
  void tab() { x_ = std::min((x_ / kTabStop + 1) * kTabStop, last_column_); }
  // The control sequence that ends in `final_byte`, without private marker
  // or intermediate bytes.
  void control(uint8_t final_byte, Parameters& parameters);
  // CSI ? 33 h and CSI ? 33 l, iCE colours on and off; CSI ? 25 h and
  // CSI ? 25 l, the cursor shown and hidden; CSI = n M, which of the music
  // sequences are music (see music_follows); other private modes have no
  // effect.
  void private_mode(uint8_t marker, uint8_t final_byte,
                    Parameters& parameters) {
    int mode = -1, more = -1;
    parameters.next(&mode);
    if (marker == '=' && final_byte == 'M') {
      music_ = std::clamp(mode, 0, 2);
      return;
    }
    if (marker != '?' || (final_byte != 'h' && final_byte != 'l')) return;
    if (parameters.next(&more)) return;
    if (mode == 33) ice_ = final_byte == 'h';
    if (mode == 25) cursor_visible_ = final_byte == 'h';
  }
  // Whether the sequence of `final_byte` with no parameters starts the
  // text of BBS music, which runs to a 0x0E: CSI | always; CSI N once
  // CSI = 1 M or CSI = 2 M has asked for it; CSI M only after CSI = 2 M,
  // being delete line otherwise.
  bool music_follows(uint8_t final_byte) const {
    return final_byte == '|' || (final_byte == 'N' && music_ >= 1) ||
           (final_byte == 'M' && music_ == 2);
  }
  // CUU
  void cursor_up(int n) {
    const int r = std::max(y_ - count_of(n), 0);
    moved_back(r);
    y_ = r;
  }
  // CUD
  void cursor_down(int n) { go_to_row(y_ + count_of(n)); }
  // CUF
  void cursor_forward(int n) { x_ = std::min(x_ + count_of(n), last_column_); }
  // CUB
  void cursor_back(int n) { x_ = std::max(x_ - count_of(n), 0); }
  // CNL, cursor next line
  void next_line(int n) {
    x_ = 0;
    go_to_row(y_ + count_of(n));
  }
  // CPL, cursor previous line
  void previous_line(int n) {
    x_ = 0;
    cursor_up(n);
  }
  // CUP and HVP
  void cursor_position(int row, int column) {
    x_ = std::min(count_of(column) - 1, last_column_);
    go_to_row(count_of(row) - 1);
  }
  // SCOSC, save cursor position
  void save_cursor() {
    sx_ = x_;
    sy_ = y_;
  }
  // SCORC, restore cursor position
  void restore_cursor() {
    x_ = std::min(sx_, last_column_);
    if (sy_ < y_) moved_back(sy_);
    y_ = std::min(sy_, rows_ - 1);
  }
  // DECSC (ESC 7): the position and the pen
  void save_cursor_and_pen() {
    save_cursor();
    saved_pen_ = pen_;
  }
  // DECRC (ESC 8)
  void restore_cursor_and_pen() {
    restore_cursor();
    pen_ = saved_pen_;
    take_pen();
  }
  // DECSTBM, the scroll region from row `top` to row `bottom` (from 1); no
  // parameters, or a bottom of 0 on a whole picture, end it. The cursor
  // goes home.
  void set_scroll_region(Parameters& parameters);
  // IL and DL, insert and delete lines at the cursor's row within the
  // region; the cursor goes to the row's start.
  void insert_lines(int n) {
    if (y_ < region_top_ || y_ > region_bottom()) return;
    shift_rows(y_, region_bottom(), -count_of(n));
    x_ = 0;
  }
  void delete_lines(int n) {
    if (y_ < region_top_ || y_ > region_bottom()) return;
    shift_rows(y_, region_bottom(), count_of(n));
    x_ = 0;
  }
  // ECH, erase characters from the cursor on, to the row's end at most
  void erase_characters(int n) {
    erase_cells(y_, x_, std::min(x_ + count_of(n) - 1, last_column_));
  }
  // ED, erase in display: from or up to the cursor the rows in use so far,
  // or the whole screen
  void erase_in_display(int mode);
  // EL, erase in line
  void erase_in_line(int mode);
  // SGR, select graphic rendition
  void select_graphic_rendition(Parameters& parameters);
  // A colour of 24 bits for the pen, and its nearest text colour
  void set_rgb(bool for_back, int r, int g, int b);
  // PabloDraw's 24-bit colour sequence, final byte 't'
  void true_colour(Parameters& parameters);
  // OSC, the operating system command string that starts at the ESC ] at
  // `p`: where the decoding goes on.
  static const uint8_t* skip_command_string(const uint8_t* p,
                                            const uint8_t* end);
  // The music text from `p` on: where the decoding goes on, `p` itself when
  // it is text after all, null when `end` cuts it.
  static const uint8_t* skip_music(const uint8_t* p, const uint8_t* end);

  // Where a screen hands the text of music on; null for a whole picture.
  std::vector<std::string>* const music_out_ = nullptr;
  // The grid: rows_ rows of width_ cells from art_ on, at most max_rows_;
  // a growable one holds the rows reached so far. Whole rows that an erase
  // blanks are blanked when they are next written, or at the end: erases of
  // a tall screen, however many, cost each row one store and each erase
  // the log of the rows. Each row keeps the number of the last erase it
  // took.
  std::vector<uint8_t>* const growable_;
  uint8_t* art_ = nullptr;
  const int width_;
  const int last_column_;
  const size_t stride_;
  const int max_rows_;
  int rows_ = 0;
  // The whole-row erases from number `first` on, up to the next change:
  // the attribute of their blanks, and their plane colours.
  struct RowErase {
    int32_t first = 0;
    uint8_t attr = 0;
    std::pair<uint32_t, uint32_t> colours;
  };
  static constexpr size_t kMostKeptErases = size_t{1} << 16;
  int32_t erases_ = 0;                // numbered from 1
  std::vector<RowErase> row_erases_;  // in order of `first`
  RowEraseMarks erase_marks_;
  std::vector<int32_t> row_settled_;
  int highest_ = 0;   // the lowest row the cursor stood on
  int written_ = -1;  // the lowest row anything was written on
  int erased_ = -1;   // the lowest row a whole-row erase reached
  bool row_limit_ = false;

  // The cursor is always on the grid. Drawing the last column of a row moves
  // it to the start of the next row at once, as DOS does: art saved as full
  // rows without line ends relies on that.
  int x_ = 0;
  int y_ = 0;
  int sx_ = 0;
  int sy_ = 0;
  Pen saved_pen_;

  // A screen's rows; 0 for a whole picture.
  const int screen_rows_ = 0;
  // The scroll region, rows region_top_ to region_bottom_, when set.
  bool region_set_ = false;
  int region_top_ = 0;
  int region_bottom_ = 0;
  bool cursor_visible_ = true;
  int music_ = 0;  // CSI = n M: 0 CSI | only, 1 and CSI N, 2 and CSI M
  bool ended_ = false;
  bool scrolled_ = false;  // rows moved up or down
  bool far_back_ = false;  // the cursor went back more than a screen
  int overdrawn_ = 0;      // drawn cells drawn again since
  bool animated_ = false;  // drew over itself from there, or cleared

  Pen pen_;
  uint8_t attr_ = attribute(Pen{});
  // The colour plane: on from the first colour beyond the text colours,
  // then kept for every cell drawn or erased; the plane colours of the
  // cells drawn now, and of the rows an erase left to be blanked.
  static constexpr std::pair<uint32_t, uint32_t> kNoColours = {
      TrueColours::kTextColour, TrueColours::kTextColour};
  bool plane_on_ = false;
  TrueColours plane_{width_, 0};
  uint32_t cell_fore_ = TrueColours::kTextColour;
  uint32_t cell_back_ = TrueColours::kTextColour;
  bool ice_ = false;
};

const uint8_t* StandardDecoder::draw_run(const uint8_t* p, const uint8_t* end) {
  settle(y_);
  const size_t room = static_cast<size_t>(width_ - x_);
  const uint8_t* const run_end =
      p + std::min(room, static_cast<size_t>(end - p));
  if (far_back_ && !animated_) {
    // Far back up, a row's worth of characters drawn over cells that held
    // some: an animation's. Cells passed over until now (a box's sides
    // drawn last) are not, nor a corner or two drawn again.
    const uint8_t* stop = p;
    while (stop < run_end && !kRunStops[*stop]) ++stop;
    const uint8_t* cell = row_at(y_) + 2 * x_;
    for (ptrdiff_t i = 0; i < stop - p; ++i) overdrawn_ += cell[2 * i] != 0;
    animated_ = overdrawn_ >= kArtColumns;
  }
  const uint8_t* const q =
      copy_plain_run(p, run_end, kRunStops, row_at(y_) + 2 * x_, attr_);
  if (plane_on_) paint(y_, x_, static_cast<int>(q - p), cell_fore_, cell_back_);
  x_ += static_cast<int>(q - p);
  written_ = std::max(written_, y_);
  if (x_ > last_column_) {
    x_ = 0;
    if (!next_row()) return nullptr;
  }
  return q;
}

void StandardDecoder::shift_rows(int from, int to, int n) {
  if (from > to || n == 0) return;
  if (!have_row(to)) {
    row_limit_ = true;
    return;
  }
  for (int r = from; r <= to; ++r) settle(r);
  const int span = to - from + 1;
  const int moved = std::min(std::abs(n), span);
  const int kept = span - moved;
  const size_t row_bytes = stride_;
  // Up: rows from + moved .. to go to from ..; down the other way.
  const int source = n > 0 ? from + moved : from;
  const int target = n > 0 ? from : from + moved;
  std::memmove(row_at(target), row_at(source),
               static_cast<size_t>(kept) * row_bytes);
  if (plane_on_) {
    const auto copy_row = [&](int to_row, int from_row) {
      const size_t f = static_cast<size_t>(from_row);
      if (!plane_.has_row(f) && !plane_.has_row(static_cast<size_t>(to_row)))
        return;
      const uint32_t* fore = plane_.fore_row(f);
      const uint32_t* back = plane_.back_row(f);
      std::vector<uint32_t> saved(2 * static_cast<size_t>(width_),
                                  TrueColours::kTextColour);
      if (fore != nullptr) {
        std::copy_n(fore, width_, saved.begin());
        std::copy_n(back, width_, saved.begin() + width_);
      }
      const TrueColours::WritableRow cells =
          plane_.writable_row(static_cast<size_t>(to_row));
      std::copy_n(saved.begin(), width_, cells.fore);
      std::copy_n(saved.begin() + width_, width_, cells.back);
    };
    if (n > 0) {
      for (int i = 0; i < kept; ++i) copy_row(target + i, source + i);
    } else {
      for (int i = kept - 1; i >= 0; --i) copy_row(target + i, source + i);
    }
  }
  const int blank_from = n > 0 ? from + kept : from;
  for (int i = 0; i < moved; ++i) erase_cells(blank_from + i, 0, last_column_);
  written_ = std::max(written_, to);
}

void StandardDecoder::shift_cells(int n) {
  settle(y_);
  uint8_t* const row = row_at(y_);
  const int span = width_ - x_;
  const int moved = std::min(std::abs(n), span);
  const int kept = span - moved;
  const int source = n > 0 ? x_ : x_ + moved;
  const int target = n > 0 ? x_ + moved : x_;
  std::memmove(row + 2 * target, row + 2 * source,
               2 * static_cast<size_t>(kept));
  if (plane_on_ && plane_.has_row(static_cast<size_t>(y_))) {
    const TrueColours::WritableRow cells =
        plane_.writable_row(static_cast<size_t>(y_));
    std::memmove(cells.fore + target, cells.fore + source,
                 sizeof(uint32_t) * static_cast<size_t>(kept));
    std::memmove(cells.back + target, cells.back + source,
                 sizeof(uint32_t) * static_cast<size_t>(kept));
  }
  const int blank_from = n > 0 ? x_ : x_ + kept;
  if (moved > 0) erase_cells(y_, blank_from, blank_from + moved - 1);
}

void StandardDecoder::set_scroll_region(Parameters& parameters) {
  const int top = count_of(parameters.next_or(1));
  const int bottom = parameters.next_or(0);
  const int last = screen_rows_ > 0 ? screen_rows_ : max_rows_;
  region_set_ = false;
  region_top_ = 0;
  if (bottom == 0 && screen_rows_ == 0) {
    // No bottom: the region ends.
  } else {
    const int b = std::min(bottom == 0 ? last : bottom, last);
    if (top < b && have_row(b - 1)) {
      region_set_ = true;
      region_top_ = top - 1;
      region_bottom_ = b - 1;
    }
  }
  x_ = 0;
  if (y_ > 0) moved_back(0);
  y_ = 0;
}

void StandardDecoder::control(uint8_t final_byte, Parameters& parameters) {
  switch (final_byte) {
    case 'A':
      cursor_up(parameters.next_or(1));
      break;
    case 'B':
      cursor_down(parameters.next_or(1));
      break;
    case 'C':
      cursor_forward(parameters.next_or(1));
      break;
    case 'D':
      cursor_back(parameters.next_or(1));
      break;
    case 'E':
      next_line(parameters.next_or(1));
      break;
    case 'F':
      previous_line(parameters.next_or(1));
      break;
    case 'H':
    case 'f': {
      const int row = parameters.next_or(1);
      cursor_position(row, parameters.next_or(1));
      break;
    }
    case 's':
      save_cursor();
      break;
    case 'u':
      restore_cursor();
      break;
    case 'r':
      set_scroll_region(parameters);
      break;
    case 'L':
      insert_lines(parameters.next_or(1));
      break;
    case 'M':
      delete_lines(parameters.next_or(1));
      break;
    case '@':
      shift_cells(count_of(parameters.next_or(1)));
      break;
    case 'P':
      shift_cells(-count_of(parameters.next_or(1)));
      break;
    case 'X':
      erase_characters(parameters.next_or(1));
      break;
    case 'S':
      scroll_up(region_top_, region_bottom(), parameters.next_or(1));
      break;
    case 'T': {
      // SD has one parameter; with more it is xterm's mouse tracking.
      const int n = parameters.next_or(1);
      int more = -1;
      if (!parameters.next(&more)) scroll_down(region_top_, region_bottom(), n);
      break;
    }
    case 'J':
      erase_in_display(parameters.next_or(0));
      break;
    case 'K':
      erase_in_line(parameters.next_or(0));
      break;
    case 'm':
      select_graphic_rendition(parameters);
      break;
    case 't':
      true_colour(parameters);
      break;
    default:  // every other final: no effect
      break;
  }
}

void StandardDecoder::erase_in_display(int mode) {
  const int bottom = display_bottom();
  switch (mode) {
    case 0:
      erase_cells(y_, x_, last_column_);
      erase_rows(y_ + 1, bottom);
      break;
    case 1:
      erase_rows(0, y_ - 1);
      erase_cells(y_, 0, x_);
      break;
    case 2:
      // Everything drawn so far and the screen of 25 rows from the top, and
      // the art starts again: the rows below the cursor's from now on are
      // not part of it until it reaches them.
      if (written_ >= 0) animated_ = true;
      far_back_ = false;
      overdrawn_ = 0;
      have_row(std::min(kScreenRows, max_rows_) - 1);
      erase_rows(0,
                 std::max({std::min(kScreenRows, rows_) - 1, bottom, erased_}));
      x_ = 0;
      y_ = 0;
      highest_ = 0;
      written_ = -1;
      break;
    default:
      break;
  }
}

void StandardDecoder::erase_in_line(int mode) {
  switch (mode) {
    case 0:
      erase_cells(y_, x_, last_column_);
      break;
    case 1:
      erase_cells(y_, 0, x_);
      break;
    case 2:
      erase_cells(y_, 0, last_column_);
      break;
    default:
      break;
  }
}

void StandardDecoder::select_graphic_rendition(Parameters& parameters) {
  // Every parameter in order, an empty one being 0. 38 and 48 take a colour
  // of their own: ;5;n from the 256-colour palette, ;2;r;g;b in 24 bits,
  // each to the nearest text colour. Their values are never read as
  // renditions; after any other kind the rest of the sequence cannot be told
  // apart and is passed over.
  enum { kRendition, kKind, kIndexed, kDirect, kPassOver } want = kRendition;
  bool for_back = false;
  int rgb[3] = {0, 0, 0};
  int component = 0;
  int v = -1;
  while (parameters.next(&v)) {
    v = std::max(v, 0);
    switch (want) {
      case kRendition:
        if (v == 38 || v == 48) {
          for_back = v == 48;
          want = kKind;
        } else {
          apply_standard_sgr(pen_, v);
        }
        break;
      case kKind:
        want = v == 5 ? kIndexed : v == 2 ? kDirect : kPassOver;
        component = 0;
        break;
      case kIndexed:
        if (v <= 255) {
          (for_back ? pen_.back : pen_.fore) = kColour256[v];
          (for_back ? pen_.back_rgb : pen_.fore_rgb) = kRgb256[v];
          (for_back ? pen_.back_refined : pen_.fore_refined) = false;
        }
        want = kRendition;
        break;
      case kDirect:
        rgb[component++] = std::min(v, 255);
        if (component == 3) {
          set_rgb(for_back, rgb[0], rgb[1], rgb[2]);
          want = kRendition;
        }
        break;
      case kPassOver:
        break;
    }
  }
  take_pen();
}

void StandardDecoder::set_rgb(bool for_back, int r, int g, int b) {
  (for_back ? pen_.back : pen_.fore) = nearest_text_colour(r, g, b);
  (for_back ? pen_.back_rgb : pen_.fore_rgb) =
      static_cast<uint32_t>(r << 16 | g << 8 | b);
  (for_back ? pen_.back_refined : pen_.fore_refined) = false;
}

void StandardDecoder::true_colour(Parameters& parameters) {
  // ESC[0;R;G;Bt the background, ESC[1;R;G;Bt the foreground; anything
  // else has no effect.
  int values[4];
  for (int& v : values) {
    if (!parameters.next(&v) || v < 0) return;
  }
  int more = -1;
  if (values[0] > 1 || parameters.next(&more)) return;
  const bool for_back = values[0] == 0;
  set_rgb(for_back, std::min(values[1], 255), std::min(values[2], 255),
          std::min(values[3], 255));
  (for_back ? pen_.back_refined : pen_.fore_refined) = true;
  take_pen();
}

const uint8_t* StandardDecoder::skip_command_string(const uint8_t* p,
                                                    const uint8_t* end) {
  // Up to BEL or ESC \, all of it skipped. A NUL, 0x1A or another ESC ends
  // it before that byte, which is then read as it stands. One with no end
  // within kMaxOscBytes is a stray ESC.
  const uint8_t* const text = p + 2;
  const uint8_t* const limit =
      text + std::min<ptrdiff_t>(end - text, kMaxOscBytes + 1);
  for (const uint8_t* q = text; q < limit; ++q) {
    if (*q == kBell) return q + 1;
    if (*q == kEscape) {
      if (end - q >= 2 && q[1] == '\\') return q + 2;
      return q;
    }
    if (*q == kNul || *q == kEndOfFile) return q;
  }
  // Cut off by the data's end: no effect. Too long: a stray ESC.
  return limit == end && limit - text <= kMaxOscBytes ? end : p + 1;
}

const uint8_t* StandardDecoder::feed(const uint8_t* p, const uint8_t* end,
                                     bool more) {
  while (p < end && !row_limit_) {
    const uint8_t c = *p;
    if (!kRunStops[c]) {
      p = draw_run(p, end);
      if (p == nullptr) break;
      continue;
    }
    if (c == kEndOfFile) {
      ended_ = true;
      return p;
    }
    if (c == kLineFeed) {
      ++p;
      if (!line_feed()) break;
      continue;
    }
    if (c == kCarriageReturn) {
      ++p;
      carriage_return();
      continue;
    }
    if (c == kTab) {
      ++p;
      tab();
      continue;
    }

    // ESC. One that starts no control sequence or command string is passed
    // over; ESC 7 and ESC 8 save and restore the cursor.
    if (more && end - p < 2) return p;
    if (end - p >= 2 && p[1] == ']') {
      const uint8_t* const after = skip_command_string(p, end);
      if (more && after == end) return p;
      p = after;
      continue;
    }
    if (end - p >= 2 && (p[1] == '7' || p[1] == '8')) {
      if (p[1] == '7') {
        save_cursor_and_pen();
      } else {
        restore_cursor_and_pen();
      }
      p += 2;
      continue;
    }
    if (end - p < 2 || p[1] != '[') {
      ++p;
      continue;
    }
    // ESC [, parameter bytes 0x30-0x3F, intermediate bytes 0x20-0x2F, one
    // final byte 0x40-0x7E. Other bytes inside are passed over. Sequences of
    // other systems must not swallow the text after them: SkyPix ends its
    // own with '!' after the parameters, and a parameter byte after an
    // intermediate one breaks off a sequence there, both with no effect. An
    // ESC [ with no final byte in kMaxSequenceBytes is passed over as a
    // stray ESC.
    const uint8_t* q = p + 2;
    const uint8_t* const limit =
        p + std::min<ptrdiff_t>(end - p, kMaxSequenceBytes);
    uint8_t marker = 0;  // the first private marker: < = > ?
    bool intermediate = false;
    bool foreign = false;
    for (; q < limit; ++q) {
      if (*q == kNul || *q == kEndOfFile) {
        foreign = true;  // the sequence ends before it, with no effect
        break;
      }
      const SequenceByte kind = kSequenceBytes[*q];
      if (kind == kFinal) break;
      if (kind == kIntermediate) {
        if (*q == '!' && !intermediate && q > p + 2) {
          ++q;
          foreign = true;
          break;
        }
        intermediate = true;
      } else if (intermediate && (kind == kParameter || kind == kMarker)) {
        foreign = true;
        break;
      }
      if (kind == kMarker && marker == 0) marker = *q;
    }
    if (foreign) {
      if (more && q == end) return p;
      p = q;
      continue;
    }
    if (q == end) {
      // Cut off before its final byte: no effect, or wait for the rest.
      if (more) return p;
      p = end;
      break;
    }
    if (q == limit) {
      ++p;
      continue;
    }
    const uint8_t final_byte = *q;
    Parameters parameters(p + 2, q);
    if (intermediate) {
      p = q + 1;
      continue;
    }
    if (marker == 0 && q == p + 2 && music_follows(final_byte)) {
      // Music text, never drawn, up to and with its 0x0E.
      const uint8_t* const text_end = skip_music(q + 1, end);
      if (text_end == nullptr) {
        if (more) return p;
        p = end;
        break;
      }
      if (music_out_ != nullptr && text_end > q + 1) {
        // A screen hands the music on and stops after it, for the music to
        // sound before what follows is drawn. ESC[M's text goes on from
        // its M: ESC[MF is music in the foreground.
        std::string text(final_byte == 'M' ? "M" : "");
        const uint8_t* last = text_end;
        if (last[-1] == kShiftOut) --last;
        text.append(q + 1, last);
        music_out_->push_back(std::move(text));
        return text_end;
      }
      p = text_end;
      continue;
    }
    p = q + 1;
    if (marker != 0) {
      private_mode(marker, final_byte, parameters);
    } else {
      control(final_byte, parameters);
    }
  }
  if (row_limit_) ended_ = true;
  return p;
}

const uint8_t* StandardDecoder::skip_music(const uint8_t* p,
                                           const uint8_t* end) {
  const uint8_t* const limit = p + std::min<ptrdiff_t>(end - p, kMaxMusicBytes);
  for (const uint8_t* q = p; q < limit; ++q) {
    if (*q == kShiftOut) return q + 1;
    if (*q == kEndOfFile || *q == kEscape) return q;
  }
  // Music that runs on past its longest is text after all.
  return limit == end && limit - p < kMaxMusicBytes ? nullptr : p;
}

StandardArt StandardDecoder::finish() {
  const int bottom = std::max({highest_, written_, erased_});
  for (int r = 0; r <= bottom; ++r) settle(r);
  StandardArt result;
  result.width = static_cast<int16_t>(width_);
  result.ice = ice_;
  result.cut = row_limit_;
  result.animated = animated_;
  const int last =
      row_limit_ ? max_rows_ - 1 : std::max(highest_, written_ + 1);
  result.last_row = std::min(last, max_rows_ - 1);
  // A growable grid holds every row up to the last, and so does the plane,
  // which also reaches the last row an erase blanked. Rows a whole-screen
  // erase left below the art are dropped, all but the screen's.
  have_row(result.last_row);
  const int kept_rows = std::max(result.last_row + 1, kScreenRows);
  if (growable_ != nullptr && rows_ > kept_rows) {
    rows_ = kept_rows;
    growable_->resize(static_cast<size_t>(rows_) * stride_);
  }
  if (plane_on_) {
    const int plane_rows = std::max(result.last_row, erased_) + 1;
    plane_.set_rows(static_cast<size_t>(plane_rows));
    result.true_colours = std::move(plane_);
  }
  return result;
}

StandardArt decode_standard(const uint8_t* bytes, size_t length, int width,
                            uint8_t* art, size_t art_bytes) {
  width = std::clamp(width, kArtColumns, kStandardMaxColumns);
  const size_t stride = static_cast<size_t>(width) * 2;
  if (art == nullptr || bytes == nullptr || art_bytes / stride == 0) {
    StandardArt result;
    result.width = static_cast<int16_t>(width);
    return result;
  }
  StandardDecoder decoder(width, art, art_bytes, nullptr);
  return decoder.run(bytes, length);
}

StandardArt decode_standard(const uint8_t* bytes, size_t length, int width,
                            std::vector<uint8_t>& grid) {
  width = std::clamp(width, kArtColumns, kStandardMaxColumns);
  StandardDecoder decoder(width, nullptr, 0, &grid);
  return decoder.run(bytes != nullptr ? bytes : grid.data(),
                     bytes != nullptr ? length : 0);
}

StandardArt decode_standard_file(const uint8_t* file, size_t length,
                                 uint8_t* art, size_t art_bytes) {
  if (file == nullptr) return decode_standard(file, 0, 80, art, art_bytes);
  const SauceInfo sauce = read_sauce(file, length);
  StandardArt result = decode_standard(file, sauce.data_length,
                                       sauce_ansi_width(sauce), art, art_bytes);
  result.ice = result.ice || sauce_ice(sauce);
  return result;
}

void StandardDecoderDeleter::operator()(StandardDecoder* decoder) const {
  delete decoder;
}

StandardDecoderPointer make_screen_decoder(int columns, int rows,
                                           std::vector<uint8_t>* grid,
                                           std::vector<std::string>* music) {
  return StandardDecoderPointer(
      new StandardDecoder(std::clamp(columns, kArtColumns, kStandardMaxColumns),
                          std::clamp(rows, 1, kStandardMaxRows), grid, music));
}

size_t feed_screen(StandardDecoder& decoder, const uint8_t* bytes,
                   size_t length, bool more) {
  if (bytes == nullptr || decoder.ended()) return 0;
  return static_cast<size_t>(decoder.feed(bytes, bytes + length, more) - bytes);
}

ScreenState screen_state(StandardDecoder& decoder) {
  decoder.settle_screen();
  ScreenState state;
  state.x = decoder.cursor_x();
  state.y = decoder.cursor_y();
  state.cursor_visible = decoder.cursor_visible();
  state.ended = decoder.ended();
  state.scrolled = decoder.scrolled();
  state.ice = decoder.ice();
  return state;
}

}  // namespace art
