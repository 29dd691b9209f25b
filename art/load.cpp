// The loaders over memory: one file's bytes into the cells of an art buffer.
#include <algorithm>
#include <cstring>

#include "art/ansi_decoder.h"
#include "art/art.h"
#include "art/loaded_art.h"
#include "art/private/format_loaders.h"
#include "art/sauce.h"
#include "platform/pc.h"

namespace art {
namespace {

// A classic BIN file shows its first screen.
constexpr size_t kClassicBinBytes = pc::kScreenBytes;
constexpr int16_t kBinRows = pc::kScreenRows;

LoadedArt load_classic(const ArtSource& source, ArtKind kind, AnsiState& state,
                       ArtBuffer buffer) {
  LoadedArt art;
  art.cells = buffer.cells;
  if (kind == ArtKind::kBin) {
    // Whatever the file holds, the viewer gets a screen and a blank row.
    art.last_row = kBinRows;
    if (buffer.cells != nullptr && source.bytes != nullptr) {
      std::memcpy(buffer.cells, source.bytes,
                  std::min({source.length, kClassicBinBytes, buffer.bytes}));
    }
    return art;
  }
  if (buffer.cells == nullptr || buffer.bytes < size_t{kArtBytes} ||
      source.bytes == nullptr || source.length == 0)
    return art;
  decode_classic(source.bytes, source.length, buffer.cells, &art.last_row,
                 &state);
  return art;
}

LoadedArt load_standard(const ArtSource& source, ArtKind kind,
                        ArtBuffer buffer) {
  LoadedArt art;
  art.cells = buffer.cells;
  const size_t length = source.bytes != nullptr ? source.length : 0;
  if (source.far_record) {
    art.sauce = *source.far_record;
    art.sauce.data_length = length;
  } else {
    art.sauce = read_sauce(source.bytes, length);
  }
  const StandardArt placed =
      kind == ArtKind::kBin
          ? place_bin_cells(source.bytes, art.sauce.data_length,
                            sauce_bin_width(art.sauce), buffer.cells,
                            buffer.bytes)
          : decode_standard(source.bytes, art.sauce.data_length,
                            sauce_ansi_width(art.sauce), buffer.cells,
                            buffer.bytes);
  art.width = placed.width;
  // A BIN file is a screen at least, even in a buffer too small for one.
  art.last_row = kind == ArtKind::kBin ? std::max(placed.last_row, kBinRows)
                                       : placed.last_row;
  art.ice = placed.ice || sauce_ice(art.sauce);
  return art;
}

// The formats beyond ANSI and BIN load the same way in both modes.
LoadedArt load_format(const ArtSource& source, ArtKind kind, ArtBuffer buffer) {
  LoadedArt art;
  art.cells = buffer.cells;
  const size_t length = source.bytes != nullptr ? source.length : 0;
  if (source.far_record) {
    art.sauce = *source.far_record;
    art.sauce.data_length = length;
  } else {
    art.sauce = read_sauce(source.bytes, length);
  }
  const size_t data = art.sauce.data_length;
  if (data == 0) {
    art.unreadable = true;
    art.notice = length == 0 ? "the file is empty" : "the file holds no art";
    return art;
  }
  switch (kind) {
    case ArtKind::kXbin:
      load_xbin(source.bytes, data, buffer, art);
      break;
    case ArtKind::kAdf:
      load_adf(source.bytes, data, buffer, art);
      break;
    case ArtKind::kIdf:
      load_idf(source.bytes, data, buffer, art);
      break;
    case ArtKind::kTundra:
      load_tundra(source.bytes, data, buffer, art);
      break;
    case ArtKind::kPcboard:
      load_pcboard(source.bytes, data, buffer, art);
      break;
    case ArtKind::kAvatar:
      load_avatar(source.bytes, data, buffer, art);
      break;
    case ArtKind::kPlainText:
      load_plain_text(source.bytes, data, buffer, art);
      break;
    case ArtKind::kIceAnsi:
    default: {
      const StandardArt placed =
          decode_standard(source.bytes, data, sauce_ansi_width(art.sauce),
                          buffer.cells, buffer.bytes);
      art.width = placed.width;
      art.last_row = placed.last_row;
      art.ice = true;
      break;
    }
  }
  return art;
}

}  // namespace

size_t source_bytes_for(ArtKind kind, DecoderMode mode) {
  if (mode == DecoderMode::kStandard || !is_classic_kind(kind))
    return kStandardMaxBytes;
  return kind == ArtKind::kBin ? kClassicBinBytes : kClassicMaxBytes;
}

LoadedArt load(const ArtSource& source, ArtKind kind, DecoderMode mode,
               AnsiState& state, ArtBuffer buffer) {
  if (!is_classic_kind(kind)) return load_format(source, kind, buffer);
  return mode == DecoderMode::kStandard
             ? load_standard(source, kind, buffer)
             : load_classic(source, kind, state, buffer);
}

}  // namespace art
