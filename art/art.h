// Art files: the ANSI decoder and the SAUCE reader, and the art buffer they
// fill.
#pragma once

#include <cstddef>
#include <cstdint>

#include "art/ansi_state.h"

namespace art {

constexpr int kArtColumns = 80;
constexpr int kArtRows = 400;
constexpr int kArtBytes = kArtRows * kArtColumns * 2;  // 64000

// The standard decoding's art: up to 2000 rows, the most that the viewer's
// 16-bit vertical motion reaches ((2000 - 26) * 16 < 32768), of up to 255
// columns.
constexpr int kStandardMaxColumns = 255;
constexpr int kStandardArtRows = 2000;
constexpr int kStandardArtBytes =
    kStandardArtRows * kStandardMaxColumns * 2;  // 1,020,000

// The art buffer's size for a decoding mode: classic keeps its 64000 bytes.
constexpr size_t art_bytes_for(DecoderMode mode) {
  return mode == DecoderMode::kStandard ? size_t{kStandardArtBytes}
                                        : size_t{kArtBytes};
}

// The art buffer: rows of tottal_x cells, row r at byte 2 * tottal_x * r
// (400 rows of 80 cells in classic mode). The program allocates it at
// start-up, art_bytes_for(decoder_mode) bytes, and releases it at shut-down.
inline uint8_t* bin = nullptr;
// The bytes that bin holds. Whoever points bin at a buffer sets this with
// it; the standard loaders never write past it.
inline size_t bin_bytes = kArtBytes;
// While an entry loads, the last row index reached; afterwards the number of
// rows handed to the viewer.
inline int16_t tottal_y = 0;
// The art's width in cells, the stride of bin's rows: 80, or in standard
// mode the width a SAUCE record gives (up to 255). The opener sets 80 before
// it loads an entry; the standard loaders set the file's.
inline int16_t tottal_x = kArtColumns;
// Whether the art loaded last asks for iCE colours: attribute bit 7 a bright
// background instead of blinking. Set only by the standard loaders (the SAUCE
// flags or ESC[?33h); the opener clears it before it loads an entry.
inline bool ice_colours = false;

// Binary-to-ANSI: decodes the ANSI file named `fn` into `bin`, leaving in
// `tottal_y` the highest row reached. The colours and saved cursor it uses
// are the program-wide ones of ansi_state. A file that cannot be opened or
// read, and an empty one, change neither `bin` nor `tottal_y`. In standard
// mode the file is decoded whole (as far as the buffer's 2000 rows go) with
// a state of its own, and `tottal_x` and `ice_colours` are set from it.
void bin2ansi(const char* fn);
// Standard mode's BIN loading: the whole file (its SAUCE record, comment
// block and the 0x1A before them left out) into `bin`, rows of 80 cells or of
// the width a BinaryText record gives; sets `tottal_y` to the number of rows
// (25 at least, as a classic BIN gets), `tottal_x` and `ice_colours`. A file
// that cannot be opened leaves the buffer blank.
void readbin(const char* fn);
// Applies one SGR parameter to the current colours (ansi_state.fore, .back).
void checkcolor(int value);
// Checks a file for its SAUCE record and fills the author and title of
// catalogue entry `i`; placeholder texts when the file has none. An index
// outside the catalogue's tables is left alone.
void checkacid(const char* fn, int16_t i);

}  // namespace art
