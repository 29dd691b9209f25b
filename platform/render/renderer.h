// The shared software renderer: turns the display state a retrace latched
// into the pixels of a VGA text screen, 80 columns by 400 scan lines or as
// many as the mode has.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/backend_settings.h"
#include "platform/machine.h"
#include "platform/render/band_pool.h"
#include "platform/render/font.h"

namespace pc::render {

// What shapes the picture, from the command line.
struct RenderSettings {
  std::string font_file;  // --font; empty: the installed VGA font
  bool nine_dot = false;  // --9dot: 9-dot cells, 720 pixels wide
  // The host's files, which the fonts are read from (the back-end settings
  // carry them); without them no renderer is made.
  const HostFiles* files = nullptr;
};
RenderSettings render_settings(const BackendSettings& settings);
// The settings for drawing `frame`: at the cell width its sequencer gives,
// unless the user chose one.
RenderSettings render_settings(const BackendSettings& settings,
                               const Frame& frame);

using pc::blinking_text_shown;
using pc::cursor_shown;
using pc::dac_to_8bit;

// True when the two frames give the same pixels: a back-end redraws only
// when this is false.
bool same_picture(const Frame& a, const Frame& b);

class Renderer {
 public:
  // Dots per cell are 8, or 9 with the ninth column of the line-drawing
  // characters 0xC0-0xDF repeating the eighth, as a VGA does.
  // The 8x14 and 8x8 ROM fonts come from `rom14` and `rom8` when given, and
  // are otherwise the 8x16 glyphs with lines left out.
  Renderer(const GlyphTable& glyphs, bool nine_dot,
           const SizedGlyphTable* rom14 = nullptr,
           const SizedGlyphTable* rom8 = nullptr);

  // A renderer with the font the settings ask for, or null and the reason.
  // With `wanted`, only those characters need to be drawn right.
  static std::unique_ptr<Renderer> create(const RenderSettings& settings,
                                          std::string* why_not,
                                          const CharacterSet* wanted = nullptr);

  // The picture of the 80x25 mode, and that of `frame`'s mode.
  int width() const { return cell_width_ * kScreenColumns; }
  int height() const { return kScanLines; }
  // A frame of the graphics mode is its picture's size.
  int width(const Frame& frame) const {
    return frame.graphics ? frame.graphics->width : cell_width_ * frame.columns;
  }
  // The picture of a text mode of `screen`'s size in 16-line cells.
  int width(ScreenSize screen) const { return cell_width_ * screen.columns; }
  int height(ScreenSize screen) const { return screen.rows * kCellLines; }
  int height(const Frame& frame) const {
    return frame.graphics ? frame.graphics->height : frame.scan_lines;
  }
  bool nine_dot() const { return cell_width_ == 9; }

  // Draws the frame into `pixels` (0xFFRRGGBB), `pitch` pixels per line,
  // width(frame) x height(frame) of them: its fonts and cell height, and
  // the colour plane's colours where it has them. Lines that the latched
  // rows do not fill stay black. A frame of the graphics mode gives its
  // picture's pixels.
  void render(const Frame& frame, uint32_t* pixels, int pitch) const;

  // Dots of each glyph line, leftmost in the highest bit of the cell width.
  using DotTable = std::array<std::array<uint16_t, kMaxCellLines>, 256>;

  // The glyphs rows of cells are drawn in (render_row_nibbles, render_row_rgb):
  // 256 characters, or 512 of which the second 256 serve the cells whose
  // attribute has bit 3 set, all cells then having 8 foreground colours.
  struct RowFont {
    const DotTable* glyphs = nullptr;
    const DotTable* second = nullptr;        // with 512 characters; else null
    int lines = kCellLines;                  // scan lines a row
    std::shared_ptr<const DotTable> own[2];  // the glyphs of a font of its own
    // The bits of an attribute that give a cell's colours in this font:
    // the foreground's (3 with 512 characters), the background's (4 with
    // bright backgrounds).
    uint8_t foreground_mask() const { return second ? 0x07 : 0x0F; }
    static uint8_t background_mask(bool bright_backgrounds) {
      return bright_backgrounds ? 0x0F : 0x07;
    }
  };
  // The ROM font of `lines` scan lines (16, 14 or 8) in `code_page`, as
  // rom_font gives it.
  RowFont rom_row_font(int lines, int code_page) const;
  // A font of its own: `count` glyphs (256 or 512) of `height` scan lines (1
  // to kMaxCellLines), `height` bytes a glyph with bit 7 the leftmost dot,
  // at this renderer's cell width.
  RowFont own_row_font(const uint8_t* bits, int count, int height) const;

  // Draws one row of `columns` cells (character, attribute) as its 16 scan
  // lines of colour numbers, 4 bits a pixel with the left pixel in the high
  // half of a byte, each line `stride` bytes after the last: the picture
  // render() gives at scan 0 without a cursor, blinking text shown, with
  // bright backgrounds instead of blinking when `bright_backgrounds`.
  void render_row_nibbles(const uint8_t* cells, int columns,
                          bool bright_backgrounds, uint8_t* lines,
                          size_t stride) const;
  // The same in `font`, its scan lines a row.
  void render_row_nibbles(const uint8_t* cells, int columns,
                          bool bright_backgrounds, const RowFont& font,
                          uint8_t* lines, size_t stride) const;
  // The same as 0xFFRRGGBB pixels, `pitch` pixels a line, in the text
  // colours `colours`; where `fore` or `back` (each null, or an entry a cell)
  // holds a colour other than kPlaneTextColour, that cell's foreground or
  // background is that colour, as the colour plane shows it.
  void render_row_rgb(const uint8_t* cells, int columns,
                      bool bright_backgrounds, const RowFont& font,
                      const std::array<uint32_t, 16>& colours,
                      const uint32_t* fore, const uint32_t* back,
                      uint32_t* pixels, size_t pitch) const;
  // The ROM font of `lines` scan lines (16, 14 or 8) in `code_page`, at this
  // renderer's cell width: code page 437's when the installed faces cannot
  // draw that one. Safe to call from several threads.
  const DotTable& rom_font(int lines, int code_page) const;

 private:
  // The dots of a block of the frame's fonts, held for as long as the
  // caller keeps them (another thread may draw other fonts meanwhile).
  std::shared_ptr<const DotTable> dots_of(const Frame& frame, int block) const;
  const DotTable& code_page_dots(int rom, int code_page) const;

  // The ROM font `rom` (0: 8x16, 1: 8x14, 2: 8x8), its face loaded first.
  const DotTable& rom_dots(int rom) const;

  int cell_width_;
  // The host's files, for the faces loaded when first shown; set by create.
  const HostFiles* files_ = nullptr;
  // The ROM fonts: 8x16, 8x14, 8x8. The smaller two are the 8x16 glyphs
  // shrunk until fonts-pc's own faces of them are loaded, when a frame
  // first shows them: rasterising two faces costs more than most exports.
  mutable std::array<DotTable, 3> rom_dots_{};
  std::array<bool, 3> rom_face_pending_{};  // set when the renderer is made
  mutable std::array<std::once_flag, 3> rom_face_loaded_;
  // The loaded blocks of the last font memory drawn, made when first used.
  mutable std::mutex loaded_lock_;  // frames are drawn from several threads
  mutable std::shared_ptr<const FontMemory> cached_fonts_;
  mutable std::array<std::shared_ptr<const DotTable>, kFontBlocks> loaded_dots_;
  // The ROM fonts of other code pages, by font and code page, when the
  // installed faces draw them (not with a font of the user's own).
  bool code_pages_ = false;
  mutable std::mutex code_page_lock_;  // export draws from several threads
  mutable std::map<int, std::unique_ptr<DotTable>> code_page_dots_;
  // The threads that draw large pictures in bands, made when the first
  // one is drawn.
  mutable std::once_flag band_pool_made_;
  mutable std::unique_ptr<BandPool> band_pool_;
};

// Renderers of both cell widths with one font: the one of the settings' width
// made at once, the other when first asked for. Safe to share between
// threads.
class RendererPair {
 public:
  // Null, and the reason, when the font of the settings cannot be had.
  static std::unique_ptr<RendererPair> create(const RenderSettings& settings,
                                              std::string* why_not);

  // The renderer of 9-dot cells when `nine_dot`, else of 8-dot ones; null,
  // and the reason, when its font cannot be had.
  const Renderer* get(bool nine_dot, std::string* why_not) const;

 private:
  RenderSettings settings_;
  mutable std::mutex lock_;
  mutable std::array<std::unique_ptr<Renderer>, 2> renderers_;  // 8, 9 dots
  mutable std::array<std::string, 2> failures_;  // why one cannot be made
};

}  // namespace pc::render
