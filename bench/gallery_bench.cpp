// The gallery's cost per frame while scrolling with every picture made: a
// row's move and the whole grid drawn into the frame buffer, on screens of
// 640x400, 1920x1080 and 3840x2160. A frame at 70 a second has 14.3 ms.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "program/gallery.h"
#include "program/gallery_sheet.h"

namespace {

void scroll_frame(benchmark::State& state) {
  const pc::PixelSize size{static_cast<int>(state.range(0)),
                           static_cast<int>(state.range(1))};
  const program::GalleryLayout l = program::gallery_layout(size);
  constexpr int kTiles = 100;
  std::vector<pc::Thumbnail> pictures(kTiles);
  std::vector<program::GalleryTile> tiles(kTiles);
  pc::RomFont font{};
  for (int c = 0; c < 256; ++c)
    for (int line = 0; line < pc::kCellLines; ++line)
      font[c][line] = static_cast<uint8_t>(c * 37 + line * 11);
  for (int k = 0; k < kTiles; ++k) {
    pictures[k].width = l.tile_width;
    pictures[k].height = l.picture_height;
    pictures[k].pixels.assign(
        static_cast<size_t>(l.tile_width) * l.picture_height,
        static_cast<uint32_t>(k * 0x10203));
    tiles[k].name = std::vector<uint8_t>(12, 'a' + k % 26);
    tiles[k].picture = &pictures[k];
  }
  std::vector<uint32_t> pixels(static_cast<size_t>(size.width) * size.height);
  program::GalleryPlace place;
  int key = 80;  // Down, then Up at the ends
  for (auto _ : state) {
    const program::GalleryPlace next =
        program::move_in_gallery(l, kTiles, place, key, 0);
    if (next.selected == place.selected) key = key == 80 ? 72 : 80;
    place = next;
    program::draw_gallery_tiles(l, tiles, place.top_row, l.rows_shown,
                                place.selected, &font, pixels.data(),
                                size.height);
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  state.SetLabel(std::to_string(l.columns) + " a row, " +
                 std::to_string(l.rows_shown) + " rows");
}

BENCHMARK(scroll_frame)
    ->Args({640, 400})
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
