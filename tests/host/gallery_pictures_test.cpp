// The gallery's pictures end to end: a headless run's gallery is, to the
// pixel, the grid composed from `--export --thumbnail` pictures of the same
// pieces, at several screen sizes; a second run takes them all from the
// cache and draws only a touched piece again; a cache that cannot be
// written still shows them. The cache is a temporary folder's, never the
// user's.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/thumbnail_cache.h"
#include "platform/headless/frame_log.h"
#include "program/gallery_sheet.h"
#include "services/md5.h"
#include "services/png_image.h"
#include "tests/support/art_fixtures.h"
#include "tests/support/child_process.h"
#include "tests/support/headless_run.h"
#include "tests/support/temp_dir.h"

namespace host {
namespace {

using program::gallery_layout;
using program::GalleryLayout;
using program::kGalleryPlaceholder;

namespace fs = std::filesystem;
using headless_run::run_packview;
using headless_run::Script;
using test_support::TempDir;
using test_support::write_bytes;

// XDG_CACHE_HOME set to `folder` while it lives (the runs inherit it).
class CacheHome {
 public:
  explicit CacheHome(const fs::path& folder) {
    if (const char* old = std::getenv("XDG_CACHE_HOME")) old_ = old;
    setenv("XDG_CACHE_HOME", folder.c_str(), 1);
  }
  ~CacheHome() {
    if (old_)
      setenv("XDG_CACHE_HOME", old_->c_str(), 1);
    else
      unsetenv("XDG_CACHE_HOME");
  }
  CacheHome(const CacheHome&) = delete;
  CacheHome& operator=(const CacheHome&) = delete;

 private:
  std::optional<std::string> old_;
};

// Three pieces in name order: a short one, one taller than a tile's
// picture (cut), one of a single line on a background.
const char* const kPieces[] = {"a.ans", "b.ans", "c.ans"};

void write_pieces(const fs::path& folder) {
  fs::create_directories(folder);
  write_bytes(folder / "a.ans", "\x1b[1;31mred piece\r\n\x1b[44m blue \r\n");
  std::string tall;
  for (int i = 0; i < 60; ++i)
    tall += "\x1b[3" + std::to_string(i % 7 + 1) + "m\xdb\xdb line " +
            std::to_string(i) + " \xb1\xb1\xb1\r\n";
  write_bytes(folder / "b.ans", tall);
  write_bytes(folder / "c.ans", "\x1b[42;30m green ground \x1b[0m\r\n");
}

pc::render::Image read_picture(const fs::path& png) {
  pc::render::Image image;
  std::string why;
  EXPECT_TRUE(pc::render::read_png(png.string(), &image, &why)) << why;
  for (uint32_t& p : image.pixels) p &= 0xFFFFFF;
  return image;
}

// What `packview --modern --export PIECE OUT.png --thumbnail WIDTH` writes.
pc::render::Image exported(const fs::path& piece, int width,
                           const fs::path& out) {
  fs::remove(out);
  test_support::ChildOptions quiet;
  quiet.guard_seconds = 60;
  EXPECT_EQ(test_support::run_to_end(
                {PACKVIEW_BINARY, "--modern", "--export", piece.string(),
                 out.string(), "--thumbnail", std::to_string(width)},
                quiet),
            0)
      << piece;
  return read_picture(out);
}

// The gallery's first screen over `folder` at `size`: F4 at once, the
// picture of the frame after, as --snap writes it and as the log's digest.
struct Shown {
  pc::render::Image picture;
  std::string digest;
  std::string stderr_text;
};
Shown gallery_of(const fs::path& folder, const std::string& size,
                 const fs::path& snap) {
  Script s;
  s.wait(100).tap("f4").wait(5);
  const int frame = s.now();
  fs::remove(snap);
  const auto run =
      run_packview(folder, s.text(),
                   {"--modern", "--pixel-size=" + size,
                    "--snap=" + std::to_string(frame) + ":" + snap.string()});
  Shown shown;
  shown.stderr_text = run.stderr_text;
  if (static_cast<int>(run.frames.size()) < frame) {
    ADD_FAILURE() << "the run ended early: " << run.stderr_text;
    return shown;
  }
  EXPECT_TRUE(run.frame(frame).graphics) << "the gallery is shown";
  shown.digest = run.frame(frame).pixels;
  shown.picture = read_picture(snap);
  return shown;
}

// `shown` with each tile's picture area replaced by the top of that piece's
// thumbnail export, the placeholder below a short one: the grid as the
// exports compose it.
pc::render::Image composed_from_exports(const pc::render::Image& shown,
                                        const fs::path& folder,
                                        const GalleryLayout& layout,
                                        const fs::path& work) {
  pc::render::Image composed = shown;
  for (int k = 0; k < static_cast<int>(std::size(kPieces)); ++k) {
    const pc::render::Image piece =
        exported(folder / kPieces[k], layout.tile_width, work / "export.png");
    EXPECT_EQ(piece.width, layout.tile_width) << kPieces[k];
    for (int y = 0; y < layout.picture_height; ++y)
      for (int x = 0; x < layout.tile_width; ++x) {
        const uint32_t colour =
            y < piece.height && x < piece.width
                ? piece.pixels[static_cast<size_t>(y) * piece.width + x]
                : kGalleryPlaceholder;
        composed.pixels[static_cast<size_t>(layout.tile_y(k, 0) + y) *
                            composed.width +
                        layout.tile_x(k) + x] = colour;
      }
  }
  return composed;
}

// The number of pixels where a and b differ (all of them for other sizes).
size_t differing(const pc::render::Image& a, const pc::render::Image& b) {
  if (a.width != b.width || a.height != b.height) return a.pixels.size() + 1;
  size_t n = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) n += a.pixels[i] != b.pixels[i];
  return n;
}

// Each file under `folder` with its size and time of change.
std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> files_under(
    const fs::path& folder) {
  std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec))
    if (it->is_regular_file())
      files[it->path().string()] = {it->file_size(), it->last_write_time()};
  return files;
}

TEST(GalleryPictures, TheGridIsTheThumbnailExportsOfItsPieces) {
  TempDir dir("gallery_pictures");
  const fs::path art = dir / "art";
  write_pieces(art);
  CacheHome cache(dir / "cache");
  // Four, five and eight tiles a row.
  const struct {
    const char* size;
    int width, height, columns;
  } cases[] = {{"640x400", 640, 400, 4},
               {"1024x768", 1024, 768, 5},
               {"1920x1080", 1920, 1080, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const Shown shown = gallery_of(art, c.size, dir / "snap.png");
    ASSERT_EQ(shown.picture.width, c.width) << shown.stderr_text;
    ASSERT_EQ(shown.picture.height, c.height);
    EXPECT_EQ(
        pc::headless::pixel_digest(shown.picture.pixels.data(),
                                   shown.picture.width, shown.picture.height),
        shown.digest)
        << "--snap writes the picture the log's digest is of";
    const GalleryLayout layout = gallery_layout({c.width, c.height});
    ASSERT_EQ(layout.columns, c.columns);
    const pc::render::Image composed =
        composed_from_exports(shown.picture, art, layout, dir.path());
    EXPECT_EQ(differing(composed, shown.picture), 0u)
        << "a tile's picture is not its piece's thumbnail export";
    EXPECT_EQ(pc::headless::pixel_digest(composed.pixels.data(), composed.width,
                                         composed.height),
              shown.digest);
  }
}

// A second run keeps every picture it finds in the cache; a piece changed
// since is drawn again, and only it.
TEST(GalleryPictures, ASecondRunDrawsOnlyTheTouchedPieceAgain) {
  TempDir dir("gallery_cache");
  const fs::path art = dir / "art";
  write_pieces(art);
  CacheHome cache(dir / "cache");
  const GalleryLayout layout = gallery_layout({640, 400});
  const Shown cold = gallery_of(art, "640x400", dir / "cold.png");
  const auto kept = files_under(dir / "cache");
  // At least one picture of each piece is kept.
  ASSERT_GE(kept.size(), std::size(kPieces)) << cold.stderr_text;
  const Shown warm = gallery_of(art, "640x400", dir / "warm.png");
  EXPECT_EQ(warm.digest, cold.digest);
  EXPECT_EQ(files_under(dir / "cache"), kept) << "a picture was made again";
  // Touched: a.ans changes and is drawn again, the others are not.
  write_bytes(art / "a.ans", "\x1b[1;33mnow yellow\r\n");
  fs::last_write_time(art / "a.ans", fs::last_write_time(art / "a.ans") +
                                         std::chrono::seconds(5));
  const Shown touched = gallery_of(art, "640x400", dir / "touched.png");
  EXPECT_EQ(
      differing(composed_from_exports(touched.picture, art, layout, dir.path()),
                touched.picture),
      0u);
  // Only the pictures of a.ans changed.
  const std::string a_name =
      pc::md5_hex(host::file_uri(fs::absolute(art / "a.ans").string())) +
      ".png";
  const auto after = files_under(dir / "cache");
  int changed = 0;
  for (const auto& [path, was] : kept) {
    SCOPED_TRACE(path);
    const auto now = after.find(path);
    ASSERT_NE(now, after.end());
    const bool of_a = fs::path(path).filename() == a_name;
    EXPECT_EQ(now->second != was, of_a);
    changed += of_a;
  }
  EXPECT_GE(changed, 1) << "a.ans has no picture in the cache";
}

// A cache folder that cannot be made (its parent is a file): the pictures
// are drawn all the same, and the status line says the cache is not kept.
TEST(GalleryPictures, ACacheThatCannotBeWrittenStillShowsThePictures) {
  TempDir dir("gallery_nocache");
  const fs::path art = dir / "art";
  write_pieces(art);
  const GalleryLayout layout = gallery_layout({640, 400});
  Shown kept;
  {
    CacheHome cache(dir / "cache");
    kept = gallery_of(art, "640x400", dir / "kept.png");
  }
  write_bytes(dir / "not a folder", "x");
  CacheHome cache(dir / "not a folder");
  const Shown shown = gallery_of(art, "640x400", dir / "unkept.png");
  ASSERT_EQ(shown.picture.width, 640) << shown.stderr_text;
  EXPECT_EQ(
      differing(composed_from_exports(shown.picture, art, layout, dir.path()),
                shown.picture),
      0u);
  // The same gallery but for the status line, which has the notice.
  const int status_top = layout.height - layout.status_height;
  size_t above = 0, on_status = 0;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 640; ++x) {
      const size_t i = static_cast<size_t>(y) * 640 + x;
      const bool differs = shown.picture.pixels[i] != kept.picture.pixels[i];
      (y < status_top ? above : on_status) += differs;
    }
  EXPECT_EQ(above, 0u);
  EXPECT_GT(on_status, 0u) << "no notice on the status line";
}

}  // namespace
}  // namespace host
