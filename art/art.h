// Art files: the ANSI decoder and the SAUCE reader, and the program's art
// buffer that they fill.
#pragma once

#include <cstddef>
#include <cstdint>

#include "art/ansi_state.h"

namespace art {

constexpr int kArtColumns = 80;
constexpr int kArtRows = 400;
constexpr int kArtBytes = kArtRows * kArtColumns * 2;  // 64000

// The standard decoding's art: up to 255 columns and kStandardMaxRows rows,
// in a buffer that grows with the art. A fixed buffer of kStandardArtBytes
// holds 2000 rows at the widest.
constexpr int kStandardMaxColumns = 255;
constexpr int kStandardMaxRows = 50000;
constexpr int kStandardArtRows = 2000;
constexpr int kStandardArtBytes =
    kStandardArtRows * kStandardMaxColumns * 2;  // 1,020,000

// A fixed art buffer's size for a decoding mode: classic keeps its 64000
// bytes.
constexpr size_t art_bytes_for(DecoderMode mode) {
  return mode == DecoderMode::kStandard ? size_t{kStandardArtBytes}
                                        : size_t{kArtBytes};
}

// The program's art buffer: 400 rows of 80 cells in classic mode, row r at
// byte 160 * r, allocated at start-up and released at shut-down; in standard
// mode rows as wide as the art loaded into it, in a buffer of the program's
// that each load sizes to the art.
inline uint8_t* bin = nullptr;
// The bytes that bin holds. Whoever points bin at a buffer sets this with
// it; the standard loaders never write past it.
inline size_t bin_bytes = kArtBytes;
// While an entry loads, the last row index reached; afterwards the number of
// rows handed to the viewer. At most 400 in classic mode, kStandardMaxRows
// in standard mode.
inline int32_t tottal_y = 0;

// Binary-to-ANSI: loads the ANSI file named `fn` into `bin` with the classic
// decoding, raising `tottal_y` to the last row reached. The colours and
// saved cursor it uses are the program-wide ones of ansi_state. A file that
// cannot be opened or read, and an empty one, change neither `bin` nor
// `tottal_y`.
void bin2ansi(const char* fn);
// Applies one SGR parameter to the current colours (ansi_state.fore, .back).
void checkcolor(int value);

}  // namespace art
