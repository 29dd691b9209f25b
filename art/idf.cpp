// iCE Draw IDF: a 12-byte header (0x04, "1.4", then the bounds x1, y1, x2,
// y2), cells packed in runs, and at the end a font of 256 characters 16
// lines high and a palette of 16 6-bit colours.
#include <cstring>
#include <string>

#include "art/private/cell_grid.h"
#include "art/private/format_loaders.h"

namespace art {
namespace {

constexpr size_t kHeaderBytes = 12;
constexpr int kFontHeight = 16;
constexpr size_t kFontBytes = 256 * kFontHeight;
constexpr size_t kPaletteBytes = 48;
constexpr size_t kTrailerBytes = kFontBytes + kPaletteBytes;

}  // namespace

void load_idf(const uint8_t* bytes, size_t length, ArtBuffer buffer,
              LoadedArt& art) {
  if (length < kHeaderBytes || std::memcmp(bytes,
                                           "\x04"
                                           "1.4",
                                           4) != 0)
    return mark_unreadable(art, "not an IDF file: no iCE Draw header");
  const int x1 = read_u16(bytes + 4);
  const int x2 = read_u16(bytes + 8);
  if (x2 < x1)
    return mark_unreadable(art, "IDF header gives impossible bounds");
  if (length < kHeaderBytes + kTrailerBytes)
    return mark_unreadable(art, "IDF file cut short: no font and palette");
  const int width = x2 - x1 + 1;
  const uint8_t* const end = bytes + length - kTrailerBytes;

  ArtFont font;
  font.count = 256;
  font.height = kFontHeight;
  font.bits.assign(end, end + kFontBytes);
  art.font = std::move(font);
  art.palette = read_palette(end + kFontBytes);
  art.ice = true;

  // A cell is a character and an attribute; the pair 0x01 0x00 instead
  // starts a run: a 16-bit count, then the cell it repeats.
  CellGrid grid(buffer, width);
  CellStream out(grid, width);
  const uint8_t* p = bytes + kHeaderBytes;
  bool whole = true;
  while (end - p >= 2 && !out.full()) {
    if (p[0] == 1 && p[1] == 0) {
      if (end - p < 6) {
        whole = false;
        break;
      }
      const int count = read_u16(p + 2);
      for (int i = 0; i < count && !out.full(); ++i) out.put(p[4], p[5]);
      p += 6;
    } else {
      out.put(p[0], p[1]);
      p += 2;
    }
  }
  art.width = static_cast<int16_t>(grid.width());
  art.last_row = static_cast<int32_t>(out.rows_begun());
  if (art.last_row == 0 && grid.rows() > 0)
    return mark_unreadable(art, "IDF file has no cells");
  if (!whole) {
    art.notice = "IDF file cut short inside a run";
  } else if (out.full() && end - p >= 2) {
    art.notice = "IDF art longer than " + std::to_string(grid.rows()) +
                 " rows: the first ones shown";
  }
}

}  // namespace art
