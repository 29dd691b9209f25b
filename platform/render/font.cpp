/*
 * Fills glyph tables from PSF fonts or from whatever FreeType can open. load_glyphs() reads a
 * file, tries parse_psf() and turns to the rasteriser when the data is not PSF at all;
 * load_rom_glyphs() goes straight to the rasteriser with a cell height and code page. Both
 * rasterising paths share rasterise_lines(), which hands out rows of dots through a callback and
 * so does not depend on the table's type. The caller's table is written only when a load succeeds.
 */
#include "platform/render/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <filesystem>
#include <unordered_map>
#include <vector>

#if PACKVIEW_BUILTIN_FACES
#include <zlib.h>

#include "platform/render/builtin_glyphs.h"
#endif
#include "platform/code_pages.h"
#include "platform/cp437.h"
#include "platform/printable.h"

namespace pc::render {
namespace {

// The message in read_file() spells this limit out as 64 MiB, so the two must change together.
constexpr size_t kMaxFontBytes = 64u << 20;

// Built byte by byte, so neither the host's byte order nor the pointer's alignment matters: 72 B5
// 4A 86 gives 0x864AB572.
uint32_t le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
         uint32_t{p[3]} << 24;
}

// The font file's bytes, read into `bytes` as they are (not copied after).
bool read_file(const HostFiles& files, const std::string& path,
               std::string* bytes, std::string* why_not) {
  std::string why;
  switch (files.read_font(path, kMaxFontBytes, bytes, &why)) {
    case WholeFile::kRead:
      break;
    case WholeFile::kTooLarge:
      why = "too big for a font (more than 64 MiB)";
      [[fallthrough]];
    default:
      *why_not = "cannot read font " + printable(path) + ": " + why;
      return false;
  }
  return true;
}

// The pointer is good only while the string lives and is not changed.
const uint8_t* data_of(const std::string& bytes) {
  return reinterpret_cast<const uint8_t*>(bytes.data());
}

// Decodes one UTF-8 sequence at `p`, advancing it; 0xFFFFFFFF when malformed.
char32_t next_utf8(const uint8_t*& p, const uint8_t* end) {
  // Reads the lead byte unchecked, so the caller must make sure that p is before end. C3 A9
  // decodes as 3 << 6 | 0x29, which is 0xE9.
  uint8_t lead = *p++;
  int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
  char32_t cp = extra == 0   ? lead
                : extra == 1 ? lead & 0x1F
                : extra == 2 ? lead & 0x0F
                             : lead & 0x07;
  for (int i = 0; i < extra; ++i) {
    // Stops without consuming the offending byte, so a 0xFE or 0xFF mark that cuts a sequence
    // short is still seen by parse_psf2().
    if (p == end || (*p & 0xC0) != 0x80) return 0xFFFFFFFF;
    cp = cp << 6 | (*p++ & 0x3F);
  }
  return cp;
}

// Fills the table from the font's glyphs, either in code page 437 order or
// through a Unicode map (code point to glyph index).
void pick_glyphs(const uint8_t* glyphs, size_t count, size_t glyph_bytes,
                 const std::unordered_map<char32_t, size_t>* unicode,
                 GlyphTable* table) {
  *table = GlyphTable{};
  for (int c = 0; c < 256; ++c) {
    size_t index = static_cast<size_t>(c);
    if (unicode) {
      auto it = unicode->find(cp437_unicode(static_cast<uint8_t>(c)));
      // A character the font does not map stays blank, as the table was cleared first.
      if (it == unicode->end()) continue;
      index = it->second;
    }
    if (index >= count) continue;
    const uint8_t* glyph = glyphs + index * glyph_bytes;
    // Reads kCellLines bytes a glyph; both parsers have already refused fonts whose glyphs are of
    // another size.
    for (int line = 0; line < kCellLines; ++line) {
      table->rows[c][line] = glyph[line];
    }
  }
}

bool parse_psf1(const uint8_t* data, size_t size, GlyphTable* table,
                std::string* why_not) {
  if (size < 4) {
    *why_not = "damaged PSF font";
    return false;
  }
  uint8_t mode = data[2];
  size_t height = data[3];
  // Mode bit 0 doubles the glyph count, so the glyphs end at byte 4 + 256 * 16 = 4100, or at 8196
  // with 512 of them. Without a Unicode table just the first 256 are used.
  size_t count = mode & 0x01 ? 512 : 256;
  if (height != kCellLines) {
    *why_not = "the PSF font's glyphs are not 8x16";
    return false;
  }
  size_t glyph_end = 4 + count * height;
  if (size < glyph_end) {
    *why_not = "damaged PSF font";
    return false;
  }
  std::unordered_map<char32_t, size_t> unicode;
  bool has_table = (mode & 0x06) != 0;
  if (has_table) {
    size_t glyph = 0;
    bool in_sequence = false;
    // Needs two bytes for an entry, so an odd last byte is ignored. A table that ends early is
    // accepted, and characters it did not reach stay blank.
    for (size_t at = glyph_end; at + 1 < size && glyph < count; at += 2) {
      uint16_t u = static_cast<uint16_t>(data[at] | data[at + 1] << 8);
      if (u == 0xFFFF) {
        ++glyph;
        in_sequence = false;
      } else if (u == 0xFFFE) {
        // What follows, up to the 0xFFFF that ends the glyph's entry, spells combined characters
        // rather than single ones, so it is not mapped.
        in_sequence = true;
      } else if (!in_sequence) {
        // emplace() keeps the first glyph listed for a code point; later duplicates change
        // nothing.
        unicode.emplace(u, glyph);
      }
    }
  }
  pick_glyphs(data + 4, count, height, has_table ? &unicode : nullptr, table);
  return true;
}

bool parse_psf2(const uint8_t* data, size_t size, GlyphTable* table,
                std::string* why_not) {
  if (size < 32) {
    *why_not = "damaged PSF font";
    return false;
  }
  uint32_t header_size = le32(data + 8);
  uint32_t flags = le32(data + 12);
  uint32_t count = le32(data + 16);
  uint32_t glyph_bytes = le32(data + 20);
  uint32_t height = le32(data + 24);
  uint32_t width = le32(data + 28);
  // A width of 1 to 8 dots fits a row in one byte, so a glyph takes exactly as many bytes as it
  // has lines.
  if (height != kCellLines || width == 0 || width > 8 ||
      glyph_bytes != kCellLines) {
    *why_not = "the PSF font's glyphs are not 8x16";
    return false;
  }
  // The header is checked against the size first, so the subtraction cannot wrap, and dividing
  // avoids a product that could overflow. A 4128-byte file with a 32-byte header has room for 4096
  // / 16 = 256 glyphs.
  if (header_size < 32 || header_size > size || count == 0 ||
      count > (size - header_size) / glyph_bytes) {
    *why_not = "damaged PSF font";
    return false;
  }
  std::unordered_map<char32_t, size_t> unicode;
  bool has_table = (flags & 0x01) != 0;
  if (has_table) {
    const uint8_t* p = data + header_size + size_t{count} * glyph_bytes;
    const uint8_t* end = data + size;
    size_t glyph = 0;
    bool in_sequence = false;
    // 0xFF and 0xFE never occur in valid UTF-8, so they can serve as marks between the characters:
    // the end of a glyph's entry and the start of a sequence.
    while (p < end && glyph < count) {
      if (*p == 0xFF) {
        ++p;
        ++glyph;
        in_sequence = false;
      } else if (*p == 0xFE) {
        ++p;
        in_sequence = true;
      } else {
        char32_t cp = next_utf8(p, end);
        if (!in_sequence && cp != 0xFFFFFFFF) unicode.emplace(cp, glyph);
      }
    }
  }
  pick_glyphs(data + header_size, count, glyph_bytes,
              has_table ? &unicode : nullptr, table);
  return true;
}

}  // namespace

std::string find_vga_font(bool nine_dot) {
  const char* names[] = {nine_dot ? kVga9Font : kVga8Font, kVga8Font};
  std::error_code ec;
  // Names are the outer loop, so a 9-dot face in the second directory is preferred to an 8-dot one
  // in the first.
  for (const char* name : names) {
    for (const char* dir : kFontDirectories) {
      std::filesystem::path path = std::filesystem::path(dir) / name;
      // With `ec` passed, a path that cannot be examined counts as absent instead of throwing.
      if (std::filesystem::is_regular_file(path, ec)) return path.string();
    }
  }
  return {};
}

// Goes by the leading magic bytes alone. The reason given when neither matches is compared as text
// in load_glyphs(), so the wording must stay the same in both places.
bool parse_psf(const uint8_t* data, size_t size, GlyphTable* table,
               std::string* why_not) {
  if (size >= 2 && data[0] == 0x36 && data[1] == 0x04) {
    return parse_psf1(data, size, table, why_not);
  }
  if (size >= 4 && le32(data) == 0x864AB572) {
    return parse_psf2(data, size, table, why_not);
  }
  *why_not = "not a PSF font";
  return false;
}

namespace {

// Rasterises a FreeType-readable font at `lines` pixels a cell, calling
// `put(character, line, dots)` for every glyph line that has dots.
// Characters 0x80-0xFF are those of `upper` when given (0: none), else of
// code page 437. fonts-pc's faces are drawn on their pixel grid, so hinting
// moves none of their dots (every glyph of every face and code page was
// compared) and is left out for them: the hinter's study of a face took
// most of the time a small export took.
enum class Hinting { kHinted, kPixelFace };
template <typename Put>
bool rasterise_lines(const uint8_t* data, size_t size, int lines,
                     const char32_t* upper, Put put, std::string* why_not,
                     const CharacterSet* wanted = nullptr,
                     Hinting hinting = Hinting::kHinted) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) {
    *why_not = "FreeType cannot start";
    return false;
  }
  FT_Face face = nullptr;
  // FreeType does not copy the data, so it must stay in place until FT_Done_Face().
  bool ok = FT_New_Memory_Face(library, data, static_cast<FT_Long>(size), 0,
                               &face) == 0;
  if (!ok) {
    *why_not = "not a font (neither PSF nor a format FreeType reads)";
  } else if (FT_IS_SCALABLE(face)) {
    // The font's line, ascender to descender, becomes the cell's lines
    // (the pixel fonts of fonts-pc have exactly an em of their cell).
    long line = face->ascender - face->descender;
    // Scales the em so that the whole line fits: with 1000 units an em, ascender 900 and descender
    // -300, 16 lines give 16 * 1000 / 1200 = 13 pixels. A font without a usable line height gets
    // an em of `lines`.
    long em = line > 0 ? lines * face->units_per_EM / line : lines;
    ok = FT_Set_Pixel_Sizes(face, 0,
                            static_cast<FT_UInt>(std::clamp(em, 4L, 64L))) == 0;
  } else {
    // A bitmap font needs a strike of the cell's lines.
    ok = false;
    for (int i = 0; i < face->num_fixed_sizes; ++i) {
      if (face->available_sizes[i].height == lines) {
        ok = FT_Select_Size(face, i) == 0;
        break;
      }
    }
  }
  // Without a face the reason was set above and must not be replaced.
  if (face && !ok) {
    *why_not = "the font has no " + std::to_string(lines) + "-line size";
  }
  if (ok) {
    // FreeType gives the ascender in 64ths of a pixel, so the shift leaves whole pixels.
    int baseline = static_cast<int>(face->size->metrics.ascender >> 6);
    for (int c = 0; c < 256; ++c) {
      if (wanted && !wanted->test(static_cast<size_t>(c))) continue;
      const char32_t code = upper != nullptr && c >= 0x80
                                ? upper[c - 0x80]
                                : cp437_unicode(static_cast<uint8_t>(c));
      // Glyph index 0 is the font's missing-glyph box; treating it as no glyph leaves the
      // character blank instead of drawing the box.
      FT_UInt index = code != 0 ? FT_Get_Char_Index(face, code) : 0;
      const FT_Int32 flags =
          FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME |
          (hinting == Hinting::kPixelFace ? FT_LOAD_NO_HINTING : 0);
      if (index == 0 || FT_Load_Glyph(face, index, flags) != 0) {
        continue;
      }
      const FT_Bitmap& bitmap = face->glyph->bitmap;
      // The dot test below reads one bit a pixel, so a bitmap in another format cannot be used.
      if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO) continue;
      int top = baseline - face->glyph->bitmap_top;
      int left = face->glyph->bitmap_left;
      for (unsigned r = 0; r < bitmap.rows; ++r) {
        int line = top + static_cast<int>(r);
        if (line < 0 || line >= lines) continue;
        // Pitch is signed, so r is cast to keep the product from turning unsigned.
        const uint8_t* src = bitmap.buffer + static_cast<int>(r) * bitmap.pitch;
        uint8_t dots = 0;
        for (unsigned x = 0; x < bitmap.width; ++x) {
          int dot = left + static_cast<int>(x);
          // Columns outside the byte are dropped, including the ninth of a 9-dot face.
          if (dot < 0 || dot >= 8) continue;
          // Bit 7 is the leftmost pixel: for x = 3 and left = 1 this tests bit 4 of the first byte
          // and sets dot 4, which is 0x08.
          if (src[x / 8] >> (7 - x % 8) & 1) {
            dots |= static_cast<uint8_t>(0x80 >> dot);
          }
        }
        if (dots != 0) put(c, line, dots);
      }
    }
  }
  if (face) FT_Done_Face(face);
  FT_Done_FreeType(library);
  return ok;
}

bool rasterise_table(const uint8_t* data, size_t size, GlyphTable* table,
                     std::string* why_not, const CharacterSet* wanted,
                     Hinting hinting) {
  // Gathers the glyphs in a local table, which starts blank because rasterise_lines() reports no
  // empty rows. A failure leaves the caller's table as it was.
  GlyphTable glyphs;
  const bool ok = rasterise_lines(
      data, size, kCellLines, nullptr,
      [&glyphs](int c, int line, uint8_t dots) {
        glyphs.rows[c][line] |= dots;
      },
      why_not, wanted, hinting);
  if (ok) *table = glyphs;
  return ok;
}

}  // namespace

bool rasterise_font(const uint8_t* data, size_t size, GlyphTable* table,
                    std::string* why_not, const CharacterSet* wanted) {
  // Nothing here tells whether the font is drawn on a pixel grid, so hinting stays on.
  return rasterise_table(data, size, table, why_not, wanted, Hinting::kHinted);
}

bool load_rom_glyphs(const HostFiles& files, int height, int code_page,
                     bool nine_dot, SizedGlyphTable* table,
                     std::string* why_not) {
  const char* name = height == 16   ? (nine_dot ? kVga9Font : kVga8Font)
                     : height == 14 ? kEgaFont
                     : height == 8  ? kCgaFont
                                    : nullptr;
  const char32_t* upper = code_page_upper_half(code_page);
  // Code page 437 may go on without an upper half, since rasterise_lines() then takes its
  // characters from cp437_unicode().
  if (code_page != 437 && upper == nullptr) {
    *why_not = "no glyphs for code page " + std::to_string(code_page);
    return false;
  }
  if (name == nullptr) {
    *why_not = "no ROM font of " + std::to_string(height) + " lines";
    return false;
  }
  std::error_code ec;
  for (const char* dir : kFontDirectories) {
    const std::filesystem::path path = std::filesystem::path(dir) / name;
    if (!std::filesystem::is_regular_file(path, ec)) continue;
    std::string bytes;
    // The first installed file decides: if it cannot be read or rasterised, the other directory is
    // not tried.
    if (!read_file(files, path.string(), &bytes, why_not)) return false;
    SizedGlyphTable glyphs;
    glyphs.height = height;
    const bool ok = rasterise_lines(
        data_of(bytes), bytes.size(), height, upper,
        [&glyphs](int c, int line, uint8_t dots) {
          glyphs.rows[c][line] |= dots;
        },
        why_not, nullptr, Hinting::kPixelFace);
    if (ok) *table = glyphs;
    return ok;
  }
  *why_not = std::string(name) + " is not installed (Debian package fonts-pc)";
  return false;
}

bool load_glyphs(const HostFiles& files, const std::string& file, bool nine_dot,
                 GlyphTable* table, std::string* why_not,
                 const CharacterSet* wanted) {
  std::string path = file.empty() ? find_vga_font(nine_dot) : file;
  if (path.empty()) {
    *why_not =
        "the VGA font is not installed (Debian package fonts-pc); "
        "give one with --font FILE";
    return false;
  }
  std::string bytes;
  if (!read_file(files, path, &bytes, why_not)) return false;
#if PACKVIEW_BUILTIN_FACES
  // Only the installed font is compared with the built-in faces. Size and CRC must both match, so
  // a changed font file is rasterised afresh. A match returns the full table, whatever `wanted`
  // asks for.
  if (file.empty()) {
    const uLong crc =
        crc32_z(crc32(0, nullptr, 0), data_of(bytes), bytes.size());
    for (const BuiltinFace& face : kBuiltinFaces) {
      if (face.bytes == bytes.size() && face.crc32 == crc) {
        *table = face.glyphs;
        return true;
      }
    }
  }
#endif
  std::string reason;
  bool ok = parse_psf(data_of(bytes), bytes.size(), table, &reason);
  // Other reasons mean a PSF font that is damaged or of the wrong size; those are reported as they
  // are rather than tried with FreeType.
  if (!ok && reason == "not a PSF font") {
    // An empty `file` means that the path came from find_vga_font(), so the face is one of
    // fonts-pc's and needs no hinting.
    ok = rasterise_table(data_of(bytes), bytes.size(), table, &reason, wanted,
                         file.empty() ? Hinting::kPixelFace : Hinting::kHinted);
  }
  if (!ok) *why_not = "cannot use font " + printable(path) + ": " + reason;
  return ok;
}

}  // namespace pc::render
