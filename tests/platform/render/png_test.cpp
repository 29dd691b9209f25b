// PNG files and snapshots: what is written reads back pixel for pixel.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/render/png_image.h"
#include "platform/render/snapshot.h"
#include "tests/platform/render/render_test_support.h"

namespace {

// The process id keeps test programs running at the same time from using each other's files.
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
    // The product wraps at 32 bits, and the shift leaves 24 bits of colour below the opaque alpha:
    // pixel 0 is 0xFF000000 and pixel 1 is 0xFF9E3779.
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
  // A valid image, so that the path alone can make the write fail.
  pc::render::Image image{1, 1, {0xFF000000u}};
  std::string why_not;
  EXPECT_FALSE(
      pc::render::write_png("/nonexistent-dir/x.png", image, &why_not));
  EXPECT_NE(why_not.find("/nonexistent-dir/x.png"), std::string::npos);
  std::string text = temp_path("not.png");
  // The temporary stream closes at the end of the statement, so the text is on disk before
  // read_png opens it.
  std::ofstream(text) << "not a png";
  pc::render::Image back;
  EXPECT_FALSE(pc::render::read_png(text, &back, &why_not));
  std::filesystem::remove(text);
}

TEST(Snapshot, WritesTheRenderedFrame) {
  auto renderer = render_test::vga_renderer(false);
  if (!renderer) GTEST_SKIP() << "the VGA font (fonts-pc) is not installed";
  pc::Frame frame = render_test::blank_frame();
  render_test::put_text(&frame, 3, 5, "snapshot", 0x1E);
  // A scan other than 0, so the snapshot must apply it as the renderer does.
  frame.scan = 5;
  std::string path = temp_path("snap.png");
  std::string why_not;
  ASSERT_TRUE(pc::render::write_snapshot(frame, pc::render::RenderSettings{},
                                         path, &why_not))
      << why_not;
  pc::render::Image back;
  ASSERT_TRUE(pc::render::read_png(path, &back, &why_not)) << why_not;
  // The default settings must choose the same installed 8-dot font as the renderer made above.
  EXPECT_EQ(back.pixels, render_test::render(*renderer, frame).pixels);
  // Removed before the failing call, so that the last check shows that a snapshot without a usable
  // font leaves no file behind.
  std::filesystem::remove(path);

  EXPECT_FALSE(pc::render::write_snapshot(
      frame, pc::render::RenderSettings{"/nonexistent/font.ttf", false}, path,
      &why_not));
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
