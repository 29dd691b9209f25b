// Fuzz target: the ANSI decoders on arbitrary bytes. In classic mode each
// input is decoded as two files in a row, the second starting from the
// colours and saved cursor that the first left, and what the decoder leaves
// is checked. In standard mode each input is a whole file, decoded as ANSI
// and placed as BIN, into the full art buffer and into a small one.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "art/ansi_decoder.h"
#include "art/ansi_screen.h"
#include "art/art.h"

namespace {

using Decode = void (*)(const uint8_t*, size_t, uint8_t*, int16_t*,
                        art::AnsiState*);

struct Decoder {
  const char* name;
  Decode decode;
};

constexpr Decoder kDecoders[] = {
    {"classic", art::decode_classic},
};

void check(bool ok) {
  if (!ok) std::abort();
}

void check_left(const art::AnsiState& s, int16_t last_row) {
  check(last_row >= 0 && last_row < art::kArtRows);
  check(s.fore >= 0 && s.fore <= 15 && s.back >= 0 && s.back <= 7);
  for (int v : {s.i1, s.i2, s.i3, s.i4}) check(v >= 0 && v <= 999);
  // A position is saved at the start of a step, always on or above and
  // left of the grid's last row and column.
  check(s.sx < art::kArtColumns && s.sy < art::kArtRows);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exactly the art buffer's size, so a write past it is caught.
  static const std::unique_ptr<uint8_t[]> cells(new uint8_t[art::kArtBytes]);
  for (const Decoder& decoder : kDecoders) {
    std::memset(cells.get(), 0, art::kArtBytes);
    art::AnsiState state;
    for (int file = 0; file < 2; ++file) {
      int16_t last_row = 0;
      decoder.decode(data, size, cells.get(), &last_row, &state);
      check_left(state, last_row);
    }
    // Attributes are back * 16 + fore: bit 7 is never set.
    const uint8_t* bytes = cells.get();
    uint64_t bits = 0;
    for (int i = 0; i < art::kArtBytes; i += 8) {
      uint64_t word;
      std::memcpy(&word, bytes + i, 8);
      bits |= word;
    }
    const uint64_t kAttributeBit7 = 0x8000800080008000;  // little-endian cells
    check((bits & kAttributeBit7) == 0);
  }

  // Standard mode: buffers of exactly their size, so a write past them is
  // caught; the small one holds a few rows at any width.
  static const std::unique_ptr<uint8_t[]> full(
      new uint8_t[art::kStandardArtBytes]);
  constexpr size_t kSmallBytes = 3 * 510 + 17;
  static const std::unique_ptr<uint8_t[]> small(new uint8_t[kSmallBytes]);
  const struct {
    uint8_t* cells;
    size_t bytes;
  } buffers[] = {{full.get(), size_t{art::kStandardArtBytes}},
                 {small.get(), kSmallBytes}};
  for (const auto& buffer : buffers) {
    for (bool bin : {false, true}) {
      const art::StandardArt r =
          bin ? art::place_bin_standard(data, size, buffer.cells, buffer.bytes)
              : art::decode_standard_file(data, size, buffer.cells,
                                          buffer.bytes);
      check(r.width >= art::kArtColumns && r.width <= art::kStandardMaxColumns);
      const size_t rows =
          std::min<size_t>(art::kStandardMaxRows, buffer.bytes / (2 * r.width));
      // An ANSI file's rows end on the buffer's last row at most; a BIN file
      // counts the rows it fills.
      check(r.last_row >= 0 &&
            static_cast<size_t>(r.last_row) <= (bin ? rows : rows - 1));
    }
  }
  // A growable grid holds every row up to the last, and no more rows than
  // the decoding allows.
  static std::vector<uint8_t> grid;
  for (bool bin : {false, true}) {
    const art::SauceInfo sauce = art::read_sauce(data, size);
    const art::StandardArt r =
        bin ? art::place_bin_cells(data, sauce.data_length,
                                   art::standard_bin_width(sauce), grid)
            : art::decode_standard(data, sauce.data_length,
                                   art::sauce_ansi_width(sauce), grid);
    const size_t rows = grid.size() / (2 * static_cast<size_t>(r.width));
    check(grid.size() % (2 * static_cast<size_t>(r.width)) == 0);
    check(rows <= static_cast<size_t>(art::kStandardMaxRows));
    check(r.last_row >= 0 && static_cast<size_t>(r.last_row) < rows + bin);
  }
  // Playback's screen: fed in parts of a size the first byte gives, it
  // keeps its size and its cursor on it, and ends as when fed at once.
  if (size > 0) {
    const size_t part = data[0] % 17 + 1;
    art::AnsiScreen parts(80, 5), whole(80, 5);
    // Each feed stops after a music sequence: fed again until it takes
    // nothing more of what has arrived.
    const auto feed = [](art::AnsiScreen& screen, const uint8_t* bytes,
                         size_t taken, size_t arrived, bool last) {
      for (;;) {
        const size_t took = screen.feed(bytes + taken, arrived - taken, last);
        check(took <= arrived - taken);
        if (took == 0) return taken;
        taken += took;
      }
    };
    size_t taken = 0;
    for (size_t arrived = 0; arrived < size;) {
      arrived = std::min(size, arrived + part);
      taken = feed(parts, data, taken, arrived, arrived == size);
    }
    feed(whole, data, 0, size, true);
    const art::ScreenState state = parts.state();
    check(state.x >= 0 && state.x < 80 && state.y >= 0 && state.y < 5);
    check(parts.cells().size() == size_t{80} * 5 * 2);
    check(parts.cells() == whole.cells());
  }
  return 0;
}
