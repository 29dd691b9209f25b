// PNG pictures encoded a row at a time, so that a tall piece never needs its
// whole picture in memory: 16-colour pictures at 4 bits a pixel, and RGB.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace pc {
class WorkShare;
}

namespace pc::render {

// Where the parts of a large picture are compressed: on up to `count`
// threads made for them (0: as many as the machine has, up to 8), or, with
// `share`, by a batch's threads, whichever is free first. The picture is
// the same either way.
struct PartThreads {
  PartThreads(int count = 0) : count(count) {}     // NOLINT: a count of threads
  PartThreads(WorkShare* share) : share(share) {}  // NOLINT: a batch's
  int count = 0;
  WorkShare* share = nullptr;
};

class PngStream {
 public:
  // A 16-colour picture: rows of 4-bit colour numbers, the left pixel of
  // each byte in its high half. Parts of a large picture are compressed on
  // `threads`.
  static std::unique_ptr<PngStream> palette16(
      int width, int height, const std::array<uint8_t, 16 * 3>& colour_map,
      PartThreads threads = {});
  // An RGB picture: rows of 3 bytes a pixel.
  static std::unique_ptr<PngStream> rgb(int width, int height,
                                        PartThreads threads = {});
  // A picture of up to 2^bits colours (bits 1, 2, 4 or 8): rows of colour
  // numbers at `bits` a pixel (below 8: the leftmost pixel of each byte in
  // its highest bits), the colours themselves (3 bytes each, red first)
  // given by set_palette once they are all known, before finish.
  static std::unique_ptr<PngStream> indexed(int width, int height, int bits,
                                            PartThreads threads = {});
  void set_palette(const uint8_t* rgb, size_t colours);
  ~PngStream();
  PngStream(const PngStream&) = delete;
  PngStream& operator=(const PngStream&) = delete;

  size_t row_bytes() const { return row_bytes_; }
  // Adds the next row of row_bytes() bytes.
  void add_row(const uint8_t* row);
  // The whole file, once every row was added; empty when the rows fell short
  // or the compressor failed.
  std::string finish();

 private:
  PngStream(int height, size_t row_bytes, PartThreads threads);
  void compress(bool last);
  size_t part_capacity() const;
  void start_part(bool last);
  void place_zeros(bool last);
  void join_parts();

  struct Deflater;
  struct Parts;
  std::unique_ptr<Deflater> deflater_;
  std::unique_ptr<Parts> parts_;  // with libdeflate
  size_t row_bytes_;
  int height_;
  int rows_added_ = 0;
  bool failed_ = false;
  bool streaming_ = true;  // rows go to zlib as they come
  std::string previous_;   // the last row added
  std::string pending_;    // filtered rows not yet compressed
  size_t zero_bytes_ = 0;  // black rows after them, as filtered bytes
  std::string file_;       // the signature and chunks so far
  std::string idat_;       // compressed picture data
};

}  // namespace pc::render
