#include "platform/render/renderer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace pc::render {
namespace {

constexpr uint8_t kBlinkBit = 0x80;

bool any_blinking_cell(const Frame& frame) {
  for (size_t i = 1; i < frame.cells.size(); i += 2) {
    if (frame.cells[i] & kBlinkBit) return true;
  }
  for (size_t i = 1; i < frame.more.size(); i += 2) {
    if (frame.more[i] & kBlinkBit) return true;
  }
  return false;
}

// Lane masks for every pattern of eight dots: all ones where a dot is set,
// leftmost dot first, so a glyph line becomes pixels without a branch.
struct DotMasks {
  std::array<std::array<uint32_t, 8>, 256> lanes{};
  constexpr DotMasks() {
    for (int dots = 0; dots < 256; ++dots) {
      for (int x = 0; x < 8; ++x) {
        lanes[dots][x] = (dots >> (7 - x)) & 1 ? 0xFFFFFFFFu : 0u;
      }
    }
  }
};
constexpr DotMasks kDotMasks;

// Writes one glyph line of one cell: eight dots, and for 9-dot cells the
// ninth in the lowest bit.
template <int kDots>
inline void put_dots(uint32_t* out, unsigned dots, uint32_t fg, uint32_t bg) {
  uint32_t ink = fg ^ bg;
  const uint32_t* lanes = kDotMasks.lanes[(dots >> (kDots - 8)) & 0xFF].data();
  for (int x = 0; x < 8; ++x) out[x] = bg ^ (ink & lanes[x]);
  if constexpr (kDots == 9) out[8] = dots & 1 ? fg : bg;
}

// For every pattern of eight dots, the four bytes of 4-bit pixels with all
// ones where a dot is set, leftmost dot in the high half of the first byte.
struct NibbleMasks {
  std::array<std::array<uint8_t, 4>, 256> bytes{};
  constexpr NibbleMasks() {
    for (int dots = 0; dots < 256; ++dots) {
      for (int pair = 0; pair < 4; ++pair) {
        const int left = (dots >> (7 - 2 * pair)) & 1;
        const int right = (dots >> (6 - 2 * pair)) & 1;
        bytes[dots][pair] =
            static_cast<uint8_t>((left ? 0xF0 : 0) | (right ? 0x0F : 0));
      }
    }
  }
};
constexpr NibbleMasks kNibbleMasks;
// One glyph line as dots of the cell: 9-dot cells repeat the eighth dot of
// the line-drawing characters 0xC0-0xDF, as a VGA does, and leave the
// others' ninth dot blank.
uint16_t cell_dots(int c, uint8_t dots, bool nine_dot) {
  if (!nine_dot) return dots;
  const bool line_drawing = c >= 0xC0 && c <= 0xDF;
  return static_cast<uint16_t>(dots << 1 | (line_drawing ? dots & 1 : 0));
}

template <typename LineOf>
void fill_dots(Renderer::DotTable& table, int height, bool nine_dot,
               LineOf line_of) {
  for (int c = 0; c < 256; ++c) {
    for (int line = 0; line < kMaxCellLines; ++line) {
      table[c][line] =
          line < height ? cell_dots(c, line_of(c, line), nine_dot) : 0;
    }
  }
}

// A smaller ROM font when its own face is missing: the 8x16 glyphs with
// evenly spread lines left out.
SizedGlyphTable shrunk(const GlyphTable& glyphs, int height) {
  SizedGlyphTable table;
  table.height = height;
  for (int c = 0; c < 256; ++c) {
    for (int line = 0; line < height; ++line) {
      table.rows[c][line] = glyphs.rows[c][line * kCellLines / height];
    }
  }
  return table;
}

uint32_t opaque(uint32_t rgb) { return 0xFF000000u | rgb; }

struct CellInk {
  uint32_t fg;
  uint32_t bg;
  const uint16_t* lines;  // the glyph, or null when blinked off
};

}  // namespace

RenderSettings render_settings(const BackendSettings& settings) {
  return RenderSettings{settings.font_file, settings.nine_dot, settings.files};
}

RenderSettings render_settings(const BackendSettings& settings,
                               const Frame& frame) {
  return RenderSettings{settings.font_file,
                        cell_width_for(settings, frame.dot_width) == 9,
                        settings.files};
}

bool same_picture(const Frame& a, const Frame& b) {
  if (a.graphics || b.graphics)
    return a.graphics && b.graphics &&
           (a.graphics == b.graphics || *a.graphics == *b.graphics);
  if (a.scan != b.scan || a.blink_enabled != b.blink_enabled ||
      a.cursor_visible != b.cursor_visible || a.columns != b.columns ||
      a.scan_lines != b.scan_lines || a.cells != b.cells || a.more != b.more ||
      a.colours != b.colours || a.cell_height != b.cell_height ||
      a.map_a != b.map_a || a.map_b != b.map_b || a.fonts != b.fonts ||
      a.plane.fore != b.plane.fore || a.plane.back != b.plane.back ||
      a.dot_width != b.dot_width || a.stretched != b.stretched) {
    return false;
  }
  if (a.cursor_visible &&
      (a.cursor_col != b.cursor_col || a.cursor_row != b.cursor_row ||
       a.cursor_start != b.cursor_start || a.cursor_end != b.cursor_end ||
       cursor_shown(a.number) != cursor_shown(b.number))) {
    return false;
  }
  if (a.blink_enabled &&
      blinking_text_shown(a.number) != blinking_text_shown(b.number) &&
      any_blinking_cell(a)) {
    return false;
  }
  return true;
}

Renderer::Renderer(const GlyphTable& glyphs, bool nine_dot,
                   const SizedGlyphTable* rom14, const SizedGlyphTable* rom8)
    : cell_width_(nine_dot ? 9 : 8) {
  fill_dots(rom_dots_[0], kCellLines, nine_dot,
            [&](int c, int line) { return glyphs.rows[c][line]; });
  const SizedGlyphTable own14 = rom14 ? *rom14 : shrunk(glyphs, 14);
  const SizedGlyphTable own8 = rom8 ? *rom8 : shrunk(glyphs, 8);
  fill_dots(rom_dots_[1], 14, nine_dot,
            [&](int c, int line) { return own14.rows[c][line]; });
  fill_dots(rom_dots_[2], 8, nine_dot,
            [&](int c, int line) { return own8.rows[c][line]; });
}

const Renderer::DotTable& Renderer::rom_font(int lines, int code_page) const {
  const int rom = lines == 14 ? 1 : lines == 8 ? 2 : 0;
  if (code_page == 437 || !code_pages_) return rom_dots(rom);
  return code_page_dots(rom, code_page);
}

const Renderer::DotTable& Renderer::rom_dots(int rom) const {
  static constexpr int kHeights[] = {16, 14, 8};
  // Export draws from several threads with one renderer: the face is
  // loaded once, by the first of them.
  if (rom_face_pending_[rom]) {
    std::call_once(rom_face_loaded_[rom], [&] {
      SizedGlyphTable glyphs;
      std::string ignored;
      if (load_rom_glyphs(*files_, kHeights[rom], 437, cell_width_ == 9,
                          &glyphs, &ignored)) {
        fill_dots(rom_dots_[rom], glyphs.height, cell_width_ == 9,
                  [&](int c, int line) { return glyphs.rows[c][line]; });
      }
    });
  }
  return rom_dots_[rom];
}

const Renderer::DotTable& Renderer::code_page_dots(int rom,
                                                   int code_page) const {
  static constexpr int kHeights[] = {16, 14, 8};
  const std::lock_guard<std::mutex> hold(code_page_lock_);
  std::unique_ptr<DotTable>& table = code_page_dots_[rom * 1000 + code_page];
  if (!table) {
    // Glyphs rasterised for this code page the first time it shows; those
    // of code page 437 when the face cannot give them.
    SizedGlyphTable glyphs;
    std::string ignored;
    if (!load_rom_glyphs(*files_, kHeights[rom], code_page, cell_width_ == 9,
                         &glyphs, &ignored)) {
      return rom_dots(rom);
    }
    table = std::make_unique<DotTable>();
    fill_dots(*table, glyphs.height, cell_width_ == 9,
              [&](int c, int line) { return glyphs.rows[c][line]; });
  }
  return *table;
}

std::shared_ptr<const Renderer::DotTable> Renderer::dots_of(const Frame& frame,
                                                            int block) const {
  const int code_page = frame.code_page_of(block);
  int rom = -1;
  switch (frame.source_of(block)) {
    case FontSource::kRom16:
      rom = 0;
      break;
    case FontSource::kRom14:
      rom = 1;
      break;
    case FontSource::kRom8:
      rom = 2;
      break;
    case FontSource::kLoaded:
      break;
  }
  if (rom >= 0) {
    // The ROM fonts live as long as the renderer: nothing to hold.
    const DotTable& dots = code_page == 437 || !code_pages_
                               ? rom_dots(rom)
                               : code_page_dots(rom, code_page);
    return std::shared_ptr<const DotTable>(std::shared_ptr<const DotTable>(),
                                           &dots);
  }
  const std::lock_guard<std::mutex> hold(loaded_lock_);
  if (cached_fonts_ != frame.fonts) {
    // Holding the memory keeps its address from naming another one.
    cached_fonts_ = frame.fonts;
    for (auto& table : loaded_dots_) table.reset();
  }
  std::shared_ptr<const DotTable>& table = loaded_dots_[block & 7];
  if (!table) {
    auto made = std::make_shared<DotTable>();
    const auto& bits = frame.fonts->blocks[block & 7];
    fill_dots(*made, kMaxCellLines, cell_width_ == 9, [&](int c, int line) {
      return bits[static_cast<size_t>(c) * kGlyphBytes + line];
    });
    table = std::move(made);
  }
  return table;
}

std::unique_ptr<Renderer> Renderer::create(const RenderSettings& settings,
                                           std::string* why_not,
                                           const CharacterSet* wanted) {
  if (settings.files == nullptr) {
    *why_not = "no font: the host gave no files to read it from";
    return nullptr;
  }
  GlyphTable glyphs;
  if (!load_glyphs(*settings.files, settings.font_file, settings.nine_dot,
                   &glyphs, why_not, wanted)) {
    return nullptr;
  }
  // The smaller ROM fonts are fonts-pc's faces of them; a font of the
  // user's own is shrunk instead, so all three look alike.
  const bool own = settings.font_file.empty();
  auto renderer = std::make_unique<Renderer>(glyphs, settings.nine_dot);
  renderer->files_ = settings.files;
  renderer->rom_face_pending_ = {false, own, own};
  renderer->code_pages_ = own;
  return renderer;
}

std::unique_ptr<RendererPair> RendererPair::create(
    const RenderSettings& settings, std::string* why_not) {
  auto pair = std::make_unique<RendererPair>();
  pair->settings_ = settings;
  if (!pair->get(settings.nine_dot, why_not)) return nullptr;
  return pair;
}

const Renderer* RendererPair::get(bool nine_dot, std::string* why_not) const {
  const std::lock_guard<std::mutex> hold(lock_);
  const size_t at = nine_dot ? 1 : 0;
  if (!renderers_[at] && failures_[at].empty()) {
    RenderSettings settings = settings_;
    settings.nine_dot = nine_dot;
    renderers_[at] = Renderer::create(settings, &failures_[at]);
  }
  if (!renderers_[at]) *why_not = failures_[at];
  return renderers_[at].get();
}

void Renderer::render(const Frame& frame, uint32_t* pixels, int pitch) const {
  if (frame.graphics) {
    const GraphicsPicture& picture = *frame.graphics;
    for (int y = 0; y < picture.height; ++y) {
      const uint32_t* from =
          picture.pixels.data() + static_cast<size_t>(y) * picture.width;
      uint32_t* to = pixels + static_cast<ptrdiff_t>(y) * pitch;
      for (int x = 0; x < picture.width; ++x) to[x] = 0xFF000000u | from[x];
    }
    return;
  }
  std::array<uint32_t, 16> palette;
  for (int i = 0; i < 16; ++i) {
    const auto& rgb = frame.colours[i];
    palette[i] = 0xFF000000u | uint32_t{dac_to_8bit(rgb[0])} << 16 |
                 uint32_t{dac_to_8bit(rgb[1])} << 8 | dac_to_8bit(rgb[2]);
  }
  static constexpr uint16_t kNoDots[kMaxCellLines] = {};
  const std::shared_ptr<const DotTable> held_b = dots_of(frame, frame.map_b);
  const std::shared_ptr<const DotTable> held_a =
      frame.map_a == frame.map_b ? held_b : dots_of(frame, frame.map_a);
  const DotTable& map_b = *held_b;
  const DotTable& map_a = *held_a;
  const bool plane = frame.plane.active();
  const unsigned last_line = (frame.cell_height - 1u) & 0x1F;
  bool hide_blinking =
      frame.blink_enabled && !blinking_text_shown(frame.number);
  uint8_t background_mask = frame.blink_enabled ? 0x07 : 0x0F;
  // A VGA shows no cursor when its start line lies below its end line.
  bool cursor_on = frame.cursor_visible && cursor_shown(frame.number) &&
                   frame.cursor_start <= frame.cursor_end;

  const int columns = frame.columns;
  const int scan_lines = frame.scan_lines;
  const int picture_width = width(frame);
  const int rows = frame.rows();
  // Draws scan lines [first, end): the lines of a band.
  const auto draw_lines = [&](int first, int end) {
    // The row scan counter starts at the preset row scan and counts 5 bits;
    // a text row ends on its last line (16th for 16-line cells). A preset
    // beyond it thus shows the lines up to 31 (blank in the character
    // generator) before the first row's own lines.
    int row = 0;
    unsigned line = frame.scan & 0x1F;
    for (int y = 0; y < first; ++y) {
      if (line == last_line) {
        line = 0;
        ++row;
      } else {
        line = (line + 1) & 0x1F;
      }
    }
    std::array<CellInk, kMostTextColumns> ink;
    bool new_row = true;
    for (int y = first; y < end; ++y) {
      if (new_row) {
        new_row = false;
        if (row >= rows) {
          // No preset reaches past the rows latched, but the picture stays
          // whole if one did.
          for (; y < end; ++y) {
            std::fill_n(pixels + static_cast<ptrdiff_t>(y) * pitch,
                        picture_width, 0xFF000000u);
          }
          break;
        }
        const uint8_t* cells = frame.row_cells(row);
        for (int col = 0; col < columns; ++col) {
          uint8_t ch = cells[2 * col];
          uint8_t attr = cells[2 * col + 1];
          ink[col].fg = palette[attr & 0x0F];
          ink[col].bg = palette[(attr >> 4) & background_mask];
          if (plane) {
            const size_t at = static_cast<size_t>(row) * columns + col;
            const uint32_t fore = frame.plane.fore[at];
            const uint32_t back = frame.plane.back[at];
            if (fore != kPlaneTextColour) ink[col].fg = opaque(fore);
            if (back != kPlaneTextColour) ink[col].bg = opaque(back);
          }
          const DotTable& font = attr & 0x08 ? map_a : map_b;
          ink[col].lines =
              hide_blinking && (attr & kBlinkBit) ? kNoDots : font[ch].data();
        }
      }
      uint32_t* out = pixels + static_cast<ptrdiff_t>(y) * pitch;
      bool cursor_line = cursor_on && row == frame.cursor_row &&
                         line >= frame.cursor_start && line <= frame.cursor_end;
      if (cell_width_ == 8) {
        for (int col = 0; col < columns; ++col) {
          put_dots<8>(out + col * 8, ink[col].lines[line], ink[col].fg,
                      ink[col].bg);
        }
      } else {
        for (int col = 0; col < columns; ++col) {
          put_dots<9>(out + col * 9, ink[col].lines[line], ink[col].fg,
                      ink[col].bg);
        }
      }
      // The cursor's line is drawn over its cell in the foreground colour.
      if (cursor_line && frame.cursor_col >= 0 && frame.cursor_col < columns) {
        const CellInk& cell = ink[frame.cursor_col];
        std::fill_n(out + frame.cursor_col * cell_width_, cell_width_, cell.fg);
      }
      if (line == last_line) {
        line = 0;
        ++row;
        new_row = true;
      } else {
        line = (line + 1) & 0x1F;
      }
    }
  };
  // A picture of the 80x25 mode's size or a little more is drawn here; a
  // larger one in bands, on the band pool's threads beside this one, so that
  // its wall time stays near that of the small picture.
  const long picture = static_cast<long>(picture_width) * scan_lines;
  if (picture <= 2L * width() * height()) {
    draw_lines(0, scan_lines);
    return;
  }
  std::call_once(band_pool_made_, [&] {
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    band_pool_ = std::make_unique<BandPool>(std::clamp(cores - 1, 0, 3));
  });
  const int bands = band_pool_->bands();
  band_pool_->run([&](int band) {
    draw_lines(scan_lines * band / bands, scan_lines * (band + 1) / bands);
  });
}

Renderer::RowFont Renderer::rom_row_font(int lines, int code_page) const {
  RowFont font;
  font.glyphs = &rom_font(lines, code_page);
  font.lines = lines == 14 || lines == 8 ? lines : kCellLines;
  return font;
}

Renderer::RowFont Renderer::own_row_font(const uint8_t* bits, int count,
                                         int height) const {
  RowFont font;
  font.lines = std::clamp(height, 1, kMaxCellLines);
  for (int half = 0; half < (count == 512 ? 2 : 1); ++half) {
    auto table = std::make_shared<DotTable>();
    const uint8_t* glyphs = bits + static_cast<size_t>(half) * 256 * height;
    fill_dots(*table, font.lines, cell_width_ == 9, [&](int c, int line) {
      return glyphs[static_cast<size_t>(c) * height + line];
    });
    font.own[half] = table;
  }
  font.glyphs = font.own[0].get();
  font.second = font.own[1].get();
  return font;
}

void Renderer::render_row_nibbles(const uint8_t* cells, int columns,
                                  bool bright_backgrounds, uint8_t* lines,
                                  size_t stride) const {
  RowFont font;
  font.glyphs = &rom_dots_[0];
  render_row_nibbles(cells, columns, bright_backgrounds, font, lines, stride);
}

void Renderer::render_row_nibbles(const uint8_t* cells, int columns,
                                  bool bright_backgrounds, const RowFont& font,
                                  uint8_t* lines, size_t stride) const {
  const uint8_t background_mask = RowFont::background_mask(bright_backgrounds);
  const uint8_t foreground_mask = font.foreground_mask();
  const int font_lines = font.lines;
  const auto glyph_of = [&](const uint8_t* cell) {
    return (font.second && (cell[1] & 0x08) ? *font.second
                                            : *font.glyphs)[cell[0]]
        .data();
  };
  if (cell_width_ == 8) {
    // Four bytes a cell line: both colours repeated in every half byte.
    for (int col = 0; col < columns; ++col) {
      const uint8_t attr = cells[2 * col + 1];
      const uint32_t fg = (attr & foreground_mask) * 0x11111111u;
      const uint32_t bg = ((attr >> 4) & background_mask) * 0x11111111u;
      const uint32_t ink = fg ^ bg;
      const uint16_t* glyph = glyph_of(cells + 2 * col);
      uint8_t* out = lines + 4 * static_cast<size_t>(col);
      for (int line = 0; line < font_lines; ++line) {
        uint32_t mask;
        std::memcpy(&mask, kNibbleMasks.bytes[glyph[line] & 0xFF].data(), 4);
        const uint32_t pixels = bg ^ (ink & mask);
        std::memcpy(out + line * stride, &pixels, 4);
      }
    }
    return;
  }
  // Nine dots a cell do not fall on whole bytes: each line is drawn a byte
  // a pixel, then packed.
  const size_t dots = static_cast<size_t>(columns) * 9;
  std::vector<uint8_t> line_pixels(dots + 1, 0);
  for (int line = 0; line < font_lines; ++line) {
    uint8_t* out = line_pixels.data();
    for (int col = 0; col < columns; ++col) {
      const uint8_t attr = cells[2 * col + 1];
      const uint8_t fg = attr & foreground_mask;
      const uint8_t bg = (attr >> 4) & background_mask;
      const unsigned glyph_line = glyph_of(cells + 2 * col)[line];
      for (int x = 0; x < 9; ++x) *out++ = glyph_line >> (8 - x) & 1 ? fg : bg;
    }
    uint8_t* packed = lines + line * stride;
    for (size_t x = 0; x < dots; x += 2) {
      packed[x / 2] =
          static_cast<uint8_t>(line_pixels[x] << 4 | line_pixels[x + 1]);
    }
  }
}

void Renderer::render_row_rgb(const uint8_t* cells, int columns,
                              bool bright_backgrounds, const RowFont& font,
                              const std::array<uint32_t, 16>& colours,
                              const uint32_t* fore, const uint32_t* back,
                              uint32_t* pixels, size_t pitch) const {
  const uint8_t background_mask = RowFont::background_mask(bright_backgrounds);
  const uint8_t foreground_mask = font.foreground_mask();
  for (int col = 0; col < columns; ++col) {
    const uint8_t* cell = cells + 2 * col;
    const uint8_t attr = cell[1];
    uint32_t fg = colours[attr & foreground_mask];
    uint32_t bg = colours[(attr >> 4) & background_mask];
    if (fore && fore[col] != kPlaneTextColour) fg = opaque(fore[col]);
    if (back && back[col] != kPlaneTextColour) bg = opaque(back[col]);
    const uint16_t* glyph =
        (font.second && (attr & 0x08) ? *font.second : *font.glyphs)[cell[0]]
            .data();
    uint32_t* out = pixels + static_cast<size_t>(col) * cell_width_;
    for (int line = 0; line < font.lines; ++line, out += pitch) {
      if (cell_width_ == 8) {
        put_dots<8>(out, glyph[line], fg, bg);
      } else {
        put_dots<9>(out, glyph[line], fg, bg);
      }
    }
  }
}

}  // namespace pc::render
