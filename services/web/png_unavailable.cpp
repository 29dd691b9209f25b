// The browser build has no libpng: the page saves pictures through its
// canvas, and the PNG calls of the other back-ends say so.
#include "services/png_image.h"

namespace pc::render {
namespace {

bool unavailable(std::string* why_not) {
  *why_not = "this build writes and reads no PNG files";
  return false;
}

}  // namespace

struct RgbPngWriter::State {};

RgbPngWriter::RgbPngWriter(int /*width*/, int /*height*/) {}
RgbPngWriter::~RgbPngWriter() = default;
void RgbPngWriter::add_row(const uint8_t* /*rgb*/) {}
std::string RgbPngWriter::finish(std::string* why_not) {
  unavailable(why_not);
  return {};
}

bool write_png(const std::string& /*path*/, const uint32_t* /*pixels*/,
               int /*width*/, int /*height*/, int /*pitch*/,
               std::string* why_not, const std::string& /*source*/) {
  return unavailable(why_not);
}

bool write_png(const std::string& /*path*/, const Image& /*image*/,
               std::string* why_not) {
  return unavailable(why_not);
}

bool write_indexed_png(const std::string& /*path*/, const uint8_t* /*indices*/,
                       int /*width*/, int /*height*/,
                       const std::array<uint8_t, 16 * 3>& /*colour_map*/,
                       std::string* why_not, const std::string& /*source*/) {
  return unavailable(why_not);
}

bool read_png(const std::string& /*path*/, Image* /*image*/,
              std::string* why_not) {
  return unavailable(why_not);
}

std::string encode_png_with_text(const uint32_t* /*pixels*/, int /*width*/,
                                 int /*height*/, const PngText& /*text*/,
                                 std::string* why_not) {
  unavailable(why_not);
  return {};
}

bool decode_png_with_text(const std::string& /*bytes*/, int /*max_side*/,
                          Image* /*image*/, PngText* /*text*/,
                          std::string* why_not) {
  return unavailable(why_not);
}

}  // namespace pc::render
