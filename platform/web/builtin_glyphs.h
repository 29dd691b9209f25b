// The VGA glyphs built into the browser build, rasterised from fonts-pc's
// faces when the program is built (tools/glyph_table).
#pragma once

#include "platform/render/font.h"

namespace pc::web {

using render::GlyphTable;

extern const GlyphTable kVgaGlyphs8;  // the 8-dot face
extern const GlyphTable kVgaGlyphs9;  // the 9-dot face's first eight columns

}  // namespace pc::web
