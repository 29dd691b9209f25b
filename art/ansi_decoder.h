// Decoders that turn ANSI bytes already in memory into cells of an art
// buffer. bin2ansi reads the file and hands its bytes to one of these; tests,
// fuzzers and benchmarks call them directly.
#pragma once

#include <cstddef>
#include <cstdint>

#include "art/ansi_state.h"

namespace art {

// The classic decoding takes files of up to 65535 bytes: lengths, the byte
// buffer and the read count are 16-bit.
constexpr size_t kClassicMaxBytes = 65535;

// Decodes `bytes` into `art`, a buffer of kArtBytes (400 rows of 80 cells),
// with a cursor that starts at row 0, column 0. Writes only cells in rows
// 0-399 and columns 0-79; other cells keep what they hold. `*tottal_y`, 0-399
// on entry, is raised to the highest row that the cursor stood on at the end
// of a step (399 when decoding stops at the row limit). The colours, saved
// cursor and sequence values in `state` are used and left as the file leaves
// them. At most the first kClassicMaxBytes of `bytes` are decoded; decoding
// also ends at a 0x1A byte. An escape sequence that the data ends inside has
// no effect.
void decode_classic(const uint8_t* bytes, size_t length, uint8_t* art,
                    int16_t* tottal_y, AnsiState* state);

// Applies one SGR (select graphic rendition) value to the colours of
// `state`, as checkcolor does to the program's own.
void apply_sgr(AnsiState* state, int value);

}  // namespace art
