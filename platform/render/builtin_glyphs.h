// fonts-pc's two VGA faces as they were rasterised when the program was
// built (tools/glyph_table): used while the installed files are the same,
// so that a run needs no rasteriser for them.
#pragma once

#include <cstdint>

#include "platform/render/font.h"

namespace pc::render {

struct BuiltinFace {
  uint64_t bytes;  // the font file's size
  uint32_t crc32;  // and its CRC-32
  GlyphTable glyphs;
};

// The 8-dot face and the 9-dot one.
extern const BuiltinFace kBuiltinFaces[2];

}  // namespace pc::render
