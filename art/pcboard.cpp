// PCBoard art: text with @X colour codes (two hex digits, background then
// foreground) and @CLS@, among the ANSI sequences that PCBoard passed on to
// the caller's terminal. Text with codes alone is drawn here, as the ANSI
// decoder draws text; in a file with ANSI sequences the codes become the
// sequences that do the same, and the ANSI decoder draws the result.
#include <algorithm>
#include <cstring>
#include <string>

#include "art/ansi_decoder.h"
#include "art/private/cell_grid.h"
#include "art/private/format_loaders.h"

namespace art {
namespace {

int hex_digit(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// ANSI's colour numbers run red before blue, the PC's blue before red.
constexpr char kAnsiColour[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

void append_attribute(std::string& out, int attr) {
  const int fore = attr & 0x0F;
  const int back = attr >> 4;
  out += "\x1b[0;";
  if (fore & 8) out += "1;";
  if (back & 8) out += "5;";
  out += '3';
  out += kAnsiColour[fore & 7];
  out += ";4";
  out += kAnsiColour[back & 7];
  out += 'm';
}

bool starts_with(const uint8_t* p, const uint8_t* end, std::string_view s) {
  return static_cast<size_t>(end - p) >= s.size() &&
         std::equal(s.begin(), s.end(), p);
}

int colour_code(const uint8_t* p, const uint8_t* end) {
  if (end - p < 4 || (p[1] != 'X' && p[1] != 'x')) return -1;
  const int back = hex_digit(p[2]);
  const int fore = hex_digit(p[3]);
  return back < 0 || fore < 0 ? -1 : back << 4 | fore;
}

constexpr uint8_t kTab = 0x09;
constexpr uint8_t kEndOfFile = 0x1A;
constexpr int kTabStop = 8;

// The bytes that end a run of characters.
bool ends_run(uint8_t c) {
  return c == '@' || c == '\r' || c == '\n' || c == kTab || c == kEndOfFile;
}

// Text and codes without ANSI sequences, onto a grid: a line full to the
// last column goes on below at its next character; decoding ends at 0x1A
// or when a line feed leaves the grid.
void draw_codes(const uint8_t* p, const uint8_t* const end, LoadedArt& art,
                ArtBuffer buffer) {
  CellGrid grid(buffer, sauce_ansi_width(art.sauce));
  const int width = grid.width();
  int row = 0, col = 0, highest = 0;
  uint8_t attr = 0x07;
  while (p < end && row < grid.rows()) {
    const uint8_t c = *p;
    if (!ends_run(c)) {
      if (col >= width) {
        col = 0;
        if (++row >= grid.rows()) break;
      }
      const uint8_t* const row_end =
          p + std::min<ptrdiff_t>(end - p, width - col);
      const uint8_t* stop = p;
      while (stop < row_end && !ends_run(*stop)) ++stop;
      const int count = static_cast<int>(stop - p);
      uint8_t* cells = grid.span(row, col, count);
      for (int i = 0; i < count; ++i) {
        cells[2 * i] = p[i];
        cells[2 * i + 1] = attr;
      }
      col += count;
      p = stop;
      highest = std::max(highest, row);
      continue;
    }
    if (c == kEndOfFile) break;
    if (c == '\n') {
      col = 0;
      if (++row >= grid.rows()) break;
      highest = std::max(highest, row);
    } else if (c == '\r') {
      col = 0;
    } else if (c == kTab) {
      col = std::min((std::min(col, width - 1) / kTabStop + 1) * kTabStop,
                     width - 1);
    } else if (const int code = colour_code(p, end); code >= 0) {
      attr = static_cast<uint8_t>(code);
      p += 4;
      continue;
    } else if (starts_with(p, end, "@CLS@")) {
      grid.clear();
      row = col = highest = 0;
      p += 5;
      continue;
    } else {  // an @ that starts no code is a character
      if (col >= width) {
        col = 0;
        if (++row >= grid.rows()) break;
      }
      grid.put(row, col++, c, attr);
      highest = std::max(highest, row);
    }
    ++p;
  }
  art.width = static_cast<int16_t>(width);
  art.last_row = static_cast<int32_t>(
      std::min(std::max(highest, grid.rows_written()), grid.rows()));
}

}  // namespace

void load_pcboard(const uint8_t* bytes, size_t length, ArtBuffer buffer,
                  LoadedArt& art) {
  art.ice = sauce_ice(art.sauce);
  if (std::memchr(bytes, 0x1B, length) == nullptr)
    return draw_codes(bytes, bytes + length, art, buffer);
  std::string ansi;
  ansi.reserve(length + length / 2);
  const uint8_t* p = bytes;
  const uint8_t* const end = bytes + length;
  while (p < end) {
    const uint8_t* at = p;
    while (at < end && *at != '@') ++at;
    ansi.append(reinterpret_cast<const char*>(p), static_cast<size_t>(at - p));
    p = at;
    if (p == end) break;
    if (const int code = colour_code(p, end); code >= 0) {
      append_attribute(ansi, code);
      p += 4;
    } else if (starts_with(p, end, "@CLS@")) {
      ansi += "\x1b[2J\x1b[H";
      p += 5;
    } else {
      ansi += '@';
      ++p;
    }
  }
  const auto* const text = reinterpret_cast<const uint8_t*>(ansi.data());
  const int width = sauce_ansi_width(art.sauce);
  const StandardArt placed =
      buffer.growable != nullptr
          ? decode_standard(text, ansi.size(), width, *buffer.growable)
          : decode_standard(text, ansi.size(), width, buffer.cells,
                            buffer.bytes);
  art.width = placed.width;
  art.last_row = placed.last_row;
  art.ice = placed.ice || sauce_ice(art.sauce);
}

}  // namespace art
