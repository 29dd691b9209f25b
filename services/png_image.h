// PNG files of rendered pictures, through libpng.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pc::render {

// A picture of 0xFFRRGGBB pixels, row by row.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};

// The writers take `path` as an output file (services/output_file.h): "-"
// for standard output, a pipe, a device or a regular file replaced whole.
// Writes `pixels` (0xFFRRGGBB, `pitch` pixels per row) as an 8-bit RGB PNG;
// `source` as write_indexed_png's.
bool write_png(const std::string& path, const uint32_t* pixels, int width,
               int height, int pitch, std::string* why_not,
               const std::string& source = {});
bool write_png(const std::string& path, const Image& image,
               std::string* why_not);
// An 8-bit RGB PNG made a row at a time, so that a tall picture never has
// all its rows in memory: the file write_png makes of the same pixels.
class RgbPngWriter {
 public:
  RgbPngWriter(int width, int height);
  ~RgbPngWriter();
  RgbPngWriter(const RgbPngWriter&) = delete;
  RgbPngWriter& operator=(const RgbPngWriter&) = delete;

  // Adds the next row: 3 bytes a pixel, red first.
  void add_row(const uint8_t* rgb);
  // The whole file once every row was added; empty, with the reason, when
  // the rows fell short or the picture could not be made.
  std::string finish(std::string* why_not);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Writes 16-colour pixels (one palette index a byte) as a palette PNG; a
// fraction of the size and the time of the RGB form for art in text colours.
// For both, `source`, when given, is the file the picture was made from,
// which is never overwritten.
bool write_indexed_png(const std::string& path, const uint8_t* indices,
                       int width, int height,
                       const std::array<uint8_t, 16 * 3>& colour_map,
                       std::string* why_not, const std::string& source = {});
// Reads any PNG as opaque 0xFFRRGGBB pixels (transparency dropped).
bool read_png(const std::string& path, Image* image, std::string* why_not);

// The text chunks of a PNG, key and text, in order.
using PngText = std::vector<std::pair<std::string, std::string>>;
// An 8-bit RGB PNG in memory of `pixels` (0x..RRGGBB, `width` a row), with
// `text` as tEXt chunks before the picture, made for speed over size;
// empty, with the reason, when it cannot be made.
std::string encode_png_with_text(const uint32_t* pixels, int width, int height,
                                 const PngText& text, std::string* why_not);
// Reads a PNG held in memory as opaque 0xFFRRGGBB pixels, with its text
// chunks. False, with the reason, for anything but a whole PNG of at most
// `max_side` pixels each way.
bool decode_png_with_text(const std::string& bytes, int max_side, Image* image,
                          PngText* text, std::string* why_not);

}  // namespace pc::render
