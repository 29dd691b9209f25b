// The checks that every format loader's fuzz target makes: the input loaded
// as one kind in both modes, into a full art buffer and into a small one of
// exactly its size (so that a write past either is caught), and what the
// loader says about the result held against the buffer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "art/art.h"
#include "art/loaded_art.h"

namespace fuzz {

inline void check(bool ok) {
  if (!ok) std::abort();
}

inline void check_format(art::ArtKind kind, const uint8_t* data, size_t size) {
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
    for (art::DecoderMode mode :
         {art::DecoderMode::kClassic, art::DecoderMode::kStandard}) {
      std::fill(buffer.cells, buffer.cells + buffer.bytes, 0);
      art::AnsiState state;
      const art::LoadedArt art =
          art::load({data, size, std::nullopt}, kind, mode, state,
                    {buffer.cells, buffer.bytes});
      check(art.width >= art::kArtColumns &&
            art.width <= art::kStandardMaxColumns);
      // What a fixed buffer holds at the art's width, up to the most rows any
      // loader reaches.
      const size_t rows = std::min<size_t>(
          art::kStandardMaxRows, buffer.bytes / (2 * size_t(art.width)));
      check(art.last_row >= 0 && static_cast<size_t>(art.last_row) <= rows);
      check(!art.unreadable || (art.last_row == 0 && !art.notice.empty()));
      if (art.font) {
        check(art.font->count == 256 || art.font->count == 512);
        check(art.font->height >= 1 && art.font->height <= 32);
        check(art.font->bits.size() ==
              size_t(art.font->count) * size_t(art.font->height));
      }
      if (art.palette) {
        for (const auto& colour : *art.palette)
          for (uint8_t v : colour) check(v < 64);
      }
      const auto& tc = art.true_colours;
      if (!tc.empty()) {
        const size_t cells = size_t(art.width) * size_t(art.last_row);
        check(tc.width() == size_t(art.width) && tc.cells() == cells);
      }
    }
  }
}

}  // namespace fuzz
