// The gallery's picture: a grid of tiles, each the top of a piece with its
// name under it, laid out for a picture of some size and drawn into its
// pixels. The gallery on the screen and the contact sheet of export both
// draw through here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc.h"

namespace program {

// Where everything goes in a picture `width` pixels wide.
struct GalleryLayout {
  int width = 0;           // the picture
  int height = 0;          // the screen's; the sheet's is sheet_height
  int columns = 4;         // tiles a row, 4 to 8
  int gap = 8;             // between tiles and at the edges
  int tile_width = 0;      // a tile's picture (and name) width
  int picture_height = 0;  // the top of a piece shown
  int name_lines = 16;     // the name under it, one line of 8x16 glyphs
  int title_height = 20;   // the line above the grid
  int status_height = 20;  // the line below it (the screen only)
  int rows_shown = 1;      // whole rows of tiles on the screen

  // The distance from one row of tiles to the next.
  int row_pitch() const { return picture_height + name_lines + gap; }
  int column_pitch() const { return tile_width + gap; }
  // The top left of tile `k` when row `top_row` is the first shown.
  int tile_x(int k) const { return gap + (k % columns) * column_pitch(); }
  int tile_y(int k, int top_row) const {
    return title_height + gap + (k / columns - top_row) * row_pitch();
  }
  // The rows `count` tiles fill, and the height of a sheet of them all.
  int rows_of(int count) const { return (count + columns - 1) / columns; }
  int sheet_height(int count) const {
    return title_height + gap + std::max(rows_of(count), 1) * row_pitch();
  }
  // The tile under pixel (x, y) with `top_row` first, or -1 for none.
  int tile_at(int x, int y, int top_row, int count) const;
};

// The least and most tiles a row, and the width a tile aims at.
constexpr int kLeastColumns = 4;
constexpr int kMostColumns = 8;
constexpr int kAimedTileWidth = 200;

// The layout of a screen (or sheet) of `size`: as many tiles a row as give
// each about kAimedTileWidth pixels, kept to 4 to 8; the picture's height
// that of a 640x400 screen at the tile's width.
GalleryLayout gallery_layout(pc::PixelSize size);

// One tile as drawn.
struct GalleryTile {
  std::vector<uint8_t> name;               // code page 437 glyphs
  bool container = false;                  // a folder or pack: marked
  const pc::Thumbnail* picture = nullptr;  // null: the placeholder
};

// Draws tiles [first, end) of `tiles` with row `top_row` first into
// `pixels` (layout.width a line, 0x00RRGGBB), the grid's area cleared
// first; `highlighted` (or -1) framed. `font` draws the names; without it
// they are left out.
void draw_gallery_tiles(const GalleryLayout& layout,
                        const std::vector<GalleryTile>& tiles, int top_row,
                        int rows, int highlighted, const pc::RomFont* font,
                        uint32_t* pixels, int height);

// Draws a line of text across the picture at `y` (the title, the status
// line), layout.title_height high, on the background; without `font` only
// the background.
void draw_gallery_line(const std::vector<uint8_t>& text, int y, uint32_t colour,
                       const GalleryLayout& layout, const pc::RomFont* font,
                       uint32_t* pixels, int height);

// Writes `text` (code page 437 glyphs) at (x, y) in `colour` on
// `background`, at most `cells` glyphs, into `pixels` of `width` x
// `height`.
void draw_glyphs(const std::vector<uint8_t>& text, int x, int y, int cells,
                 uint32_t colour, uint32_t background, const pc::RomFont& font,
                 uint32_t* pixels, int width, int height);

// The colours of the gallery.
constexpr uint32_t kGalleryBackground = 0x000000;
constexpr uint32_t kGalleryPlaceholder = 0x202020;
constexpr uint32_t kGalleryName = 0xAAAAAA;
constexpr uint32_t kGalleryHighlight = 0xFFFF55;
constexpr uint32_t kGalleryMark = 0x55FFFF;
constexpr uint32_t kGalleryTitle = 0xFFFFFF;

}  // namespace program
