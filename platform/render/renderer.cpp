#include "platform/render/renderer.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace pc::render {
namespace {

constexpr uint8_t kBlinkBit = 0x80;

bool any_blinking_cell(const Frame& frame) {
  for (size_t i = 1; i < frame.cells.size(); i += 2) {
    if (frame.cells[i] & kBlinkBit) return true;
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

struct CellInk {
  uint32_t fg;
  uint32_t bg;
  const uint16_t* lines;  // the glyph, or null when blinked off
};

}  // namespace

RenderSettings render_settings(const BackendSettings& settings) {
  return RenderSettings{settings.font_file, settings.nine_dot};
}

bool same_picture(const Frame& a, const Frame& b) {
  if (a.scan != b.scan || a.blink_enabled != b.blink_enabled ||
      a.cursor_visible != b.cursor_visible || a.cells != b.cells ||
      a.colours != b.colours) {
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

Renderer::Renderer(const GlyphTable& glyphs, bool nine_dot)
    : cell_width_(nine_dot ? 9 : 8) {
  for (int c = 0; c < 256; ++c) {
    bool line_drawing = c >= 0xC0 && c <= 0xDF;
    for (int line = 0; line < kCellLines; ++line) {
      unsigned dots = glyphs.rows[c][line];
      if (nine_dot) dots = dots << 1 | (line_drawing ? dots & 1 : 0);
      dots_[c][line] = static_cast<uint16_t>(dots);
    }
  }
}

std::unique_ptr<Renderer> Renderer::create(const RenderSettings& settings,
                                           std::string* why_not,
                                           const CharacterSet* wanted) {
  GlyphTable glyphs;
  if (!load_glyphs(settings.font_file, settings.nine_dot, &glyphs, why_not,
                   wanted)) {
    return nullptr;
  }
  return std::make_unique<Renderer>(glyphs, settings.nine_dot);
}

void Renderer::render(const Frame& frame, uint32_t* pixels, int pitch) const {
  std::array<uint32_t, 16> palette;
  for (int i = 0; i < 16; ++i) {
    const auto& rgb = frame.colours[i];
    palette[i] = 0xFF000000u | uint32_t{dac_to_8bit(rgb[0])} << 16 |
                 uint32_t{dac_to_8bit(rgb[1])} << 8 | dac_to_8bit(rgb[2]);
  }
  static constexpr uint16_t kNoDots[32] = {};
  bool hide_blinking =
      frame.blink_enabled && !blinking_text_shown(frame.number);
  uint8_t background_mask = frame.blink_enabled ? 0x07 : 0x0F;
  // A VGA shows no cursor when its start line lies below its end line.
  bool cursor_on = frame.cursor_visible && cursor_shown(frame.number) &&
                   frame.cursor_start <= frame.cursor_end;

  std::array<CellInk, kScreenColumns> ink;
  int row = -1;
  // The row scan counter starts at the preset row scan and counts 5 bits; a
  // text row ends on its 16th line. A preset beyond 15 thus shows lines 16-31
  // (blank in the character generator) before the first row's own lines.
  unsigned line = frame.scan & 0x1F;
  bool new_row = true;
  for (int y = 0; y < kScanLines; ++y) {
    if (new_row) {
      ++row;
      new_row = false;
      if (row >= kFrameRows) {
        // Only 26 rows are latched; no preset reaches past them, but the
        // picture stays whole if one did.
        for (; y < kScanLines; ++y) {
          std::fill_n(pixels + static_cast<ptrdiff_t>(y) * pitch, width(),
                      0xFF000000u);
        }
        break;
      }
      const uint8_t* cells = frame.cells.data() + row * kRowBytes;
      for (int col = 0; col < kScreenColumns; ++col) {
        uint8_t ch = cells[2 * col];
        uint8_t attr = cells[2 * col + 1];
        ink[col].fg = palette[attr & 0x0F];
        ink[col].bg = palette[(attr >> 4) & background_mask];
        ink[col].lines =
            hide_blinking && (attr & kBlinkBit) ? kNoDots : dots_[ch].data();
      }
    }
    uint32_t* out = pixels + static_cast<ptrdiff_t>(y) * pitch;
    bool cursor_line = cursor_on && row == frame.cursor_row &&
                       line >= frame.cursor_start && line <= frame.cursor_end;
    for (int col = 0; col < kScreenColumns; ++col) {
      const CellInk& cell = ink[col];
      unsigned dots = line < kCellLines ? cell.lines[line] : 0;
      if (cursor_line && col == frame.cursor_col) dots = 0x1FF;
      if (cell_width_ == 8) {
        put_dots<8>(out + col * 8, dots, cell.fg, cell.bg);
      } else {
        put_dots<9>(out + col * 9, dots, cell.fg, cell.bg);
      }
    }
    if (line == kCellLines - 1) {
      line = 0;
      new_row = true;
    } else {
      line = (line + 1) & 0x1F;
    }
  }
}

void Renderer::render_row_nibbles(const uint8_t* cells, int columns,
                                  bool bright_backgrounds, uint8_t* lines,
                                  size_t stride) const {
  const uint8_t background_mask = bright_backgrounds ? 0x0F : 0x07;
  if (cell_width_ == 8) {
    // Four bytes a cell line: both colours repeated in every half byte.
    for (int col = 0; col < columns; ++col) {
      const uint8_t attr = cells[2 * col + 1];
      const uint32_t fg = (attr & 0x0Fu) * 0x11111111u;
      const uint32_t bg = ((attr >> 4) & background_mask) * 0x11111111u;
      const uint32_t ink = fg ^ bg;
      const uint16_t* glyph = dots_[cells[2 * col]].data();
      uint8_t* out = lines + 4 * static_cast<size_t>(col);
      for (int line = 0; line < kCellLines; ++line) {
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
  for (int line = 0; line < kCellLines; ++line) {
    uint8_t* out = line_pixels.data();
    for (int col = 0; col < columns; ++col) {
      const uint8_t attr = cells[2 * col + 1];
      const uint8_t fg = attr & 0x0F;
      const uint8_t bg = (attr >> 4) & background_mask;
      const unsigned glyph_line = dots_[cells[2 * col]][line];
      for (int x = 0; x < 9; ++x) *out++ = glyph_line >> (8 - x) & 1 ? fg : bg;
    }
    uint8_t* packed = lines + line * stride;
    for (size_t x = 0; x < dots; x += 2) {
      packed[x / 2] =
          static_cast<uint8_t>(line_pixels[x] << 4 | line_pixels[x + 1]);
    }
  }
}

}  // namespace pc::render
