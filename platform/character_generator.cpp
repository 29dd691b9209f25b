// The character generator's font memory and the colour plane beside text
// memory, as the program's calls in platform/pc.h load them.
#include <algorithm>

#include "platform/code_pages.h"
#include "platform/machine.h"
#include "platform/pc.h"

namespace pc {

namespace {

constexpr uint8_t kMaxScanLineMask = 0x1F;

// The font memory, ready for a write: copied first when a latched frame
// still holds it, so that frame keeps the glyphs it showed.
FontMemory& writable_fonts(Machine& m) {
  auto copy = m.fonts ? std::make_shared<FontMemory>(*m.fonts)
                      : std::make_shared<FontMemory>();
  m.fonts = copy;
  return *copy;
}

// The register holds the height less one in its low five bits: 16 lines are stored as 15. Its
// upper three bits are kept.
void set_cell_height(Machine& m, int height) {
  uint8_t& reg = m.crtc.regs[crtc::kMaxScanLine];
  reg = static_cast<uint8_t>((reg & ~kMaxScanLineMask) |
                             ((height - 1) & kMaxScanLineMask));
}

}  // namespace

void load_user_font(const uint8_t* bits, int count, int height, int first,
                    int block) {
  if (bits == nullptr || count <= 0 || height < 1 || height > kMaxCellLines ||
      first < 0 || first > 255 || block < 0 || block >= kFontBlocks) {
    return;
  }
  Machine& m = Machine::current();
  FontMemory& fonts = writable_fonts(m);
  auto& glyphs = fonts.blocks[block];
  // A block that last stood for a ROM font starts blank; one already loaded keeps its other
  // glyphs, so a font can arrive in several calls.
  if (fonts.source[block] != FontSource::kLoaded) glyphs.fill(0);
  fonts.source[block] = FontSource::kLoaded;
  // Character 250 with a count of 10 would end at 259; the range is cut at 255.
  const int last = std::min(255, first + count - 1);
  for (int c = first; c <= last; ++c) {
    // Glyphs lie height bytes apart in the caller's data but kGlyphBytes apart in font memory, so
    // the lines below a short glyph are cleared of what a taller one left.
    const uint8_t* from = bits + static_cast<size_t>(c - first) * height;
    uint8_t* to = glyphs.data() + static_cast<size_t>(c) * kGlyphBytes;
    std::copy_n(from, height, to);
    std::fill(to + height, to + kGlyphBytes, uint8_t{0});
  }
  set_cell_height(m, height);
}

bool code_page_available(int code_page) {
  return code_page == 437 || code_page_upper_half(code_page) != nullptr;
}

bool load_rom_font(int height, int block, int code_page) {
  if (block < 0 || block >= kFontBlocks || !code_page_available(code_page))
    return false;
  FontSource source;
  switch (height) {
    case 8:
      source = FontSource::kRom8;
      break;
    case 14:
      source = FontSource::kRom14;
      break;
    case 16:
      source = FontSource::kRom16;
      break;
    default:
      return false;
  }
  Machine& m = Machine::current();
  FontMemory& fonts = writable_fonts(m);
  // Only the choice of font is recorded; the block's glyph bytes stay, and a later load_user_font
  // clears them because the source is no longer kLoaded.
  fonts.source[block] = source;
  fonts.code_page[block] = static_cast<uint16_t>(code_page);
  set_cell_height(m, height);
  return true;
}

// Map 5 for A and 2 for B give 4 + 32 + 2 = 0x26.
void select_character_maps(int map_a, int map_b) {
  if (map_a < 0 || map_a >= kFontBlocks || map_b < 0 || map_b >= kFontBlocks)
    return;
  // The register holds each map's low two bits and its third bit apart.
  Machine::current().seq.character_map_select = static_cast<uint8_t>(
      (map_a & 3) << 2 | (map_a & 4) << 3 | (map_b & 3) | (map_b & 4) << 2);
}

void set_colour_plane(bool on) {
  Machine& m = Machine::current();
  ColourPlane& plane = m.plane;
  // Off leaves both vectors empty. On sizes them to the text memory of the moment, a cell for each
  // two bytes.
  const size_t cells = on ? m.text.size() / 2 : 0;
  plane.fore.assign(cells, kPlaneTextColour);
  plane.back.assign(cells, kPlaneTextColour);
}

void write_colour_plane(size_t cell, const uint32_t* fore, const uint32_t* back,
                        size_t count) {
  ColourPlane& plane = Machine::current().plane;
  if (!plane.active() || cell >= plane.fore.size()) return;
  // Clips the run at the plane's end; the check above keeps this subtraction from wrapping below
  // zero.
  const size_t n = std::min(count, plane.fore.size() - cell);
  const auto at = static_cast<std::ptrdiff_t>(cell);
  std::copy_n(fore, n, plane.fore.begin() + at);
  std::copy_n(back, n, plane.back.begin() + at);
}

}  // namespace pc
