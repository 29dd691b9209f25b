// Decoders that turn ANSI bytes already in memory into cells of an art
// buffer, and the placement of BIN cells beside them. The loaders of
// art/loaded_art.h hand a file's bytes to one of these; tests, fuzzers and
// benchmarks call them directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "art/ansi_state.h"
#include "art/art.h"
#include "art/loaded_art.h"
#include "art/sauce.h"

namespace art {

// The classic decoding takes files of up to 65535 bytes: lengths, the byte
// buffer and the read count are 16-bit.
constexpr size_t kClassicMaxBytes = 65535;

// Decodes `bytes` into `art`, a buffer of kArtBytes (400 rows of 80 cells),
// with a cursor that starts at row 0, column 0. Writes only cells in rows
// 0-399 and columns 0-79; other cells keep what they hold. `*last_row`, 0-399
// on entry, is raised to the highest row that the cursor stood on at the end
// of a step (399 when decoding stops at the row limit). The colours, saved
// cursor and sequence values in `state` are used and left as the file leaves
// them. At most the first kClassicMaxBytes of `bytes` are decoded; decoding
// also ends at a 0x1A byte. An escape sequence that the data ends inside has
// no effect.
void decode_classic(const uint8_t* bytes, size_t length, uint8_t* art,
                    int16_t* last_row, AnsiState* state);

// The standard decoding reads files of up to 32 MiB: beyond any art, and
// what kStandardMaxRows rows of 80 cells take with a colour change at each.
constexpr size_t kStandardMaxBytes = size_t{32} << 20;

// What a standard decoding leaves besides the cells.
struct StandardArt {
  // The last row the viewer must be able to show, plus one: like the
  // classic decoding's last row, the highest row the cursor stood on, but at
  // least the row below the lowest row that anything was written on, so that
  // art whose last line has no line end is not left in the viewer's hidden
  // row. At most the buffer's last row.
  int32_t last_row = 0;
  int16_t width = kArtColumns;  // columns of the grid, 80-255
  bool ice = false;             // iCE colours asked for
  bool cut = false;             // the art went on below the grid's last row
  // The art draws over itself as an animation does: it clears the screen
  // after drawing, or goes back up more than a screen and draws over rows
  // drawn before.
  bool animated = false;
  // The cells' colours beyond the 16, from row 0 to last_row or to the last
  // row an erase reached; empty when the art uses none.
  TrueColours true_colours;
};

// Decodes the ANSI bytes `bytes` (the art only: decode_standard_file takes a
// whole file) onto a grid of `width` columns (80-255; others are brought into
// that range) in `art`, `art_bytes` bytes of rows of 2 * width bytes, at most
// kStandardMaxRows of them. Writes only inside the grid; cells it does not
// write keep what they hold. The cursor, colours and saved position start
// afresh (row 0, column 0, light grey on black); decoding ends at a 0x1A, at
// the end of the data, or when the cursor goes below the grid's last row.
// An escape sequence that the data ends inside has no effect. `ice` in the
// result is what the file's last ESC[?33h or ESC[?33l said (off when none).
StandardArt decode_standard(const uint8_t* bytes, size_t length, int width,
                            uint8_t* art, size_t art_bytes);
// The same onto `grid`, which it empties and then grows, zero-filled, to as
// many rows as the art reaches (kStandardMaxRows at most), the last row
// included.
StandardArt decode_standard(const uint8_t* bytes, size_t length, int width,
                            std::vector<uint8_t>& grid);
// A whole ANSI file in memory (up to kStandardMaxBytes of it): its SAUCE
// record, comment block and the 0x1A before them are never decoded; a
// character-type record gives the width and, with its flag, iCE colours.
StandardArt decode_standard_file(const uint8_t* file, size_t length,
                                 uint8_t* art, size_t art_bytes);
// A whole BIN file in memory: rows of standard_bin_width cells, from its
// first byte up to its SAUCE record's comment block and 0x1A, copied into rows
// of `art` as wide as the file's (80-255 cells; narrower rows start a row of 80
// each, wider ones lose their cells past the 255th). `last_row` is the number
// of rows the file fills, 25 at least, at most the rows the buffer holds; iCE
// from the record's flag.
StandardArt place_bin_standard(const uint8_t* file, size_t length, uint8_t* art,
                               size_t art_bytes);
// The width of a BIN file in standard mode: its BinaryText record's, or
// else 160 columns, 80 for a file shorter than a row of 160, one of one 80x25
// screen or one whose `data_length` makes whole rows of 80 cells but not of
// 160.
int standard_bin_width(const SauceInfo& sauce);
// The cells of place_bin_standard without the record: `length` bytes of
// rows of `file_width` cells.
StandardArt place_bin_cells(const uint8_t* cells, size_t length, int file_width,
                            uint8_t* art, size_t art_bytes);
// The same into `grid`, sized to the file's rows and one more (a screen at
// least, kStandardMaxRows at most) and zero-filled first.
StandardArt place_bin_cells(const uint8_t* cells, size_t length, int file_width,
                            std::vector<uint8_t>& grid);

// Applies one SGR (select graphic rendition) value to the colours of
// `state`, as checkcolor does to the program's own.
void apply_sgr(AnsiState* state, int value);

}  // namespace art
