// The standard ANSI decoding: ECMA-48 control sequences as PC ANSI art uses
// them, on a grid as wide as the art's SAUCE record says and up to 2000 rows
// tall.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "art/ansi_decoder.h"
#include "art/art.h"
#include "art/private/cell_runs.h"
#include "art/sauce.h"
#include "platform/pc.h"

namespace art {
namespace {

constexpr uint8_t kTab = 0x09;
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint8_t kEndOfFile = 0x1A;
constexpr uint8_t kEscape = 0x1B;
constexpr uint8_t kBlank = ' ';

constexpr int kMaxParameter = 9999;  // larger values saturate
constexpr int kTabStop = 8;
constexpr int kBinMinRows = pc::kScreenRows;  // a BIN file is a screen at least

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
// them as a cell is drawn.
struct Pen {
  int fore = 7;
  int back = 0;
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

void apply_standard_sgr(Pen& pen, int value) {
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
      break;
    case 49:
      pen.back = 0;
      break;
    default:
      if (value >= 30 && value <= 37) {
        pen.fore = kTextColour[value - 30];
      } else if (value >= 40 && value <= 47) {
        pen.back = kTextColour[value - 40];
      } else if (value >= 90 && value <= 97) {
        pen.fore = kTextColour[value - 90] + 8;
      } else if (value >= 100 && value <= 107) {
        pen.back = kTextColour[value - 100] + 8;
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

}  // namespace

StandardArt decode_standard(const uint8_t* bytes, size_t length, int width,
                            uint8_t* art, size_t art_bytes) {
  StandardArt result;
  width = std::clamp(width, kArtColumns, kStandardMaxColumns);
  result.width = static_cast<int16_t>(width);
  const size_t stride = static_cast<size_t>(width) * 2;
  const int rows =
      static_cast<int>(std::min<size_t>(kStandardArtRows, art_bytes / stride));
  if (rows == 0 || art == nullptr || bytes == nullptr) return result;

  const uint8_t* p = bytes;
  const uint8_t* const end = bytes + std::min(length, kStandardMaxBytes);
  const int last_column = width - 1;
  // The cursor is always on the grid; at the right edge after drawing the
  // last column it waits there (pending) and the next character wraps first.
  int x = 0;
  int y = 0;
  bool pending = false;
  int sx = 0;
  int sy = 0;
  int highest = 0;   // the lowest row the cursor stood on
  int written = -1;  // the lowest row anything was written on
  bool ice = false;
  bool row_limit = false;
  Pen pen;
  uint8_t attr = attribute(pen);

  // Whole rows that an erase blanks are blanked when they are next written,
  // or at the end: repeated erases of a tall screen cost one store a row.
  // The cell they get is its character and attribute; 0 for none (a blank
  // is never character 0).
  std::array<uint16_t, kStandardArtRows> row_fill;
  std::fill_n(row_fill.begin(), rows, uint16_t{0});

  auto row_at = [&](int r) { return art + static_cast<size_t>(r) * stride; };
  auto settle = [&](int r) {
    if (row_fill[r] != 0) {
      fill_cells(row_at(r), width, static_cast<uint8_t>(row_fill[r]),
                 static_cast<uint8_t>(row_fill[r] >> 8));
      row_fill[r] = 0;
    }
  };
  // Moves the cursor to row r; false when that is below the grid, which
  // ends the decoding.
  auto go_to_row = [&](int r) {
    if (r >= rows) {
      row_limit = true;
      return false;
    }
    y = r;
    highest = std::max(highest, y);
    return true;
  };
  auto erase_cells = [&](int r, int from, int to) {
    settle(r);
    fill_cells(row_at(r) + 2 * from, to - from + 1, kBlank, attr);
    written = std::max(written, r);
  };
  auto erase_rows = [&](int from, int to) {
    const uint16_t blank = static_cast<uint16_t>(kBlank | attr << 8);
    for (int r = from; r <= to; ++r) row_fill[r] = blank;
  };

  while (p < end && !row_limit) {
    const uint8_t c = *p;
    if (!kRunStops[c]) {
      if (pending) {
        pending = false;
        x = 0;
        if (!go_to_row(y + 1)) break;
      }
      settle(y);
      // A run of plain characters up to the right edge.
      const size_t room = static_cast<size_t>(width - x);
      const uint8_t* const run_end =
          p + std::min(room, static_cast<size_t>(end - p));
      const uint8_t* const q =
          copy_plain_run(p, run_end, kRunStops, row_at(y) + 2 * x, attr);
      x += static_cast<int>(q - p);
      p = q;
      written = std::max(written, y);
      if (x > last_column) {
        x = last_column;
        pending = true;
      }
      continue;
    }

    if (c == kEndOfFile) break;
    if (c == kLineFeed) {
      ++p;
      pending = false;
      x = 0;
      if (!go_to_row(y + 1)) break;
      continue;
    }
    if (c == kCarriageReturn) {
      ++p;
      pending = false;
      x = 0;
      continue;
    }
    if (c == kTab) {
      ++p;
      pending = false;
      x = std::min((x / kTabStop + 1) * kTabStop, last_column);
      continue;
    }

    // ESC. One that starts no control sequence is passed over.
    if (end - p < 2 || p[1] != '[') {
      ++p;
      continue;
    }
    // ESC [, parameter bytes 0x30-0x3F, intermediate bytes 0x20-0x2F, one
    // final byte 0x40-0x7E. Other bytes inside are passed over.
    const uint8_t* q = p + 2;
    uint8_t marker = 0;  // the first private marker: < = > ?
    bool intermediate = false;
    for (; q < end; ++q) {
      const SequenceByte kind = kSequenceBytes[*q];
      if (kind == kFinal) break;
      if (kind == kMarker && marker == 0) marker = *q;
      if (kind == kIntermediate) intermediate = true;
    }
    if (q == end) break;  // cut off before its final byte: no effect
    const uint8_t final_byte = *q;
    Parameters parameters(p + 2, q);
    p = q + 1;
    if (intermediate) continue;
    if (marker != 0) {
      // Of the private modes only iCE colours: ESC[?33h on, ESC[?33l off.
      if (marker == '?' && (final_byte == 'h' || final_byte == 'l')) {
        int mode = -1, more = -1;
        parameters.next(&mode);
        if (mode == 33 && !parameters.next(&more)) ice = final_byte == 'h';
      }
      continue;
    }

    switch (final_byte) {
      case 'A':  // CUU, cursor up
        pending = false;
        y = std::max(y - count_of(parameters.next_or(1)), 0);
        break;
      case 'B':  // CUD, cursor down
        pending = false;
        go_to_row(y + count_of(parameters.next_or(1)));
        break;
      case 'C':  // CUF, cursor forward
        pending = false;
        x = std::min(x + count_of(parameters.next_or(1)), last_column);
        break;
      case 'D':  // CUB, cursor back
        pending = false;
        x = std::max(x - count_of(parameters.next_or(1)), 0);
        break;
      case 'H':    // CUP, cursor position
      case 'f': {  // HVP, the same
        pending = false;
        const int row = count_of(parameters.next_or(1)) - 1;
        const int column = count_of(parameters.next_or(1)) - 1;
        x = std::min(column, last_column);
        go_to_row(row);
        break;
      }
      case 's':  // save cursor position
        sx = x;
        sy = y;
        break;
      case 'u':  // restore cursor position
        pending = false;
        x = sx;
        y = sy;
        break;
      case 'J': {  // ED, erase in display: the rows in use so far
        const int bottom = std::max(highest, written);
        switch (parameters.next_or(0)) {
          case 0:
            erase_cells(y, x, last_column);
            erase_rows(y + 1, bottom);
            break;
          case 1:
            erase_rows(0, y - 1);
            erase_cells(y, 0, x);
            break;
          case 2:
            erase_rows(0, bottom);
            x = 0;
            y = 0;
            pending = false;
            break;
          default:
            break;
        }
        break;
      }
      case 'K':  // EL, erase in line
        switch (parameters.next_or(0)) {
          case 0:
            erase_cells(y, x, last_column);
            break;
          case 1:
            erase_cells(y, 0, x);
            break;
          case 2:
            erase_cells(y, 0, last_column);
            break;
          default:
            break;
        }
        break;
      case 'm': {  // SGR, every parameter in order, an empty one being 0
        // 38 and 48 take a colour of their own: ;5;n from the 256-colour
        // palette, ;2;r;g;b in 24 bits, each to the nearest text colour.
        // Their values are never read as renditions; after any other kind
        // the rest of the sequence cannot be told apart and is passed over.
        enum {
          kRendition,
          kKind,
          kIndexed,
          kDirect,
          kPassOver
        } want = kRendition;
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
                apply_standard_sgr(pen, v);
              }
              break;
            case kKind:
              want = v == 5 ? kIndexed : v == 2 ? kDirect : kPassOver;
              component = 0;
              break;
            case kIndexed:
              if (v <= 255) (for_back ? pen.back : pen.fore) = kColour256[v];
              want = kRendition;
              break;
            case kDirect:
              rgb[component++] = std::min(v, 255);
              if (component == 3) {
                (for_back ? pen.back : pen.fore) =
                    nearest_text_colour(rgb[0], rgb[1], rgb[2]);
                want = kRendition;
              }
              break;
            case kPassOver:
              break;
          }
        }
        attr = attribute(pen);
        break;
      }
      default:  // every other final: no effect
        break;
    }
  }

  // Erases reach no lower than the rows in use.
  const int bottom = std::max(highest, written);
  for (int r = 0; r <= bottom; ++r) settle(r);
  result.ice = ice;
  const int last = row_limit ? rows - 1 : std::max(highest, written + 1);
  result.last_row = static_cast<int16_t>(std::min(last, rows - 1));
  return result;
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

StandardArt place_bin_cells(const uint8_t* cells, size_t length, int file_width,
                            uint8_t* art, size_t art_bytes) {
  StandardArt result;
  file_width = std::max(file_width, 1);
  const int width = std::clamp(file_width, kArtColumns, kStandardMaxColumns);
  result.width = static_cast<int16_t>(width);
  const size_t stride = static_cast<size_t>(width) * 2;
  const size_t rows = std::min<size_t>(kStandardArtRows, art_bytes / stride);
  const size_t file_row = static_cast<size_t>(file_width) * 2;
  const size_t kept = static_cast<size_t>(std::min(file_width, width)) * 2;
  size_t filled = 0;
  if (cells != nullptr && art != nullptr) {
    for (; filled < rows && filled * file_row < length; ++filled) {
      const size_t from = filled * file_row;
      std::memcpy(art + filled * stride, cells + from,
                  std::min(kept, length - from));
    }
  }
  result.last_row = static_cast<int16_t>(
      std::min(std::max<size_t>(filled, kBinMinRows), rows));
  return result;
}

StandardArt place_bin_standard(const uint8_t* file, size_t length, uint8_t* art,
                               size_t art_bytes) {
  if (file == nullptr) length = 0;
  const SauceInfo sauce = read_sauce(file, length);
  StandardArt result = place_bin_cells(file, sauce.data_length,
                                       sauce_bin_width(sauce), art, art_bytes);
  result.ice = sauce_ice(sauce);
  return result;
}

}  // namespace art
