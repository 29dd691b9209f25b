// The standard placement of BIN files: rows of raw cells, as wide as the
// file's SAUCE record says, copied into the art buffer.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "art/ansi_decoder.h"
#include "art/art.h"
#include "art/sauce.h"
#include "platform/pc.h"

namespace art {
namespace {

constexpr int kBinMinRows = pc::kScreenRows;  // a BIN file is a screen at least
constexpr int kWideBinColumns = 160;

}  // namespace

StandardArt place_bin_cells(const uint8_t* cells, size_t length, int file_width,
                            uint8_t* art, size_t art_bytes) {
  StandardArt result;
  file_width = std::max(file_width, 1);
  const int width = std::clamp(file_width, kArtColumns, kStandardMaxColumns);
  result.width = static_cast<int16_t>(width);
  const size_t stride = static_cast<size_t>(width) * 2;
  const size_t rows = std::min<size_t>(kStandardMaxRows, art_bytes / stride);
  const size_t file_row = static_cast<size_t>(file_width) * 2;
  const size_t kept = static_cast<size_t>(std::min(file_width, width)) * 2;
  size_t filled = 0;
  if (cells != nullptr && art != nullptr) {
    for (; filled < rows && filled * file_row < length; ++filled) {
      const size_t from = filled * file_row;
      std::memcpy(art + filled * stride, cells + from,
                  std::min(kept, length - from));
    }
  }
  result.last_row = static_cast<int32_t>(
      std::min(std::max<size_t>(filled, kBinMinRows), rows));
  result.cut = cells != nullptr && filled * file_row < length;
  return result;
}

StandardArt place_bin_cells(const uint8_t* cells, size_t length, int file_width,
                            std::vector<uint8_t>& grid) {
  const size_t file_row = static_cast<size_t>(std::max(file_width, 1)) * 2;
  const size_t stride = static_cast<size_t>(std::clamp(file_width, kArtColumns,
                                                       kStandardMaxColumns)) *
                        2;
  const size_t file_rows =
      cells != nullptr ? (length + file_row - 1) / file_row : 0;
  // And the row below them, which the viewer is handed too.
  const size_t rows = std::min<size_t>(
      std::max<size_t>(file_rows, kBinMinRows) + 1, kStandardMaxRows);
  grid.assign(rows * stride, 0);
  return place_bin_cells(cells, length, file_width, grid.data(), grid.size());
}

int standard_bin_width(const SauceInfo& sauce) {
  if (sauce.present && sauce.data_type == kSauceBinaryText &&
      sauce.file_type != 0)
    return sauce_bin_width(sauce);
  // Without a width, the convention of BIN art is 160 columns, unless the
  // file is shorter than one such row, one screen or only rows of 80 make whole
  // rows of it.
  const size_t length = sauce.data_length;
  if (length < 2 * kWideBinColumns || length == pc::kScreenBytes)
    return kArtColumns;
  if (length % (2 * kWideBinColumns) != 0 && length % (2 * kArtColumns) == 0)
    return kArtColumns;
  return kWideBinColumns;
}

StandardArt place_bin_standard(const uint8_t* file, size_t length, uint8_t* art,
                               size_t art_bytes) {
  if (file == nullptr) length = 0;
  const SauceInfo sauce = read_sauce(file, length);
  StandardArt result = place_bin_cells(
      file, sauce.data_length, standard_bin_width(sauce), art, art_bytes);
  result.ice = sauce_ice(sauce);
  return result;
}

}  // namespace art
