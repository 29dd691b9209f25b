#include "services/png_image.h"

#include <png.h>

#include <csetjmp>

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

// Where libpng's output and its last error go.
struct Sink {
  std::string file;
  std::string error;
};

void on_error(png_structp png, png_const_charp message) {
  static_cast<Sink*>(png_get_error_ptr(png))->error = message;
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_write(png_structp png, png_bytep data, size_t length) {
  static_cast<Sink*>(png_get_io_ptr(png))
      ->file.append(reinterpret_cast<const char*>(data), length);
}

void on_flush(png_structp) {}

// The calls into libpng, each where an error can come back to it: they hold
// nothing that a jump out of them would have to free. The header is the one
// libpng's whole-picture writer gives an 8-bit RGB picture: the sRGB chunk,
// default compression and filters.
bool start_picture(png_structp png, png_infop info, int width, int height) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_benign_errors(png, 0);
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width),
               static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
               PNG_FILTER_TYPE_BASE);
  png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  png_write_info(png, info);
  return true;
}

bool write_picture_row(png_structp png, const uint8_t* row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_row(png, row);
  return true;
}

bool end_picture(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_end(png, info);
  return true;
}

}  // namespace

struct RgbPngWriter::State {
  Sink sink;
  png_structp png = nullptr;
  png_infop info = nullptr;
  int height = 0;
  int rows = 0;
  bool failed = false;
};

RgbPngWriter::RgbPngWriter(int width, int height)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.height = height;
  s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &s.sink, on_error,
                                  on_warning);
  if (s.png) s.info = png_create_info_struct(s.png);
  if (!s.png || !s.info) {
    s.sink.error = "out of memory";
    s.failed = true;
    return;
  }
  png_set_write_fn(s.png, &s.sink, on_write, on_flush);
  s.failed = !start_picture(s.png, s.info, width, height);
}

RgbPngWriter::~RgbPngWriter() {
  if (state_->png) png_destroy_write_struct(&state_->png, &state_->info);
}

void RgbPngWriter::add_row(const uint8_t* rgb) {
  State& s = *state_;
  if (s.failed || s.rows >= s.height) return;
  s.failed = !write_picture_row(s.png, rgb);
  ++s.rows;
}

std::string RgbPngWriter::finish(std::string* why_not) {
  State& s = *state_;
  if (!s.failed && s.rows == s.height) s.failed = !end_picture(s.png, s.info);
  if (!s.failed && s.rows == s.height) return std::move(s.sink.file);
  *why_not = s.sink.error.empty() ? "the picture is incomplete" : s.sink.error;
  return {};
}

bool write_png(const std::string& path, const uint32_t* pixels, int width,
               int height, int pitch, std::string* why_not,
               const std::string& source) {
  RgbPngWriter png(width, height);
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * 3);
  for (int y = 0; y < height; ++y) {
    const uint32_t* from = pixels + static_cast<ptrdiff_t>(y) * pitch;
    uint8_t* to = rgb.data();
    for (int x = 0; x < width; ++x) {
      *to++ = static_cast<uint8_t>(from[x] >> 16);
      *to++ = static_cast<uint8_t>(from[x] >> 8);
      *to++ = static_cast<uint8_t>(from[x]);
    }
    png.add_row(rgb.data());
  }
  std::string reason;
  const std::string bytes = png.finish(&reason);
  if (bytes.empty()) {
    *why_not = "cannot write " + printable(path) + ": " + reason;
    return false;
  }
  OutputOptions options;
  options.source = source;
  return write_output_file(path, bytes, options, why_not);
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
