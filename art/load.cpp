// The loaders over memory: one file's bytes into the cells of an art buffer.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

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

// What classic mode leaves out: the bytes past its first 65535, the rows
// past its 400 (the decoding stops at row 399 when it runs into them).
std::string classic_notice(const ArtSource& source, int16_t last_row) {
  if (source.file_length > kClassicMaxBytes || source.length > kClassicMaxBytes)
    return "Cut: classic mode reads only the first 65535 bytes";
  if (last_row == kArtRows - 1)
    return "Cut: classic mode shows at most 400 rows";
  return {};
}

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
  int16_t last_row = 0;
  decode_classic(source.bytes, source.length, buffer.cells, &last_row, &state);
  art.last_row = last_row;
  art.notice = classic_notice(source, last_row);
  return art;
}

// The source's record: the one read from a long file's far end, or the one
// at the end of its bytes; either way `data_length` bytes of it are art.
SauceInfo source_sauce(const ArtSource& source) {
  const size_t length = source.bytes != nullptr ? source.length : 0;
  if (!source.far_record) return read_sauce(source.bytes, length);
  SauceInfo sauce = *source.far_record;
  sauce.data_length = length;
  return sauce;
}

LoadedArt load_standard(const ArtSource& source, ArtKind kind,
                        ArtBuffer buffer) {
  LoadedArt art;
  art.cells = buffer.cells;
  const size_t length = source.bytes != nullptr ? source.length : 0;
  art.sauce = source_sauce(source);
  const bool bin = kind == ArtKind::kBin;
  const int width =
      bin ? standard_bin_width(art.sauce) : sauce_ansi_width(art.sauce);
  const size_t data = art.sauce.data_length;
  StandardArt placed;
  if (buffer.growable != nullptr) {
    placed = bin ? place_bin_cells(source.bytes, data, width, *buffer.growable)
                 : decode_standard(source.bytes, data, width, *buffer.growable);
    art.cells = buffer.growable->data();
  } else {
    placed = bin ? place_bin_cells(source.bytes, data, width, buffer.cells,
                                   buffer.bytes)
                 : decode_standard(source.bytes, data, width, buffer.cells,
                                   buffer.bytes);
  }
  art.width = placed.width;
  art.true_colours = std::move(placed.true_colours);
  if (placed.cut) {
    // A BIN file's last row is a count of rows, an ANSI file's an index.
    const int rows = bin ? placed.last_row : placed.last_row + 1;
    art.notice =
        "Cut: only the first " + std::to_string(rows) + " rows are shown";
  } else if (source.file_length > length) {
    art.notice = "Cut: only the first " + std::to_string(length >> 20) +
                 " MiB of the file are read";
  }
  // A BIN file is a screen at least, even in a buffer too small for one.
  art.last_row = kind == ArtKind::kBin
                     ? std::max<int32_t>(placed.last_row, kBinRows)
                     : placed.last_row;
  art.ice = placed.ice || sauce_ice(art.sauce);
  art.animated = placed.animated;
  return art;
}

// The formats beyond ANSI and BIN load the same way in both modes.
LoadedArt load_format(const ArtSource& source, ArtKind kind, DecoderMode mode,
                      ArtBuffer buffer) {
  // Classic mode lays them out in a buffer of kStandardArtRows rows at the
  // widest, as it always has; standard mode grows the buffer with the art,
  // up to the standard decoding's rows.
  if (mode == DecoderMode::kClassic) {
    buffer.most_rows = kStandardArtRows;
    if (buffer.growable != nullptr && kind != ArtKind::kIceAnsi) {
      buffer.growable->assign(kStandardArtBytes, 0);
      buffer = {buffer.growable->data(), buffer.growable->size(), nullptr,
                kStandardArtRows};
    }
  }
  LoadedArt art;
  art.cells = buffer.cells;
  const size_t length = source.bytes != nullptr ? source.length : 0;
  art.sauce = source_sauce(source);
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
      // Grows with its art, as the standard decoding's grid does.
      const int width = sauce_ansi_width(art.sauce);
      StandardArt placed;
      if (buffer.growable != nullptr) {
        placed = decode_standard(source.bytes, data, width, *buffer.growable);
        art.cells = buffer.growable->data();
      } else {
        placed = decode_standard(source.bytes, data, width, buffer.cells,
                                 buffer.bytes);
      }
      art.width = placed.width;
      art.true_colours = std::move(placed.true_colours);
      art.last_row = placed.last_row;
      art.ice = true;
      break;
    }
  }
  // A growable buffer holds the rows the loader wrote; the one below the
  // last, which the viewer keeps out of its window, is given it too.
  if (buffer.growable != nullptr) {
    const size_t rows = static_cast<size_t>(std::max(art.last_row, 0)) + 1;
    const size_t row_bytes = 2 * static_cast<size_t>(art.width);
    if (!art.unreadable && buffer.growable->size() < rows * row_bytes)
      buffer.growable->resize(rows * row_bytes, 0);
    art.cells = buffer.growable->data();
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
  const bool classic = mode == DecoderMode::kClassic && is_classic_kind(kind);
  LoadedArt art = !is_classic_kind(kind)
                      ? load_format(source, kind, mode, buffer)
                  : classic ? load_classic(source, kind, state, buffer)
                            : load_standard(source, kind, buffer);
  art.kind = kind;
  art.decoding = classic ? DecoderMode::kClassic : DecoderMode::kStandard;
  return art;
}

}  // namespace art
