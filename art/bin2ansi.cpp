// bin2ansi: the classic program's reading of an ANSI file. One open, one
// read of the whole file (65535 bytes at most), one close; the bytes are
// decoded in memory (art/ansi_classic.cpp). The reading itself is the
// loaders' (art/read_art.cpp).
#include <algorithm>

#include "art/art.h"
#include "art/read_art.h"

namespace art {

void bin2ansi(const char* fn) {
  if (bin == nullptr) return;
  const LoadedArt art =
      read_dos_file(fn, false, {ArtKind::kAnsi, DecoderMode::kClassic, false},
                    ansi_state, {bin, bin_bytes});
  tottal_y = std::max(tottal_y, art.last_row);
}

}  // namespace art
