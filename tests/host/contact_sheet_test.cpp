// The contact sheet: a folder's or a pack's gallery as one picture, its
// tiles where the gallery puts them, their pictures from a maker (a fake
// here, finishing on a thread of its own).
#include "host/contact_sheet.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "program/gallery_sheet.h"
#include "services/host_files.h"
#include "services/png_image.h"
#include "tests/support/art_fixtures.h"
#include "tests/support/temp_dir.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;
using test_support::write_bytes;

// Finishes every request on a thread of its own once all are in (the sheet
// asks for them all before it waits), each picture one colour of its path;
// "bad" pieces cannot be drawn.
class ThreadedMaker : public pc::ThumbnailService {
 public:
  explicit ThreadedMaker(size_t expected) : expected_(expected) {}
  ~ThreadedMaker() override {
    if (worker_.joinable()) worker_.join();
  }
  void request(const pc::ThumbnailRequest& r) override {
    std::lock_guard<std::mutex> hold(lock_);
    asked.push_back(r);
    if (asked.size() == expected_) worker_ = std::thread([this] { work(); });
  }
  std::vector<pc::ThumbnailResult> take_finished() override {
    std::lock_guard<std::mutex> hold(lock_);
    return std::exchange(finished_, {});
  }
  void cancel_pending() override {}
  void set_ready_signal(std::function<void()> s) override {
    std::lock_guard<std::mutex> hold(lock_);
    signal_ = s;
  }
  static uint32_t colour_of(const std::string& path) {
    return static_cast<uint32_t>(std::hash<std::string>{}(path)) & 0xFFFFFF;
  }
  std::vector<pc::ThumbnailRequest> asked;

 private:
  void work() {
    std::vector<pc::ThumbnailRequest> todo;
    {
      std::lock_guard<std::mutex> hold(lock_);
      todo = asked;
    }
    for (const pc::ThumbnailRequest& r : todo) {
      pc::ThumbnailResult result{r.id, std::nullopt};
      if (r.path.find("bad") == std::string::npos) {
        pc::Thumbnail t;
        t.width = r.width;
        t.height = r.max_height / 2;  // a short piece
        t.pixels.assign(static_cast<size_t>(t.width) * t.height,
                        colour_of(r.path));
        result.picture = t;
      }
      std::function<void()> signal;
      {
        std::lock_guard<std::mutex> hold(lock_);
        finished_.push_back(result);
        signal = signal_;
      }
      signal();
    }
  }
  size_t expected_;
  std::mutex lock_;
  std::vector<pc::ThumbnailResult> finished_;
  std::function<void()> signal_;
  std::thread worker_;
};

TEST(ContactSheet, TheGalleryOfAFolderAsOnePicture) {
  TempDir dir("sheet");
  const fs::path top = dir.path() / "pack of art";
  fs::create_directories(top / "inner");
  for (const char* name : {"a.ans", "b.ans", "bad.ans", "c.asc", "d.bin",
                           "e.ans", "f.ans", "g.ans"})
    write_bytes(top / name, "x");
  write_bytes(top / "inner" / "z.ans", "z");
  write_bytes(top / "setup.exe", "x");  // not art: no tile
  const fs::path out = dir.path() / "sheet.png";
  ThreadedMaker maker(9);
  pc::RomFont font{};
  for (auto& glyph : font) glyph = {0xFF};
  ASSERT_EQ(write_contact_sheet(top.string(), out.string(), maker, &font,
                                pc::posix_host_files(), 1280),
            0);
  pc::render::Image png;
  std::string why;
  ASSERT_TRUE(pc::render::read_png(out.string(), &png, &why)) << why;
  // Nine tiles: the folder first (marked, its first piece's picture), six
  // a row, two rows.
  const program::GalleryLayout l = program::gallery_layout({1280, 200});
  ASSERT_EQ(l.columns, 6);
  EXPECT_EQ(png.width, 1280);
  EXPECT_EQ(png.height, l.sheet_height(9));
  ASSERT_EQ(maker.asked.size(), 9u);
  const std::string root = fs::absolute(top).lexically_normal().string();
  EXPECT_EQ(maker.asked[0].path, root + "/inner/z.ans");
  auto at = [&png](int x, int y) {
    return png.pixels[static_cast<size_t>(y) * png.width + x] & 0xFFFFFF;
  };
  for (const pc::ThumbnailRequest& r : maker.asked) {
    SCOPED_TRACE(r.path);
    const int k = static_cast<int>(r.id);
    EXPECT_EQ(r.width, l.tile_width);
    EXPECT_EQ(r.max_height, l.picture_height);
    const int x = l.tile_x(k), y = l.tile_y(k, 0);
    const bool bad = r.path.find("bad") != std::string::npos;
    EXPECT_EQ(at(x + 20, y + 10), bad ? program::kGalleryPlaceholder
                                      : ThreadedMaker::colour_of(r.path));
    // Below a short picture, the placeholder; the name under the tile.
    EXPECT_EQ(at(x + 20, y + l.picture_height - 2),
              program::kGalleryPlaceholder);
    EXPECT_EQ(at(x + 2, y + l.picture_height), program::kGalleryName);
  }
  EXPECT_EQ(at(l.tile_x(0) + 2, l.tile_y(0, 0) + 2), program::kGalleryMark);
  EXPECT_EQ(at(l.gap + 2, 2), program::kGalleryTitle) << "the title line";
}

TEST(ContactSheet, BadInputAndOutputAreSaid) {
  TempDir dir("sheet_bad");
  write_bytes(dir.path() / "a.ans", "x");
  ThreadedMaker maker(1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(write_contact_sheet((dir.path() / "missing").string(),
                                (dir.path() / "o.png").string(), maker, nullptr,
                                pc::posix_host_files()),
            2);
  EXPECT_EQ(write_contact_sheet(dir.path().string(),
                                (dir.path() / "no" / "such" / "o.png").string(),
                                maker, nullptr, pc::posix_host_files()),
            1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("is not a readable folder or zip pack"), std::string::npos)
      << err;
  EXPECT_FALSE(fs::exists(dir.path() / "o.png"));
}

}  // namespace
}  // namespace host
