// Loading one art file into the art buffer, as the opener hands it to the
// viewer; --export loads its file the same way.
#pragma once

#include <cstdint>

namespace program {

// Loads the file `fn` of catalogue kind `kind` (ANSI or BIN) into art::bin
// with the decoding of art::decoder_mode. The buffer is cleared first
// (art::bin_bytes of it in standard mode, the classic 64000 bytes
// otherwise), the art's width and iCE colours start at 80 columns and off,
// and art::tottal_y ends as the rows handed to the viewer: a full window at
// least, never more than the buffer holds at the art's width. Returns the
// art's width in cells, the stride of its rows.
int16_t load_entry(const char* fn, int16_t kind);

}  // namespace program
