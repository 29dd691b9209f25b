#include "services/png_image.h"

#include <png.h>

#include "platform/printable.h"
#include "services/output_file.h"

namespace pc::render {

namespace {

// Compresses the picture in memory and hands it to the output file, which
// never leaves half a picture at a regular file's path.
bool write_picture(png_image& png, const std::string& path, const void* buffer,
                   int row_stride, const void* colour_map,
                   const std::string& source, std::string* why_not) {
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, buffer, row_stride,
                                 colour_map)) {
    *why_not = "cannot write " + printable(path) + ": " + png.message;
    return false;
  }
  std::string bytes(size, '\0');
  if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, buffer,
                                 row_stride, colour_map)) {
    *why_not = "cannot write " + printable(path) + ": " + png.message;
    return false;
  }
  bytes.resize(size);
  OutputOptions options;
  options.source = source;
  return write_output_file(path, bytes, options, why_not);
}

}  // namespace

bool write_png(const std::string& path, const uint32_t* pixels, int width,
               int height, int pitch, std::string* why_not,
               const std::string& source) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  uint8_t* to = rgb.data();
  for (int y = 0; y < height; ++y) {
    const uint32_t* from = pixels + static_cast<ptrdiff_t>(y) * pitch;
    for (int x = 0; x < width; ++x) {
      *to++ = static_cast<uint8_t>(from[x] >> 16);
      *to++ = static_cast<uint8_t>(from[x] >> 8);
      *to++ = static_cast<uint8_t>(from[x]);
    }
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(width);
  png.height = static_cast<png_uint_32>(height);
  png.format = PNG_FORMAT_RGB;
  return write_picture(png, path, rgb.data(), width * 3, nullptr, source,
                       why_not);
}

bool write_indexed_png(const std::string& path, const uint8_t* indices,
                       int width, int height,
                       const std::array<uint8_t, 16 * 3>& colour_map,
                       std::string* why_not, const std::string& source) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(width);
  png.height = static_cast<png_uint_32>(height);
  png.format = PNG_FORMAT_RGB_COLORMAP;
  png.colormap_entries = 16;
  return write_picture(png, path, indices, width, colour_map.data(), source,
                       why_not);
}

bool write_png(const std::string& path, const Image& image,
               std::string* why_not) {
  return write_png(path, image.pixels.data(), image.width, image.height,
                   image.width, why_not);
}

bool read_png(const std::string& path, Image* image, std::string* why_not) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    *why_not = "cannot read " + printable(path) + ": " + png.message;
    return false;
  }
  png.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) {
    *why_not = "cannot read " + printable(path) + ": " + png.message;
    png_image_free(&png);
    return false;
  }
  image->width = static_cast<int>(png.width);
  image->height = static_cast<int>(png.height);
  image->pixels.resize(static_cast<size_t>(png.width) * png.height);
  const uint8_t* from = rgb.data();
  for (uint32_t& pixel : image->pixels) {
    pixel = 0xFF000000u | uint32_t{from[0]} << 16 | uint32_t{from[1]} << 8 |
            from[2];
    from += 3;
  }
  return true;
}

}  // namespace pc::render
