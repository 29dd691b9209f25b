// Pictures scaled down for galleries: each pixel of the small picture is the
// mean colour of the box of pixels it stands for.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "services/png_stream.h"

namespace pc::render {

class BoxFilter {
 public:
  // The height keeping the picture's proportions at `width` pixels across,
  // at least 1; `width` is at most the picture's.
  static int scaled_height(int from_width, int from_height, int width);

  // Scales a picture of from_width x from_height 16-colour pixels, whose
  // colours are `colour_map`, to `width` x scaled_height() RGB pixels,
  // handing each finished row to `out`.
  BoxFilter(int from_width, int from_height, int width,
            const std::array<uint8_t, 16 * 3>& colour_map, PngStream* out);
  // Scales a picture of RGB pixels alike, handing each finished row (3 bytes
  // a pixel) to `out`.
  using RowSink = std::function<void(const uint8_t* rgb)>;
  BoxFilter(int from_width, int from_height, int width, RowSink out);
  // The 16-colour filter handing its rows to `out`.
  BoxFilter(int from_width, int from_height, int width,
            const std::array<uint8_t, 16 * 3>& colour_map, RowSink out);

  // The rows of the scaled picture, and those handed out so far.
  int height() const { return height_; }
  int rows_done() const { return row_; }

  // Adds the next line of the picture: 4-bit pixels as PngStream::palette16
  // takes them.
  void add_line(const uint8_t* nibbles);
  // Adds the next line of an RGB picture: 3 bytes a pixel. A filter takes
  // the lines of the kind it was made for.
  void add_rgb_line(const uint8_t* rgb);

 private:
  void emit_row();

  int from_width_, from_height_, width_, height_;
  std::array<uint8_t, 16 * 3> colour_map_{};
  RowSink out_;
  std::vector<uint16_t> column_box_;  // the output column of each pixel
  std::vector<uint32_t> box_left_;    // the first pixel of each column
  std::vector<uint32_t> counts_;      // 16 colours: each box's pixels of each
  std::vector<uint64_t> sums_;        // RGB: each box's sum of each channel
  int line_ = 0;                      // lines added
  int row_ = 0;                       // output rows emitted
  int row_end_ = 0;                   // the line that ends the current row
  std::vector<uint8_t> rgb_row_;
};

}  // namespace pc::render
