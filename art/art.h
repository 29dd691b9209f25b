// Art files: the ANSI decoder and the SAUCE reader, and the art buffer they
// fill.
#pragma once

#include <cstdint>

#include "art/ansi_state.h"

namespace art {

constexpr int kArtColumns = 80;
constexpr int kArtRows = 400;
constexpr int kArtBytes = kArtRows * kArtColumns * 2;  // 64000

// The art buffer: 400 rows of 80 cells, row r at byte 160 r. The driver
// allocates it at start-up and releases it at shut-down.
inline uint8_t* bin = nullptr;
// While an entry loads, the last row index reached; afterwards the number of
// rows handed to the viewer.
inline int16_t tottal_y = 0;

// Binary-to-ANSI: decodes the ANSI file named `fn` into `bin`, leaving in
// `tottal_y` the highest row reached. The colours and saved cursor it uses
// are the program-wide ones of ansi_state. A file that cannot be opened or
// read, and an empty one, change neither `bin` nor `tottal_y`.
void bin2ansi(const char* fn);
// Applies one SGR parameter to the current colours (ansi_state.fore, .back).
void checkcolor(int value);
// Checks a file for its SAUCE record and fills the author and title of
// catalogue entry `i`; placeholder texts when the file has none. An index
// outside the catalogue's tables is left alone.
void checkacid(const char* fn, int16_t i);

}  // namespace art
