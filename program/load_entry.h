// Loading one art file into the art buffer, as the opener hands it to the
// viewer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "art/ansi_state.h"
#include "art/loaded_art.h"

namespace program {

// Loads the file `fn` of catalogue kind `kind` (ANSI or BIN) into art::bin
// with the decoding of art::decoder_mode. Classic mode clears its 64000
// bytes first; standard mode loads into state.tall_art, sized to the art
// and a window at least, and points art::bin and art::bin_bytes at it.
// art::tottal_y ends as the rows handed to the viewer. The art's width (the
// stride of its rows), iCE flag and notice are in the result: 80 columns and
// off in classic mode.
art::LoadedArt load_entry(const char* fn, int16_t kind);

// The same for the file of the current folder whose long name is `name`,
// with the standard decoding whatever art::decoder_mode says. A file that
// does not open loads nothing and comes back unreadable, with the reason
// the platform gives (pc::open_failure) as its notice.
art::LoadedArt load_long_entry(const char* name, art::ArtKind kind);

// The rows handed to the viewer for art whose loader reached row `last_row`:
// a full window at least, never more than `buffer_bytes` hold at `width`
// cells a row (400 rows in classic mode).
int32_t viewer_rows(int32_t last_row, int16_t width, size_t buffer_bytes,
                    art::DecoderMode mode);

}  // namespace program
