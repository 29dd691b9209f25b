// The size a piece of art takes in character cells, as the standard decoding
// lays it out: what the menu's info panel shows of a piece without a record,
// and what the collection index keeps of every piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "art/loaded_art.h"

namespace art {

struct ArtSize {
  int width = 0;  // columns
  int rows = 0;
};

// The size of what a load left, by the kind and decoding it records: a BIN
// file in the standard decoding has the rows of standard_bin_width cells
// that its data fills (the last one perhaps in part), and in the classic one
// its screen; every other kind has the loader's width and the rows down to
// the last one it reached (the row the cursor is left on below the art, at
// an ANSI file's last line end, counts as none).
ArtSize loaded_size(const LoadedArt& loaded);

// The size of the piece whose whole file is `file` (`length` bytes, its
// record at the end) as `kind`: what loaded_size gives of its standard load,
// without the cells where the record and the length tell it (BIN). None when
// the file cannot be read as its kind. The cells are laid out in `room`
// when given (what it held is lost), so that a caller sizing piece after
// piece lends the same memory to each.
std::optional<ArtSize> art_size(const uint8_t* file, size_t length,
                                ArtKind kind,
                                std::vector<uint8_t>* room = nullptr);

}  // namespace art
