/*
 * Works out the grid of tiles for a picture size and paints it into a caller's pixel buffer,
 * 0x00RRGGBB and layout.width pixels a line. gallery_layout comes first, since the drawing of
 * lines and tiles and the hit test take their positions from its result. Painting goes back to
 * front: background, placeholder, picture, folder mark, name, then the highlight's frame. Nothing
 * is kept between calls, so each draw clears its own area before painting.
 */
#include "program/gallery_sheet.h"

#include <algorithm>

#include "menu/browse_screen.h"

namespace program {

namespace {

// Clips the box to the picture first, so a box that runs over an edge paints only the part inside.
void fill(uint32_t* pixels, int width, int height, int x, int y, int w, int h,
          uint32_t colour) {
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = std::min(x + w, width), y1 = std::min(y + h, height);
  for (int row = y0; row < y1; ++row)
    std::fill(pixels + static_cast<size_t>(row) * width + x0,
              pixels + static_cast<size_t>(row) * width + x1, colour);
}

// A frame `thick` pixels wide just outside the box (x, y, w, h).
void frame(uint32_t* pixels, int width, int height, int x, int y, int w, int h,
           int thick, uint32_t colour) {
  fill(pixels, width, height, x - thick, y - thick, w + 2 * thick, thick,
       colour);
  fill(pixels, width, height, x - thick, y + h, w + 2 * thick, thick, colour);
  fill(pixels, width, height, x - thick, y, thick, h, colour);
  fill(pixels, width, height, x + w, y, thick, h, colour);
}

}  // namespace

// The early test matters because division rounds towards zero: a pixel just left of the grid would
// otherwise land in column 0. The remainder test rejects the gap between columns; with 150 wide
// tiles and a gap of 8, x = 160 gives 152 and hits nothing, while x = 166 starts column 1.
int GalleryLayout::tile_at(int x, int y, int top_row, int count) const {
  if (x < gap || y < title_height + gap) return -1;
  const int column = (x - gap) / column_pitch();
  const int row = (y - title_height - gap) / row_pitch();
  if (column >= columns || (x - gap) % column_pitch() >= tile_width ||
      row >= rows_shown)
    return -1;
  const int k = (top_row + row) * columns + column;
  // The last row may be part full: with 10 tiles in 4 columns, row 2 column 2 gives k = 10, which
  // is no tile.
  return k < count ? k : -1;
}

GalleryLayout gallery_layout(pc::PixelSize size) {
  GalleryLayout l;
  l.width = size.width;
  l.height = size.height;
  const int aimed = kAimedTileWidth + l.gap;
  // Adding half of `aimed` rounds to the nearest count. A width of 640 gives 744 / 208 = 3, raised
  // to 4 columns; each tile is then (640 - 5 * 8) / 4 = 150 wide.
  l.columns =
      std::clamp((size.width + aimed / 2) / aimed, kLeastColumns, kMostColumns);
  l.tile_width =
      std::max((size.width - l.gap * (l.columns + 1)) / l.columns, 8);
  l.picture_height = l.tile_width * pc::kScanLines / (8 * pc::kScreenColumns);
  // Must follow picture_height, which row_pitch() reads.
  l.rows_shown = std::max(
      (size.height - l.title_height - l.status_height - l.gap) / l.row_pitch(),
      1);
  return l;
}

void draw_glyphs(const std::vector<uint8_t>& text, int x, int y, int cells,
                 uint32_t colour, uint32_t background, const pc::RomFont& font,
                 uint32_t* pixels, int width, int height) {
  const int count = std::min(static_cast<int>(text.size()), cells);
  for (int i = 0; i < count; ++i) {
    const auto& glyph = font[text[static_cast<size_t>(i)]];
    for (int line = 0; line < pc::kCellLines; ++line) {
      const int py = y + line;
      if (py < 0 || py >= height) continue;
      for (int dot = 0; dot < 8; ++dot) {
        const int px = x + 8 * i + dot;
        if (px < 0 || px >= width) continue;
        // The top bit of a glyph's byte is its leftmost dot. Clear bits are painted too, so a
        // glyph covers what was under it.
        pixels[static_cast<size_t>(py) * width + px] =
            (glyph[static_cast<size_t>(line)] >> (7 - dot) & 1) ? colour
                                                                : background;
      }
    }
  }
}

void draw_gallery_line(const std::vector<uint8_t>& text, int y, uint32_t colour,
                       const GalleryLayout& l, const pc::RomFont* font,
                       uint32_t* pixels, int height) {
  fill(pixels, l.width, height, 0, y, l.width, l.title_height,
       kGalleryBackground);
  // Starting 2 lines down centres a 16 line glyph in the 20 line strip.
  if (font != nullptr)
    draw_glyphs(text, l.gap, y + 2, (l.width - 2 * l.gap) / 8, colour,
                kGalleryBackground, *font, pixels, l.width, height);
}

void draw_gallery_tiles(const GalleryLayout& l,
                        const std::vector<GalleryTile>& tiles, int top_row,
                        int rows, int highlighted, const pc::RomFont* font,
                        uint32_t* pixels, int height) {
  const int grid_top = l.title_height;
  // The extra gap is the one above the first row; clearing it all also wipes the frame of an
  // earlier highlight.
  fill(pixels, l.width, height, 0, grid_top, l.width,
       std::min(rows * l.row_pitch() + l.gap, height - grid_top),
       kGalleryBackground);
  const int first = top_row * l.columns;
  const int end =
      std::min(static_cast<int>(tiles.size()), (top_row + rows) * l.columns);
  for (int k = first; k < end; ++k) {
    const GalleryTile& tile = tiles[static_cast<size_t>(k)];
    const int x = l.tile_x(k), y = l.tile_y(k, top_row);
    fill(pixels, l.width, height, x, y, l.tile_width, l.picture_height,
         kGalleryPlaceholder);
    if (tile.picture != nullptr) {
      const pc::Thumbnail& p = *tile.picture;
      // A picture smaller than the tile leaves placeholder showing at its right and bottom; a
      // larger one is cropped.
      const int w = std::min(p.width, l.tile_width);
      const int h = std::min(p.height, l.picture_height);
      for (int row = 0; row < h && y + row < height; ++row)
        std::copy_n(p.pixels.data() + static_cast<size_t>(row) * p.width, w,
                    pixels + static_cast<size_t>(y + row) * l.width + x);
    }
    if (tile.container) {
      // A folder's tab over the top left corner.
      fill(pixels, l.width, height, x, y, std::max(l.tile_width / 3, 8), 6,
           kGalleryMark);
      fill(pixels, l.width, height, x, y + 6, l.tile_width, 2, kGalleryMark);
    }
    const bool lit = k == highlighted;
    const int name_y = y + l.picture_height;
    fill(pixels, l.width, height, x, name_y, l.tile_width, l.name_lines,
         lit ? kGalleryHighlight : kGalleryBackground);
    if (font != nullptr)
      draw_glyphs(
          menu::fit_glyphs(tile.name, static_cast<size_t>(l.tile_width / 8)), x,
          name_y, l.tile_width / 8, lit ? kGalleryBackground : kGalleryName,
          lit ? kGalleryHighlight : kGalleryBackground, *font, pixels, l.width,
          height);
    // The 3 pixel frame fits in the 8 pixel gap, so tiles drawn later don't paint over it.
    if (lit)
      frame(pixels, l.width, height, x, y, l.tile_width,
            l.picture_height + l.name_lines, 3, kGalleryHighlight);
  }
}

}  // namespace program
