// The loaders of the formats beyond ANSI and BIN. Each reads the art bytes
// of a file (what comes before its SAUCE record) into `buffer` and fills in
// `art`: its width and rows, iCE flag, and whatever the format carries. The
// record itself is in `art.sauce` when a loader is called. A file that
// cannot be read as its format is marked unreadable, with a notice, and
// leaves no cells.
#pragma once

#include <cstddef>
#include <cstdint>

#include "art/loaded_art.h"

namespace art {

void load_xbin(const uint8_t* bytes, size_t length, ArtBuffer buffer,
               LoadedArt& art);
void load_adf(const uint8_t* bytes, size_t length, ArtBuffer buffer,
              LoadedArt& art);
void load_idf(const uint8_t* bytes, size_t length, ArtBuffer buffer,
              LoadedArt& art);
void load_tundra(const uint8_t* bytes, size_t length, ArtBuffer buffer,
                 LoadedArt& art);
void load_pcboard(const uint8_t* bytes, size_t length, ArtBuffer buffer,
                  LoadedArt& art);
void load_avatar(const uint8_t* bytes, size_t length, ArtBuffer buffer,
                 LoadedArt& art);
void load_plain_text(const uint8_t* bytes, size_t length, ArtBuffer buffer,
                     LoadedArt& art);

// Marks `art` as not readable as its format, for `why`.
inline void mark_unreadable(LoadedArt& art, const char* why) {
  art.unreadable = true;
  art.notice = why;
  art.last_row = 0;
}

// A little-endian 16-bit number at `p`.
inline int read_u16(const uint8_t* p) { return p[0] | p[1] << 8; }

// The 48 bytes of a palette as XBIN and IDF store it: red, green, blue of
// text colours 0-15, six bits each.
inline ArtPalette read_palette(const uint8_t* p) {
  ArtPalette palette;
  for (size_t i = 0; i < 48; ++i) palette[i / 3][i % 3] = p[i] & 0x3F;
  return palette;
}

}  // namespace art
