// Plain text in code page 437: light grey on black, tab stops every 8
// columns, lines longer than the width wrapped onto the next row. Every
// byte but CR, LF, tab and the end-of-file mark 0x1A is a character.
#include <algorithm>

#include "art/private/cell_grid.h"
#include "art/private/format_loaders.h"

namespace art {
namespace {

constexpr uint8_t kTextAttribute = 0x07;
constexpr int kTabStop = 8;
constexpr uint8_t kEndOfFile = 0x1A;

}  // namespace

void load_plain_text(const uint8_t* bytes, size_t length, ArtBuffer buffer,
                     LoadedArt& art) {
  const SauceInfo& sauce = art.sauce;
  const int width =
      sauce.present && sauce.data_type == kSauceCharacter && sauce.tinfo1 > 0
          ? std::min<int>(sauce.tinfo1, kStandardMaxColumns)
          : kArtColumns;
  CellGrid grid(buffer, width);
  int row = 0, col = 0;
  for (size_t i = 0; i < length && row < grid.rows(); ++i) {
    const uint8_t ch = bytes[i];
    if (ch == '\n') {
      if (row + 1 >= grid.rows()) break;
      ++row;
      col = 0;
    } else if (ch == '\r') {
      col = 0;
    } else if (ch == kEndOfFile) {
      break;
    } else if (ch == '\t') {
      col = std::min((col / kTabStop + 1) * kTabStop, width);
    } else {
      if (col >= width) {  // a line full to its end goes on below
        if (row + 1 >= grid.rows()) break;
        ++row;
        col = 0;
      }
      grid.put(row, col++, ch, kTextAttribute);
    }
  }
  art.width = static_cast<int16_t>(grid.width());
  // Like ANSI art, as many rows as the text has lines, blank ones too.
  art.last_row = static_cast<int32_t>(std::max(grid.rows_written(), row));
}

}  // namespace art
