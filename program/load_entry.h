// Loading one art file into the art buffer, as the opener hands it to the
// viewer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "art/ansi_state.h"
#include "art/loaded_art.h"

namespace program {

// Loads the file `fn` of catalogue kind `kind` (ANSI or BIN) into art::bin
// with `decoding`: a classic ANSI file through bin2ansi, everything else
// through art::read_art. The classic layout goes into classic mode's 64000
// bytes, cleared first; the standard one into state.tall_art, sized to the
// art and a window at least, with art::bin and art::bin_bytes pointed at it.
// art::tottal_y ends as the rows handed to the viewer. The art's width (the
// stride of its rows), iCE flag, notice and the decoding that laid it out
// are in the result: 80 columns and off in the classic layout.
art::LoadedArt load_entry(const char* fn, int16_t kind,
                          art::DecoderMode decoding);

// The same for the file of the current folder whose long name is `name`,
// opened once. A file that does not open loads nothing and comes back
// unreadable, with the reason the platform gives (pc::open_failure) as its
// notice.
art::LoadedArt load_long_entry(const char* name, art::ArtKind kind,
                               art::DecoderMode decoding);

// The rows handed to the viewer for art whose loader reached row `last_row`:
// a full window at least, never more than `buffer_bytes` hold at `width`
// cells a row (400 rows in the classic layout).
int32_t viewer_rows(int32_t last_row, int16_t width, size_t buffer_bytes,
                    art::DecoderMode mode);

}  // namespace program
