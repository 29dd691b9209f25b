// ArtWorx ADF: a version byte, the 64 registers of an EGA palette (6-bit
// red, green, blue), a font of 256 characters 16 lines high, then rows of
// 80 cells.
#include <string>

#include "art/private/cell_grid.h"
#include "art/private/format_loaders.h"
#include "platform/vga.h"

namespace art {
namespace {

constexpr size_t kRegisters = 64;
constexpr size_t kPaletteBytes = 3 * kRegisters;
constexpr int kFontHeight = 16;
constexpr size_t kFontBytes = 256 * kFontHeight;
constexpr size_t kCellsAt = 1 + kPaletteBytes + kFontBytes;
constexpr int kColumns = 80;

}  // namespace

void load_adf(const uint8_t* bytes, size_t length, ArtBuffer buffer,
              LoadedArt& art) {
  if (length < kCellsAt)
    return mark_unreadable(art, "ADF file cut short before its cells");
  if (length < kCellsAt + 2)
    return mark_unreadable(art, "ADF file has no cells");
  // Text colour n shows the register the standard attribute palette gives
  // it, as on the EGA and VGA.
  ArtPalette palette;
  for (int n = 0; n < 16; ++n) {
    const uint8_t* reg =
        bytes + 1 + 3 * size_t{pc::kStandardAttributePalette[n]};
    for (int c = 0; c < 3; ++c) palette[n][c] = reg[c] & 0x3F;
  }
  art.palette = palette;
  ArtFont font;
  font.count = 256;
  font.height = kFontHeight;
  font.bits.assign(bytes + 1 + kPaletteBytes, bytes + kCellsAt);
  art.font = std::move(font);

  CellGrid grid(buffer, kColumns);
  CellStream out(grid, kColumns);
  const size_t cells = (length - kCellsAt) / 2;
  out.put_cells(bytes + kCellsAt, cells);
  art.width = static_cast<int16_t>(grid.width());
  art.last_row = static_cast<int32_t>(out.rows_begun());
  // ADF pieces are drawn with bright backgrounds.
  art.ice = true;
  const size_t rows = (cells + kColumns - 1) / kColumns;
  if (rows > static_cast<size_t>(grid.rows())) {
    art.notice = "ADF art of " + std::to_string(rows) + " rows: the first " +
                 std::to_string(grid.rows()) + " shown";
  }
}

}  // namespace art
