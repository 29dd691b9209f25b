/*
 * Turns pixels into PNG files and back through libpng. The writers build the complete PNG in
 * memory first and only then pass it to write_output_file, or return it as a string. Two styles of
 * libpng are used: the png_image calls for palette files and for reading from a path, and the
 * row-level calls for RGB and for text chunks. In the row-level calls an error handler stores the
 * message and jumps back into the helper that made the call, which returns false. Buffers and
 * libpng structures belong to the callers of those helpers, so they are freed the normal way after
 * a jump.
 */
#include "services/png_image.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>

#include "platform/printable.h"
#include "services/output_file.h"

namespace pc::render {

namespace {

// Compresses the picture in memory and hands it to the output file, which
// never leaves half a picture at a regular file's path.
bool write_picture(png_image& png, const std::string& path, const void* buffer,
                   int row_stride, const void* colour_map,
                   const std::string& source, std::string* why_not) {
  // With a null buffer libpng only reports the size needed; the second call below does the
  // writing.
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
  // The second call sets size to the bytes really written, and anything beyond them must not reach
  // the file.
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
  // The message is copied before the jump, as its storage may belong to a function the jump
  // abandons. libpng does not allow an error handler to return.
  static_cast<Sink*>(png_get_error_ptr(png))->error = message;
  png_longjmp(png, 1);
}

// Replaces libpng's default handler, which prints warnings to standard error.
void on_warning(png_structp, png_const_charp) {}

// libpng hands over the encoded bytes in pieces; appended in order they make up the whole file.
void on_write(png_structp png, png_bytep data, size_t length) {
  static_cast<Sink*>(png_get_io_ptr(png))
      ->file.append(reinterpret_cast<const char*>(data), length);
}

// The output is a string in memory, so there is nothing to flush.
void on_flush(png_structp) {}

// The calls into libpng, each where an error can come back to it: they hold
// nothing that a jump out of them would have to free. The header is the one
// libpng's whole-picture writer gives an 8-bit RGB picture: the sRGB chunk,
// default compression and filters.
bool start_picture(png_structp png, png_infop info, int width, int height) {
  // setjmp returns 0 when called directly and non-zero when an error jumps back here. A jump
  // target dies with the function that set it, so each helper that calls into libpng sets its own.
  if (setjmp(png_jmpbuf(png))) return false;
  // With 0, problems that libpng could let pass as warnings count as errors and end the picture.
  png_set_benign_errors(png, 0);
  // Lifts libpng's default limit on width and height, which a very tall picture could exceed.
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

// `image` as the RGB pixels at `rgb`, 3 bytes each, made opaque.
void set_image(const uint8_t* rgb, int width, int height, Image* image) {
  image->width = width;
  image->height = height;
  image->pixels.resize(static_cast<size_t>(width) * height);
  for (uint32_t& pixel : image->pixels) {
    // Bytes 12 34 56 become 0xFF123456.
    pixel =
        0xFF000000u | uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2];
    rgb += 3;
  }
}

// The steps of writing an RGB picture with text, each where an error can
// come back to it.
bool write_rgb_with_text(png_structp png, png_infop info, int width, int height,
                         png_text* text, int text_count, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(width),
               static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
               PNG_FILTER_TYPE_BASE);
  // Set before png_write_info, which writes these chunks out ahead of the picture data.
  if (text_count > 0) png_set_text(png, info, text, text_count);
  // Art is runs of flat colour: the left neighbour's difference and runs
  // of zeros compress it about as small as the default in a fraction of
  // the time.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_compression_strategy(png, Z_RLE);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

// The memory a PNG is read from.
struct Source {
  const std::string* bytes;
  size_t at = 0;
  std::string error;
};

// Feeds libpng from the string. at stays within the size, so the subtraction cannot wrap, and a
// request for more than is left ends in png_error, which does not return.
void on_read(png_structp png, png_bytep data, size_t length) {
  auto* source = static_cast<Source*>(png_get_io_ptr(png));
  if (source->bytes->size() - source->at < length)
    png_error(png, "the file ends early");
  std::memcpy(data, source->bytes->data() + source->at, length);
  source->at += length;
}

void on_read_error(png_structp png, png_const_charp message) {
  static_cast<Source*>(png_get_error_ptr(png))->error = message;
  png_longjmp(png, 1);
}

// Reads the header and sets the picture to come as 8-bit RGB; the size in
// `width` and `height`.
bool read_header(png_structp png, png_infop info, int max_side,
                 png_uint_32* width, png_uint_32* height) {
  // On an error the caller's width and height keep their old values, and the false result says not
  // to use them.
  if (setjmp(png_jmpbuf(png))) return false;
  // Set before the header is read, so a picture over max_side fails before the caller allocates
  // room for its pixels.
  png_set_user_limits(png, static_cast<png_uint_32>(max_side),
                      static_cast<png_uint_32>(max_side));
  png_read_info(png, info);
  // These steps bring the PNG colour types to one layout: palettes and low-depth grey are
  // expanded, 16-bit samples cut to 8, alpha removed and grey tripled into RGB.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  png_set_gray_to_rgb(png);
  png_set_interlace_handling(png);
  // Makes the size and row length asked for below describe the converted rows instead of the
  // stored ones.
  png_read_update_info(png, info);
  *width = png_get_image_width(png, info);
  *height = png_get_image_height(png, info);
  // The caller's buffer holds exactly 3 bytes a pixel, so a width of 10 must give rows of 30
  // bytes; anything longer would run past it.
  return png_get_rowbytes(png, info) == size_t{*width} * 3;
}

bool read_rows(png_structp png, png_infop info, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  // Reading on to the end also collects text chunks stored after the picture data.
  png_read_end(png, info);
  return true;
}

}  // namespace

std::string encode_png_with_text(const uint32_t* pixels, int width, int height,
                                 const PngText& text, std::string* why_not) {
  // The cast comes first so that the product is worked out in size_t and not in int.
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    uint8_t* to = rgb.data() + static_cast<size_t>(y) * width * 3;
    rows[y] = to;
    for (int x = 0; x < width; ++x) {
      // The top byte is ignored: 0x00123456 and 0xFF123456 both give 12 34 56.
      const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
      *to++ = static_cast<uint8_t>(p >> 16);
      *to++ = static_cast<uint8_t>(p >> 8);
      *to++ = static_cast<uint8_t>(p);
    }
  }
  std::vector<png_text> chunks(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    chunks[i].compression = PNG_TEXT_COMPRESSION_NONE;
    // These entries borrow the strings of `text`, which must live until the picture is written.
    // The casts are needed because png_text has non-const pointers.
    chunks[i].key = const_cast<char*>(text[i].first.c_str());
    chunks[i].text = const_cast<char*>(text[i].second.c_str());
    chunks[i].text_length = text[i].second.size();
  }
  Sink sink;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink,
                                            on_error, on_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    if (png) png_destroy_write_struct(&png, nullptr);
    *why_not = "out of memory";
    return {};
  }
  // Has to come before the first write, or libpng would treat its I/O pointer as a C file.
  png_set_write_fn(png, &sink, on_write, on_flush);
  const bool written =
      write_rgb_with_text(png, info, width, height, chunks.data(),
                          static_cast<int>(chunks.size()), rows.data());
  // Reached on success and failure alike, since a jump ends inside write_rgb_with_text and not
  // here.
  png_destroy_write_struct(&png, &info);
  if (!written) {
    *why_not = sink.error.empty() ? "the picture cannot be made" : sink.error;
    return {};
  }
  return std::move(sink.file);
}

// Checks the signature, reads the header, then sizes the buffer and reads the rows. The image and
// the text are filled only after the whole file was read, so a failure leaves both as they were.
bool decode_png_with_text(const std::string& bytes, int max_side, Image* image,
                          PngText* text, std::string* why_not) {
  if (bytes.size() < 8 ||
      png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0) {
    *why_not = "not a PNG";
    return false;
  }
  Source source{&bytes, 0, {}};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source,
                                           on_read_error, on_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    if (png) png_destroy_read_struct(&png, nullptr, nullptr);
    *why_not = "out of memory";
    return false;
  }
  png_set_read_fn(png, &source, on_read);
  png_uint_32 width = 0, height = 0;
  bool read = read_header(png, info, max_side, &width, &height);
  // Declared outside the helpers that call setjmp, so an error in read_rows still returns here and
  // these are freed as usual.
  std::vector<uint8_t> rgb;
  std::vector<png_bytep> rows;
  if (read) {
    // Both sides are at most max_side by now, which bounds this allocation.
    rgb.resize(size_t{width} * height * 3);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
      rows[y] = rgb.data() + size_t{y} * width * 3;
    read = read_rows(png, info, rows.data());
  }
  if (read) {
    text->clear();
    png_textp chunks = nullptr;
    // The chunks belong to info, so their strings must be copied before the read structure is
    // destroyed.
    const int count = png_get_text(png, info, &chunks, nullptr);
    for (int i = 0; i < count; ++i)
      text->emplace_back(chunks[i].key,
                         std::string(chunks[i].text, chunks[i].text_length));
  }
  png_destroy_read_struct(&png, &info, nullptr);
  if (!read) {
    *why_not = source.error.empty() ? "not an 8-bit RGB picture" : source.error;
    return false;
  }
  set_image(rgb.data(), static_cast<int>(width), static_cast<int>(height),
            image);
  return true;
}

// What lives between calls of the writer. libpng keeps the address of sink, so a State must not
// move; the unique_ptr holds it in place. Once failed is set, no further rows go to libpng.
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
  // start_picture already writes the signature and header, so the sink must be connected first.
  png_set_write_fn(s.png, &s.sink, on_write, on_flush);
  s.failed = !start_picture(s.png, s.info, width, height);
}

RgbPngWriter::~RgbPngWriter() {
  // Also covers a picture left unfinished, and a png whose info could not be created, as info is
  // then null.
  if (state_->png) png_destroy_write_struct(&state_->png, &state_->info);
}

void RgbPngWriter::add_row(const uint8_t* rgb) {
  State& s = *state_;
  // Rows past the height are dropped, so one too many does not spoil a complete picture.
  if (s.failed || s.rows >= s.height) return;
  s.failed = !write_picture_row(s.png, rgb);
  ++s.rows;
}

std::string RgbPngWriter::finish(std::string* why_not) {
  State& s = *state_;
  // Ending the picture can fail as well, hence the second test. Too few rows skip the ending and
  // are reported as incomplete.
  if (!s.failed && s.rows == s.height) s.failed = !end_picture(s.png, s.info);
  // The file is moved out of the sink, so a second call does not return it again.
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
    // pitch counts pixels, not bytes: with a pitch of 640 and a width of 320, row 2 starts at
    // pixel 1280 and the rest of each row is skipped.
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
  // A finished PNG holds at least its signature, so an empty string can only mean failure.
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
  // Zeroed first because libpng expects its opaque pointer to be null at the start; the version
  // must be set as well.
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(width);
  png.height = static_cast<png_uint_32>(height);
  png.format = PNG_FORMAT_RGB_COLORMAP;
  // Indices must stay below 16, the number of 3-byte entries in colour_map.
  png.colormap_entries = 16;
  // An index takes one byte, so the row stride equals the width.
  return write_picture(png, path, indices, width, colour_map.data(), source,
                       why_not);
}

bool write_png(const std::string& path, const Image& image,
               std::string* why_not) {
  // The rows of an Image lie without gaps, so the pitch is the width. No source is passed, so no
  // input file is checked against the path.
  return write_png(path, image.pixels.data(), image.width, image.height,
                   image.width, why_not);
}

// Works in two stages: the first reads the header and fills in the size, the second decodes the
// pixels into a buffer sized from it.
bool read_png(const std::string& path, Image* image, std::string* why_not) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    *why_not = "cannot read " + printable(path) + ": " + png.message;
    return false;
  }
  // Chosen between the two stages: PNG_IMAGE_SIZE depends on it, and the second stage converts to
  // it. A 10 by 4 picture needs 120 bytes.
  png.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
  // A row stride of 0 means rows without gaps. With no background given, libpng blends transparent
  // pixels onto what the buffer holds, here zeros, that is black.
  if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) {
    *why_not = "cannot read " + printable(path) + ": " + png.message;
    png_image_free(&png);
    return false;
  }
  set_image(rgb.data(), static_cast<int>(png.width),
            static_cast<int>(png.height), image);
  return true;
}

}  // namespace pc::render
