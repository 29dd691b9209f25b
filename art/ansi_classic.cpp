// The classic ANSI decoding: a small part of ANSI X3.64 as drawn for
// 80-column PC text screens, on a grid of at most 400 rows.
#include <algorithm>
#include <array>
#include <cstdint>

#include "art/ansi_decoder.h"
#include "art/art.h"
#include "art/private/cell_runs.h"

namespace art {
namespace {

constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint8_t kEndOfFile = 0x1A;
constexpr uint8_t kEscape = 0x1B;

constexpr int kLastColumn = kArtColumns - 1;
constexpr int kRowBytes = kArtColumns * 2;

// Far enough above or left of the grid that no file brings the cursor back,
// near enough that moving further never overflows an int.
constexpr int64_t kFarOff = -1'000'000'000;

// ANSI colour numbers (black, red, green, yellow, blue, magenta, cyan,
// white) as text-mode colours: bits 0 and 2 exchanged.
constexpr int kTextColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The bytes that end a run of plain characters.
constexpr std::array<bool, 256> kRunStops = [] {
  std::array<bool, 256> stops{};
  stops[kLineFeed] = stops[kCarriageReturn] = true;
  stops[kEndOfFile] = stops[kEscape] = true;
  return stops;
}();
static_assert(stops_only_controls(kRunStops));

// What a byte inside an escape sequence is. Bytes of no class are skipped.
enum SequenceByte : uint8_t { kSkipped, kDigit, kSeparator, kFinal };

constexpr std::array<SequenceByte, 256> kSequenceBytes = [] {
  std::array<SequenceByte, 256> kinds{};
  for (int c = '0'; c <= '9'; ++c) kinds[c] = kDigit;
  kinds[';'] = kSeparator;
  for (char c : {'H', 'f', 'A', 'B', 'C', 'D', 's', 'u', 'J', 'K', 'm', 'h'})
    kinds[static_cast<uint8_t>(c)] = kFinal;
  return kinds;
}();

uint8_t attribute(const AnsiState& s) {
  return static_cast<uint8_t>(s.back * 16 + s.fore);
}

int moved_back(int position, int distance) {
  return static_cast<int>(
      std::max<int64_t>(int64_t{position} - distance, kFarOff));
}

// Row or column of a cursor position parameter: counted from 1, 0 meaning 1.
int from_one(int value) { return std::max(value, 1) - 1; }

}  // namespace

void apply_sgr(AnsiState* state, int value) {
  AnsiState& s = *state;
  switch (value) {
    case 0:  // normal
      s.fore = 7;
      s.back = 0;
      break;
    case 1:  // bold: the bright half of the colours
      if (s.fore < 8) s.fore += 8;
      break;
    case 7:  // reverse video, as black on light grey
      s.fore = 0;
      s.back = 7;
      break;
    case 8:  // concealed
      s.fore = 0;
      s.back = 0;
      break;
    default:
      if (value >= 30 && value <= 37) {
        s.fore = kTextColour[value - 30] + (s.fore >= 8 ? 8 : 0);
      } else if (value >= 40 && value <= 47) {
        s.back = kTextColour[value - 40];
      }
      break;
  }
}

void checkcolor(int value) { apply_sgr(&ansi_state, value); }

void decode_classic(const uint8_t* bytes, size_t length, uint8_t* art,
                    int16_t* last_row, AnsiState* state) {
  AnsiState& s = *state;
  const uint8_t* p = bytes;
  const uint8_t* const end = bytes + std::min(length, kClassicMaxBytes);
  int x = 0;  // cursor column, from 0
  int y = 0;  // cursor row, from 0
  int highest = *last_row;
  uint8_t attr = attribute(s);

  // A cell is written only on the grid. Every step starts with x <= 79 and
  // y <= 399 (the end-of-step checks see to that); a move up or left may take
  // the cursor off the grid, from where a later move can bring it back.
  auto on_grid = [&] {
    return static_cast<unsigned>(x) <= kLastColumn &&
           static_cast<unsigned>(y) < kArtRows;
  };
  auto put = [&](uint8_t c) {
    if (on_grid()) {
      uint8_t* cell = art + y * kRowBytes + x * 2;
      cell[0] = c;
      cell[1] = attr;
    }
    ++x;
  };

  while (p < end) {
    const uint8_t c = *p;
    if (!kRunStops[c]) {
      if (on_grid()) {
        // A run of plain characters up to the end of the row: the
        // end-of-step checks can change nothing before its last byte.
        const size_t room = static_cast<size_t>(kArtColumns - x);
        const uint8_t* const run_end =
            p + std::min(room, static_cast<size_t>(end - p));
        uint8_t* cell = art + y * kRowBytes + x * 2;
        cell[0] = c;
        cell[1] = attr;
        cell += 2;
        const uint8_t* q = p + 1;
        // In shaded art a run is mostly one or two characters long: the
        // copy made for lines of text is entered only past the second.
        if (q < run_end && !kRunStops[*q])
          q = copy_plain_run(q, run_end, kRunStops, cell, attr);
        x += static_cast<int>(q - p);
        p = q;
      } else {
        ++x;
        ++p;
      }
    } else if (c == kLineFeed) {
      ++y;
      x = 0;
      ++p;
    } else if (c == kCarriageReturn) {
      x = 0;
      ++p;
    } else if (c == kEndOfFile) {
      break;
    } else if (end - p < 2 || p[1] != '[') {
      // An ESC that starts no sequence is drawn like any other byte.
      put(c);
      ++p;
    } else {
      // ESC [ parameters final: the fields hold three digits each; digits
      // after the third, and the digits of a fifth or later parameter, are
      // counted but stored nowhere.
      int field[4] = {0, 0, 0, 0};
      int n = 0;                     // digits of the current parameter
      int numbers = 0;               // index of the parameter being read
      bool we_have_numbers = false;  // a digit anywhere in the sequence
      const uint8_t* q = p + 2;
      while (q < end && kSequenceBytes[*q] != kFinal) {
        const uint8_t b = *q++;
        if (kSequenceBytes[b] == kDigit) {
          we_have_numbers = true;
          if (numbers < 4 && n < 3)
            field[numbers] = field[numbers] * 10 + (b - '0');
          ++n;
        } else if (kSequenceBytes[b] == kSeparator) {
          n = 0;
          ++numbers;
        }
      }
      if (q == end) break;  // cut off before its final letter: no effect
      const uint8_t final_letter = *q;
      p = q + 1;
      s.i1 = field[0];
      s.i2 = field[1];
      s.i3 = field[2];
      s.i4 = field[3];
      switch (final_letter) {
        case 'A':  // CUU, cursor up
          y = we_have_numbers ? moved_back(y, s.i1) : moved_back(y, 1);
          break;
        case 'B':  // CUD, cursor down
          y += we_have_numbers ? s.i1 : 1;
          break;
        case 'C':  // CUF, cursor forward
          x += we_have_numbers ? s.i1 : 1;
          break;
        case 'D':  // CUB, cursor back; 255 is the art editors' "column 0"
          if (!we_have_numbers) {
            x = moved_back(x, 1);
          } else if (s.i1 == 255) {
            x = 0;
          } else {
            x = moved_back(x, s.i1);
          }
          break;
        case 'H':  // CUP, cursor position
        case 'f':  // HVP, the same position by another name
          if (!we_have_numbers) {
            y = 0;
            x = 0;
          } else if (numbers == 0) {
            y = from_one(s.i1);
          } else if (numbers == 1) {
            y = from_one(s.i1);
            x = from_one(s.i2);
          }
          break;
        case 's':  // save cursor position
          s.sx = x;
          s.sy = y;
          break;
        case 'u':  // restore cursor position
          x = s.sx;
          y = s.sy;
          break;
        case 'm':  // SGR, up to four values
          if (numbers < 4) {
            const int values[4] = {s.i1, s.i2, s.i3, s.i4};
            for (int k = 0; k <= numbers; ++k) apply_sgr(&s, values[k]);
            attr = attribute(s);
          }
          break;
        default:  // 'J' (erase display), 'K' (erase line), 'h' (set mode)
          break;
      }
    }

    // End of the step: wrap, highest row, row limit.
    if (x > kLastColumn) {
      ++y;
      x = 0;
    }
    if (y > highest) highest = y;
    if (highest >= kArtRows) {
      highest = kArtRows - 1;
      break;
    }
  }
  *last_row = static_cast<int16_t>(highest);
}

}  // namespace art
