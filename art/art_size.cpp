/*
 * Works out a piece's columns and rows: BIN from its record and byte count alone, every other kind
 * by running the standard load into scratch memory and keeping only the measurements.
 */
#include "art/art_size.h"

#include <algorithm>
#include <vector>

#include "art/ansi_decoder.h"

namespace art {

namespace {

ArtSize bin_size(const SauceInfo& sauce) {
  ArtSize size;
  size.width = standard_bin_width(sauce);
  const size_t row_bytes = 2 * static_cast<size_t>(size.width);
  // Rounds up so a partly filled last row counts: at width 80, 4001 bytes give (4001 + 159) / 160
  // = 26 rows.
  size.rows = static_cast<int>(
      (std::min(sauce.data_length, kStandardMaxBytes) + row_bytes - 1) /
      row_bytes);
  return size;
}

}  // namespace

ArtSize loaded_size(const LoadedArt& loaded) {
  if (loaded.kind == ArtKind::kBin && loaded.decoding == DecoderMode::kClassic)
    return {loaded.width, static_cast<int>(loaded.last_row)};  // a screen
  // The standard load raises a short BIN's last_row to a full screen, so the rows come from the
  // data length instead.
  if (loaded.kind == ArtKind::kBin) return bin_size(loaded.sauce);
  return {loaded.width, static_cast<int>(loaded.last_row)};
}

std::optional<ArtSize> art_size(const uint8_t* file, size_t length,
                                ArtKind kind, std::vector<uint8_t>* room) {
  if (kind == ArtKind::kBin) return bin_size(read_sauce(file, length));
  ArtSource source;
  source.bytes = file;
  source.length = length;
  if (length > kStandardMaxBytes) {
    // As the viewer reads a longer file: its start, and its far end's record.
    source.far_record = read_sauce(file, length);
    // Shortened only after read_sauce, which needs the full length to find the record at the end.
    source.length = kStandardMaxBytes;
    source.file_length = length;
  }
  AnsiState state;
  std::vector<uint8_t> cells;
  ArtBuffer buffer;
  buffer.growable = room != nullptr ? room : &cells;
  const LoadedArt loaded =
      load(source, kind, DecoderMode::kStandard, state, buffer);
  if (loaded.unreadable) return std::nullopt;
  return loaded_size(loaded);
}

}  // namespace art
