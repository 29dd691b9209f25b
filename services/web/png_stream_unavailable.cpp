// The browser build has no zlib: pictures are saved by the page from its
// canvas, and a picture stream here yields nothing.
#include "services/png_stream.h"

namespace pc::render {

struct PngStream::Deflater {};
struct PngStream::Parts {};

PngStream::PngStream(int height, size_t row_bytes, PartThreads /*threads*/)
    : row_bytes_(row_bytes), height_(height) {}
PngStream::~PngStream() = default;

std::unique_ptr<PngStream> PngStream::palette16(
    int width, int height, const std::array<uint8_t, 16 * 3>& /*colour_map*/,
    PartThreads threads) {
  return std::unique_ptr<PngStream>(
      new PngStream(height, (static_cast<size_t>(width) + 1) / 2, threads));
}

std::unique_ptr<PngStream> PngStream::rgb(int width, int height,
                                          PartThreads threads) {
  return std::unique_ptr<PngStream>(
      new PngStream(height, static_cast<size_t>(width) * 3, threads));
}

std::unique_ptr<PngStream> PngStream::indexed(int width, int height, int bits,
                                              PartThreads threads) {
  return std::unique_ptr<PngStream>(new PngStream(
      height, (static_cast<size_t>(width) * bits + 7) / 8, threads));
}

void PngStream::set_palette(const uint8_t* /*rgb*/, size_t /*colours*/) {}

void PngStream::add_row(const uint8_t* /*row*/) { ++rows_added_; }
std::string PngStream::finish() { return {}; }

}  // namespace pc::render
