// PNG files: what is written reads back pixel for pixel.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "services/png_image.h"
#include "services/png_stream.h"

namespace {

std::string temp_path(const std::string& name) {
  return (std::filesystem::temp_directory_path() /
          ("packview-png-" + std::to_string(getpid()) + "-" + name))
      .string();
}

TEST(Png, RoundTripsEveryPixel) {
  pc::render::Image image;
  image.width = 37;
  image.height = 5;
  for (int i = 0; i < image.width * image.height; ++i) {
    image.pixels.push_back(0xFF000000u | uint32_t(i * 2654435761u) >> 8);
  }
  std::string path = temp_path("round.png");
  std::string why_not;
  ASSERT_TRUE(pc::render::write_png(path, image, &why_not)) << why_not;
  pc::render::Image back;
  ASSERT_TRUE(pc::render::read_png(path, &back, &why_not)) << why_not;
  EXPECT_EQ(back.width, image.width);
  EXPECT_EQ(back.height, image.height);
  EXPECT_EQ(back.pixels, image.pixels);
  std::filesystem::remove(path);
}

TEST(Png, ReportsWhatCannotBeWrittenOrRead) {
  pc::render::Image image{1, 1, {0xFF000000u}};
  std::string why_not;
  EXPECT_FALSE(
      pc::render::write_png("/nonexistent-dir/x.png", image, &why_not));
  EXPECT_NE(why_not.find("/nonexistent-dir/x.png"), std::string::npos);
  std::string text = temp_path("not.png");
  std::ofstream(text) << "not a png";
  pc::render::Image back;
  EXPECT_FALSE(pc::render::read_png(text, &back, &why_not));
  std::filesystem::remove(text);
}

}  // namespace

// Pictures streamed a row at a time read back pixel for pixel: 16-colour
// ones at 4 bits a pixel (odd widths end in half a byte; repeated rows and
// black ones take other filters, long runs of black rows no compressor) and
// RGB ones, small ones compressed whole and large ones in parts, on threads
// or one after another. A picture short of rows is refused.
TEST(PngStream, RoundTripsEveryPixel) {
  std::array<uint8_t, 16 * 3> colour_map{};
  for (int i = 0; i < 48; ++i) colour_map[i] = static_cast<uint8_t>(i * 5 + 3);
  struct Case {
    int width, height;
    bool rgb;
    int threads;
    int black_from = 0, black_to = 0;  // rows all black, long runs of them
  };
  const Case cases[] = {{1, 1, false, 0},
                        {37, 9, false, 0},
                        {640, 40, false, 0},
                        {2040, 700, false, 0},
                        {2040, 300, false, 1},
                        {640, 400, false, 0, 16, 400},
                        {640, 900, false, 0, 0, 300},
                        {2040, 900, false, 2, 100, 400},
                        {3, 4, true, 0},
                        {50, 33, true, 0},
                        {400, 200, true, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << c.rgb
                                    << " threads " << c.threads << " black "
                                    << c.black_from << "-" << c.black_to);
    auto png = c.rgb ? pc::render::PngStream::rgb(c.width, c.height, c.threads)
                     : pc::render::PngStream::palette16(c.width, c.height,
                                                        colour_map, c.threads);
    std::vector<uint32_t> expected;
    std::vector<uint8_t> row(png->row_bytes());
    for (int y = 0; y < c.height; ++y) {
      // Every third row repeats the one above; every seventh is black.
      if (y % 7 == 5 || (y >= c.black_from && y < c.black_to)) {
        std::fill(row.begin(), row.end(), 0);
      } else if (y % 3 != 2) {
        for (size_t i = 0; i < row.size(); ++i)
          row[i] = static_cast<uint8_t>((i * 7 + y * 13) * 2654435761u >> 24);
        if (!c.rgb && c.width % 2) row.back() &= 0xF0;
      }
      png->add_row(row.data());
      for (int x = 0; x < c.width; ++x) {
        if (c.rgb) {
          expected.push_back(0xFF000000u | uint32_t{row[3 * x]} << 16 |
                             uint32_t{row[3 * x + 1]} << 8 | row[3 * x + 2]);
        } else {
          const unsigned n = x % 2 ? row[x / 2] & 0x0F : row[x / 2] >> 4;
          expected.push_back(0xFF000000u | uint32_t{colour_map[3 * n]} << 16 |
                             uint32_t{colour_map[3 * n + 1]} << 8 |
                             colour_map[3 * n + 2]);
        }
      }
    }
    const std::string bytes = png->finish();
    ASSERT_FALSE(bytes.empty());
    const std::string path = temp_path("stream.png");
    std::ofstream(path, std::ios::binary) << bytes;
    pc::render::Image back;
    std::string why_not;
    ASSERT_TRUE(pc::render::read_png(path, &back, &why_not)) << why_not;
    EXPECT_EQ(back.width, c.width);
    EXPECT_EQ(back.height, c.height);
    EXPECT_EQ(back.pixels, expected);
    std::filesystem::remove(path);
  }
  auto short_of_rows = pc::render::PngStream::rgb(2, 2);
  const uint8_t row[6] = {};
  short_of_rows->add_row(row);
  EXPECT_TRUE(short_of_rows->finish().empty());
}

// An RGB picture written a row at a time is the very file libpng's
// whole-picture writer makes of it (exports of true-colour art stay the same
// bytes): flat, noisy and repeated rows, a picture of several IDAT chunks,
// and the smallest. Rows short of the height give no file.
TEST(RgbPngWriter, WritesTheFileOfTheWholePicture) {
  const struct { int width, height; } cases[] = {{1, 1}, {37, 9}, {2040, 300}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    std::vector<uint8_t> rgb(static_cast<size_t>(c.width) * c.height * 3);
    for (int y = 0; y < c.height; ++y) {
      uint8_t* row = rgb.data() + static_cast<size_t>(y) * c.width * 3;
      for (int i = 0; i < c.width * 3; ++i) {
        row[i] =
            y % 5 == 1 ? 0x40
            : y % 5 == 2 && y > 0
                ? row[i - c.width * 3]
                : static_cast<uint8_t>((i * 7 + y * 13) * 2654435761u >> 24);
      }
    }
    png_image whole{};
    whole.version = PNG_IMAGE_VERSION;
    whole.width = static_cast<png_uint_32>(c.width);
    whole.height = static_cast<png_uint_32>(c.height);
    whole.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    ASSERT_TRUE(png_image_write_to_memory(&whole, nullptr, &size, 0, rgb.data(),
                                          0, nullptr));
    std::string expected(size, '\0');
    ASSERT_TRUE(png_image_write_to_memory(&whole, expected.data(), &size, 0,
                                          rgb.data(), 0, nullptr));
    expected.resize(size);

    pc::render::RgbPngWriter rows(c.width, c.height);
    for (int y = 0; y < c.height; ++y)
      rows.add_row(rgb.data() + static_cast<size_t>(y) * c.width * 3);
    std::string why_not;
    EXPECT_EQ(rows.finish(&why_not), expected) << why_not;
  }
  pc::render::RgbPngWriter short_of_rows(2, 2);
  const uint8_t row[6] = {};
  short_of_rows.add_row(row);
  std::string why_not;
  EXPECT_TRUE(short_of_rows.finish(&why_not).empty());
  EXPECT_FALSE(why_not.empty());
}

namespace {

TEST(PngText, RoundTripsPixelsAndTextAndRefusesWhatIsNotAWholePng) {
  std::vector<uint32_t> pixels;
  for (int i = 0; i < 7 * 3; ++i)
    pixels.push_back(uint32_t(i * 2654435761u) >> 8);
  const pc::render::PngText text = {{"Thumb::URI", "file:///a%20b.ans"},
                                    {"Thumb::MTime", "1700000000"}};
  std::string why;
  const std::string bytes =
      pc::render::encode_png_with_text(pixels.data(), 7, 3, text, &why);
  ASSERT_FALSE(bytes.empty()) << why;
  pc::render::Image image;
  pc::render::PngText back;
  ASSERT_TRUE(pc::render::decode_png_with_text(bytes, 7, &image, &back, &why))
      << why;
  EXPECT_EQ(back, text);
  ASSERT_EQ(image.width, 7);
  ASSERT_EQ(image.height, 3);
  for (size_t i = 0; i < pixels.size(); ++i)
    EXPECT_EQ(image.pixels[i], 0xFF000000u | pixels[i]) << i;
  // One pixel past the largest side taken, a file cut short, and bytes
  // that are no PNG at all.
  EXPECT_FALSE(pc::render::decode_png_with_text(bytes, 6, &image, &back, &why));
  EXPECT_FALSE(pc::render::decode_png_with_text(
      bytes.substr(0, bytes.size() - 20), 7, &image, &back, &why));
  EXPECT_FALSE(pc::render::decode_png_with_text("GIF89a not a png", 7, &image,
                                                &back, &why));
}

}  // namespace
