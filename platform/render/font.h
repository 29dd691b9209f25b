// The character generator: the 256 glyphs of a VGA text font, 8 dots by 16
// scan lines, found and rasterised once when a back-end starts.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/host_files.h"
#include "platform/vga.h"

namespace pc::render {

// One glyph row per scan line of a cell; bit 7 is the leftmost dot.
struct GlyphTable {
  std::array<std::array<uint8_t, kCellLines>, 256> rows{};
};

// Where the fonts-pc package puts its fonts, and the two VGA faces in it: the
// 8-dot face and the 9-dot one, whose first eight columns hold the glyphs the
// VGA's 9x16 font substitutes (M, W, m, w and a few more).
inline constexpr const char* kFontDirectories[] = {
    "/usr/share/fonts/pc",
    "/usr/local/share/fonts/pc",
};
inline constexpr const char* kVga8Font = "Px_IBM_VGA8.ttf";
inline constexpr const char* kVga9Font = "Px_IBM_VGA9.ttf";
// The faces of the video BIOS's smaller ROM fonts: 8x14 and 8x8.
inline constexpr const char* kEgaFont = "Px_IBM_EGA8.ttf";
inline constexpr const char* kCgaFont = "Px_IBM_CGA.ttf";

// Glyphs of any cell height up to 32 lines; bit 7 is the leftmost dot.
struct SizedGlyphTable {
  int height = kCellLines;
  std::array<std::array<uint8_t, kMaxCellLines>, 256> rows{};
};

// The installed VGA font for the cell width (the 9-dot face falls back to the
// 8-dot one), or an empty string when fonts-pc is not installed.
std::string find_vga_font(bool nine_dot);

// The font loaders read their files through `files`, the host's.
//
// Loads `file` into `table`: a PSF1 or PSF2 font of 8x16 glyphs, or any font
// FreeType reads (TrueType, OpenType, BDF...), rasterised in monochrome at 16
// pixels. An empty `file` means the installed VGA font. False, with the
// reason in `why_not`, when no usable font is found.
// With `wanted`, a font that must be rasterised gets only those characters
// drawn (the others stay blank), which is most of the time it takes.
using CharacterSet = std::bitset<256>;
bool load_glyphs(const HostFiles& files, const std::string& file, bool nine_dot,
                 GlyphTable* table, std::string* why_not,
                 const CharacterSet* wanted = nullptr);

// The installed face of the ROM font of `height` lines (16, 14 or 8) in
// `code_page` (437, or one that platform/code_pages.h has), rasterised; the
// 9-dot VGA face for 16 lines when `nine_dot`. False, with the reason, when
// fonts-pc lacks it or the code page has no glyphs.
bool load_rom_glyphs(const HostFiles& files, int height, int code_page,
                     bool nine_dot, SizedGlyphTable* table,
                     std::string* why_not);

// Reads a PSF1 or PSF2 font of 8x16 glyphs held in memory. Glyphs are taken in
// code page 437 order, or through the font's Unicode table when it has one.
bool parse_psf(const uint8_t* data, size_t size, GlyphTable* table,
               std::string* why_not);

// Rasterises a FreeType-readable font held in memory.
bool rasterise_font(const uint8_t* data, size_t size, GlyphTable* table,
                    std::string* why_not, const CharacterSet* wanted = nullptr);

}  // namespace pc::render
