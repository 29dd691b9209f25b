// --export FILE OUT.gif --baud N: the playback as an animated GIF, read back
// with giflib: its frames, each one that changed, their delays, and a last
// frame that is the PNG export's picture.
#include "host/export_gif.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/export.h"
#include "platform/render/renderer.h"
#include "services/png_image.h"
#include "tests/support/temp_dir.h"

namespace {

using test_support::TempDir;
using test_support::write_bytes;

// The frames of a GIF drawn one over the other, as a viewer shows them:
// every frame's whole picture in 0xFFRRGGBB and its delay.
struct Played {
  int width = 0, height = 0;
  std::vector<std::vector<uint32_t>> pictures;
  std::vector<int> delays;  // hundredths of a second
  bool loops = false;
};

Played read_gif(const std::string& path) {
  Played played;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  EXPECT_NE(gif, nullptr) << GifErrorString(error);
  if (gif == nullptr) return played;
  EXPECT_EQ(DGifSlurp(gif), GIF_OK);
  played.width = gif->SWidth;
  played.height = gif->SHeight;
  std::vector<uint32_t> canvas(
      static_cast<size_t>(played.width) * played.height, 0xFF000000u);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    const ColorMapObject* map = image.ImageDesc.ColorMap != nullptr
                                    ? image.ImageDesc.ColorMap
                                    : gif->SColorMap;
    const GifImageDesc& d = image.ImageDesc;
    for (int y = 0; y < d.Height; ++y) {
      for (int x = 0; x < d.Width; ++x) {
        const GifColorType c =
            map->Colors[image.RasterBits[static_cast<size_t>(y) * d.Width + x]];
        canvas[static_cast<size_t>(d.Top + y) * played.width + d.Left + x] =
            0xFF000000u | uint32_t{c.Red} << 16 | uint32_t{c.Green} << 8 |
            c.Blue;
      }
    }
    GraphicsControlBlock control{};
    DGifSavedExtensionToGCB(gif, i, &control);
    played.pictures.push_back(canvas);
    played.delays.push_back(control.DelayTime);
    for (int e = 0; e < image.ExtensionBlockCount; ++e) {
      const ExtensionBlock& block = image.ExtensionBlocks[e];
      if (block.Function == APPLICATION_EXT_FUNC_CODE &&
          block.ByteCount == 11 &&
          std::string(reinterpret_cast<char*>(block.Bytes), 11) ==
              "NETSCAPE2.0")
        played.loops = true;
    }
  }
  DGifCloseFile(gif, &error);
  return played;
}

TEST(ExportGif, FramesOfThePlaybackAndTheLastIsThePicture) {
  if (pc::render::find_vga_font(false).empty())
    GTEST_SKIP() << "fonts-pc is not installed";
  struct Case {
    const char* name;
    std::string bytes;
    int baud;
    int frames;       // distinct pictures
    int first_delay;  // hundredths of a second the blank screen lasts
  };
  const Case cases[] = {
      // 300 baud: a byte every 1/30 second, sampled every 1/50: blank (three
      // ticks), A, AB, ABC.
      {"ThreeLetters", "ABC", 300, 4, 6},
      // Unlimited: the final screen only.
      {"Unlimited", "ABC", 0, 1, -1},
      // A byte that draws nothing merges into the frame before; a cleared
      // screen is a frame of its own.
      {"ClearedAndRedrawn", "AB\x1b[2JC", 1200, 5, -1},
      {"NothingVisible", "A\x1b[0mB", 1200, 3, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_bytes(dir / "PIECE.ANS", c.bytes);
    const std::string gif = (dir / "piece.gif").string();
    const std::string png = (dir / "piece.png").string();
    ASSERT_EQ(host::export_gif((dir / "PIECE.ANS").string(), gif,
                               pc::BackendSettings{}, c.baud),
              0);
    ASSERT_EQ(
        host::export_png((dir / "PIECE.ANS").string(), png,
                         pc::BackendSettings{}, 0, art::DecoderMode::kStandard),
        0);
    const Played played = read_gif(gif);
    EXPECT_TRUE(played.loops);
    ASSERT_EQ(static_cast<int>(played.pictures.size()), c.frames);
    for (size_t i = 1; i < played.pictures.size(); ++i)
      EXPECT_NE(played.pictures[i], played.pictures[i - 1]) << "frame " << i;
    if (c.first_delay >= 0) {
      EXPECT_EQ(played.delays.front(), c.first_delay);
    }
    EXPECT_GE(played.delays.back(), 500);  // the final rest
    pc::render::Image picture;
    std::string why_not;
    ASSERT_TRUE(pc::render::read_png(png, &picture, &why_not)) << why_not;
    ASSERT_EQ(played.width, picture.width);
    ASSERT_EQ(played.height, picture.height);
    EXPECT_EQ(played.pictures.back(), picture.pixels);
  }
}

TEST(ExportGif, RefusesWhatDoesNotPlay) {
  TempDir dir;
  write_bytes(dir / "CELLS.BIN", std::string(4000, 'x'));
  testing::internal::CaptureStderr();
  EXPECT_EQ(
      host::export_gif((dir / "CELLS.BIN").string(), (dir / "out.gif").string(),
                       pc::BackendSettings{}, 2400),
      1);
  EXPECT_EQ(
      host::export_gif((dir / "NONE.ANS").string(), (dir / "out.gif").string(),
                       pc::BackendSettings{}, 2400),
      1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("only ANSI art plays"), std::string::npos) << err;
  EXPECT_NE(err.find("cannot read"), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists(dir / "out.gif"));
}

TEST(ExportGif, GifNames) {
  EXPECT_TRUE(host::is_gif_name("out.gif"));
  EXPECT_TRUE(host::is_gif_name("a/B.GIF"));
  EXPECT_FALSE(host::is_gif_name("out.png"));
  EXPECT_FALSE(host::is_gif_name("gif"));
}

}  // namespace
