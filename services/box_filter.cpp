/*
 * Shrinks a picture by averaging boxes of pixels, keeping running totals for one output row
 * instead of the whole picture. The constructor maps source columns to output columns; each added
 * line then goes into the totals, and the line that completes a row makes emit_row average them,
 * hand the row on and start the next. Lines must come from top to bottom. 16-colour input is
 * tallied per colour, RGB input summed per channel.
 */
#include "services/box_filter.h"

#include <algorithm>

namespace pc::render {

int BoxFilter::scaled_height(int from_width, int from_height, int width) {
  // Adding half of from_width rounds to the nearest: 640x350 at width 100 gives 35320 / 640 = 55,
  // where 54.69 would be cut to 54.
  const int64_t h =
      (int64_t{from_height} * width + from_width / 2) / std::max(from_width, 1);
  // A height above from_height would leave some output rows without a source line.
  return static_cast<int>(std::clamp<int64_t>(h, 1, from_height));
}

BoxFilter::BoxFilter(int from_width, int from_height, int width,
                     const std::array<uint8_t, 16 * 3>& colour_map,
                     PngStream* out)
    : BoxFilter(from_width, from_height, width, colour_map,
                [out](const uint8_t* rgb) { out->add_row(rgb); }) {}

BoxFilter::BoxFilter(int from_width, int from_height, int width,
                     const std::array<uint8_t, 16 * 3>& colour_map, RowSink out)
    : BoxFilter(from_width, from_height, width, std::move(out)) {
  colour_map_ = colour_map;
  // An empty sums_ is what sends emit_row down the 16-colour branch.
  sums_.clear();
  counts_.assign(static_cast<size_t>(width) * 16, 0);
}

BoxFilter::BoxFilter(int from_width, int from_height, int width, RowSink out)
    : from_width_(from_width),
      from_height_(from_height),
      width_(width),
      height_(scaled_height(from_width, from_height, width)),
      out_(std::move(out)),
      column_box_(static_cast<size_t>(from_width) + 1),
      box_left_(static_cast<size_t>(width) + 1),
      sums_(static_cast<size_t>(width) * 3),
      rgb_row_(static_cast<size_t>(width) * 3) {
  // Box k covers pixels [k * from / to, (k + 1) * from / to): never empty,
  // since the picture only shrinks.
  for (int k = 0; k <= width_; ++k)
    box_left_[k] = static_cast<uint32_t>(int64_t{k} * from_width_ / width_);
  for (int k = 0; k < width_; ++k) {
    for (uint32_t x = box_left_[k]; x < box_left_[k + 1]; ++x)
      column_box_[x] = static_cast<uint16_t>(k);
  }
  // Row ends are rounded down: 10 lines into 4 rows end at 2, 5, 7 and 10, so rows take 2 or 3
  // lines.
  row_end_ = static_cast<int>(int64_t{1} * from_height_ / height_);
}

void BoxFilter::add_line(const uint8_t* nibbles) {
  if (row_ >= height_) return;
  uint32_t* counts = counts_.data();
  for (int x = 0; x < from_width_; ++x) {
    const uint8_t pair = nibbles[x / 2];
    // The left pixel of each pair is in the high four bits.
    const unsigned colour = x % 2 ? pair & 0x0F : pair >> 4;
    ++counts[column_box_[x] * 16u + colour];
  }
  if (++line_ == row_end_) emit_row();
}

void BoxFilter::add_rgb_line(const uint8_t* rgb) {
  if (row_ >= height_) return;
  uint64_t* sums = sums_.data();
  for (int x = 0; x < from_width_; ++x) {
    uint64_t* box = sums + column_box_[x] * size_t{3};
    box[0] += rgb[3 * x];
    box[1] += rgb[3 * x + 1];
    box[2] += rgb[3 * x + 2];
  }
  if (++line_ == row_end_) emit_row();
}

void BoxFilter::emit_row() {
  const int top = static_cast<int>(int64_t{row_} * from_height_ / height_);
  const uint32_t lines = static_cast<uint32_t>(row_end_ - top);
  uint8_t* to = rgb_row_.data();
  // Each box's mean colour, rounded.
  if (sums_.empty()) {
    for (int k = 0; k < width_; ++k) {
      uint32_t* counts = counts_.data() + k * 16;
      const uint32_t pixels = (box_left_[k + 1] - box_left_[k]) * lines;
      for (int c = 0; c < 3; ++c) {
        uint64_t sum = 0;
        for (int colour = 0; colour < 16; ++colour)
          sum += uint64_t{counts[colour]} * colour_map_[3 * colour + c];
        *to++ = static_cast<uint8_t>((sum + pixels / 2) / pixels);
      }
      std::fill_n(counts, 16, 0u);
    }
  } else {
    uint64_t* sums = sums_.data();
    for (int k = 0; k < width_; ++k) {
      const uint32_t pixels = (box_left_[k + 1] - box_left_[k]) * lines;
      for (int c = 0; c < 3; ++c, ++sums) {
        *to++ = static_cast<uint8_t>((*sums + pixels / 2) / pixels);
        *sums = 0;
      }
    }
  }
  // The next row overwrites this buffer, so a sink that keeps the bytes must copy them.
  out_(rgb_row_.data());
  ++row_;
  row_end_ = static_cast<int>(int64_t{row_ + 1} * from_height_ / height_);
}

}  // namespace pc::render
