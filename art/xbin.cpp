// XBIN: an 11-byte header ("XBIN", 0x1A, width, height, font height,
// flags), then a palette of 16 6-bit colours and a font when the flags say
// so, then width * height cells, raw or in runs.
#include <cstring>
#include <string>

#include "art/private/cell_grid.h"
#include "art/private/format_loaders.h"

namespace art {
namespace {

constexpr size_t kHeaderBytes = 11;
constexpr size_t kPaletteBytes = 48;
constexpr uint8_t kHasPalette = 0x01;
constexpr uint8_t kHasFont = 0x02;
constexpr uint8_t kCompressed = 0x04;
constexpr uint8_t kNonBlink = 0x08;  // attribute bit 7 a bright background
constexpr uint8_t kFont512 = 0x10;
constexpr int kDefaultFontHeight = 16;
constexpr int kMaxFontHeight = 32;

// A run starts with a byte whose top two bits say what repeats and whose
// low six bits are its length less one: 0 cells in full, 1 one character
// with attributes, 2 one attribute with characters, 3 one cell repeated.
// Returns false when the data ends inside a run.
bool unpack_runs(const uint8_t* p, const uint8_t* end, size_t cells,
                 CellStream& out) {
  while (cells > 0 && p < end && !out.full()) {
    const int type = *p >> 6;
    size_t count = std::min<size_t>((*p & 0x3F) + 1u, cells);
    ++p;
    cells -= count;
    const size_t left = static_cast<size_t>(end - p);
    switch (type) {
      case 0:
        if (left < 2 * count) return false;
        out.put_cells(p, count);
        p += 2 * count;
        break;
      case 1:
        if (left < 1 + count) return false;
        for (size_t i = 0; i < count; ++i) out.put(p[0], p[1 + i]);
        p += 1 + count;
        break;
      case 2:
        if (left < 1 + count) return false;
        for (size_t i = 0; i < count; ++i) out.put(p[1 + i], p[0]);
        p += 1 + count;
        break;
      default:
        if (left < 2) return false;
        for (size_t i = 0; i < count; ++i) out.put(p[0], p[1]);
        p += 2;
        break;
    }
  }
  return cells == 0 || out.full();
}

}  // namespace

void load_xbin(const uint8_t* bytes, size_t length, ArtBuffer buffer,
               LoadedArt& art) {
  if (length < kHeaderBytes || std::memcmp(bytes, "XBIN\x1a", 5) != 0)
    return mark_unreadable(art, "not an XBIN file: no XBIN header");
  const int width = read_u16(bytes + 5);
  const int height = read_u16(bytes + 7);
  const int font_height = bytes[9] == 0 ? kDefaultFontHeight : bytes[9];
  const uint8_t flags = bytes[10];
  if (width == 0 || height == 0)
    return mark_unreadable(art,
                           "XBIN header gives no cells (width or height 0)");
  size_t at = kHeaderBytes;
  if (flags & kHasPalette) {
    if (length - at < kPaletteBytes)
      return mark_unreadable(art, "XBIN file cut short in its palette");
    art.palette = read_palette(bytes + at);
    at += kPaletteBytes;
  }
  if (flags & kHasFont) {
    if (font_height > kMaxFontHeight)
      return mark_unreadable(art, "XBIN font taller than 32 scan lines");
    ArtFont font;
    font.count = (flags & kFont512) ? 512 : 256;
    font.height = font_height;
    const size_t font_bytes = static_cast<size_t>(font.count) * font_height;
    if (length - at < font_bytes)
      return mark_unreadable(art, "XBIN file cut short in its font");
    font.bits.assign(bytes + at, bytes + at + font_bytes);
    art.font = std::move(font);
    at += font_bytes;
  }
  art.ice = (flags & kNonBlink) != 0;

  CellGrid grid(buffer, width);
  CellStream out(grid, width);
  const size_t cells = static_cast<size_t>(width) * height;
  bool whole = true;
  if (flags & kCompressed) {
    whole = unpack_runs(bytes + at, bytes + length, cells, out);
  } else {
    const size_t stored = (length - at) / 2;
    out.put_cells(bytes + at, std::min(stored, cells));
    whole = stored >= cells;
  }
  art.width = static_cast<int16_t>(grid.width());
  art.last_row = static_cast<int32_t>(out.rows_begun());
  if (art.last_row == 0 && grid.rows() > 0)
    return mark_unreadable(art, "XBIN file cut short before its first cell");
  if (!whole) {
    art.notice = "XBIN file cut short: " + std::to_string(art.last_row) +
                 " of " + std::to_string(height) + " rows";
  } else if (height > grid.rows()) {
    art.notice = "XBIN art of " + std::to_string(height) + " rows: the first " +
                 std::to_string(grid.rows()) + " shown";
  } else if (width > grid.width()) {
    art.notice = "XBIN art of " + std::to_string(width) +
                 " columns: the first " + std::to_string(grid.width()) +
                 " shown";
  }
}

}  // namespace art
