// Snapshots: the frame written is the frame rendered, pixel for pixel.
#include "platform/render/snapshot.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "services/host_files.h"
#include "services/png_image.h"
#include "tests/platform/render/render_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

// The PNG is read back and compared with a separate rendering of the same frame, so writing and
// reading must both keep every pixel.
TEST(Snapshot, WritesTheRenderedFrame) {
  auto renderer = render_test::vga_renderer(false);
  if (!renderer) GTEST_SKIP() << "the VGA font (fonts-pc) is not installed";
  pc::Frame frame = render_test::blank_frame();
  render_test::put_text(&frame, 3, 5, "snapshot", 0x1E);
  frame.scan = 5;
  const test_support::TempDir dir("snapshot");
  const std::string path = (dir / "snap.png").string();
  std::string why_not;
  const pc::render::RenderSettings settings{"", false, &pc::posix_host_files()};
  ASSERT_TRUE(pc::render::write_snapshot(frame, settings, path, &why_not))
      << why_not;
  pc::render::Image back;
  ASSERT_TRUE(pc::render::read_png(path, &back, &why_not)) << why_not;
  EXPECT_EQ(back.pixels, render_test::render(*renderer, frame).pixels);
  // The good snapshot has to go first, or the last check, that a failed write leaves no file at
  // this path, would find it.
  std::filesystem::remove(path);

  EXPECT_FALSE(pc::render::write_snapshot(
      frame,
      pc::render::RenderSettings{"/nonexistent/font.ttf", false,
                                 &pc::posix_host_files()},
      path, &why_not));
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
