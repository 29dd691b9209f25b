// The software renderer's cost per frame: 80x25 cells of varied glyphs and
// colours at 640x400 (8-dot cells) and 720x400 (9-dot cells).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/render/renderer.h"
#include "services/host_files.h"

namespace {

pc::Frame busy_frame() {
  pc::Frame frame;
  uint32_t seed = 12345;
  for (size_t i = 0; i < frame.cells.size(); ++i) {
    seed = seed * 1103515245 + 12345;
    frame.cells[i] = static_cast<uint8_t>(seed >> 16);
  }
  for (int i = 0; i < 16; ++i) {
    frame.colours[i] = {static_cast<uint8_t>(i * 4),
                        static_cast<uint8_t>(63 - i),
                        static_cast<uint8_t>(i * 2)};
  }
  frame.scan = 7;
  frame.cursor_visible = true;
  frame.cursor_start = 14;
  frame.cursor_end = 15;
  return frame;
}

// The installed VGA font, or made-up glyphs of the same size when it is
// missing: the cost does not depend on the dots.
pc::render::GlyphTable glyphs(bool nine_dot) {
  pc::render::GlyphTable table;
  std::string why_not;
  if (pc::render::load_glyphs(pc::posix_host_files(), "", nine_dot, &table,
                              &why_not))
    return table;
  for (int c = 0; c < 256; ++c) {
    for (int line = 0; line < pc::kCellLines; ++line) {
      table.rows[c][line] = static_cast<uint8_t>(c * 37 + line * 11);
    }
  }
  return table;
}

void render_frame(benchmark::State& state, bool nine_dot) {
  pc::render::Renderer renderer(glyphs(nine_dot), nine_dot);
  pc::Frame frame = busy_frame();
  std::vector<uint32_t> pixels(static_cast<size_t>(renderer.width()) *
                               renderer.height());
  for (auto _ : state) {
    ++frame.number;
    renderer.render(frame, pixels.data(), renderer.width());
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  state.SetLabel(std::to_string(renderer.width()) + "x" +
                 std::to_string(renderer.height()));
}

void BM_Render640x400(benchmark::State& state) { render_frame(state, false); }
void BM_Render720x400(benchmark::State& state) { render_frame(state, true); }

BENCHMARK(BM_Render640x400)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Render720x400)->Unit(benchmark::kMicrosecond);

// A frame of a text mode of other sizes (modern mode's), its cells as busy:
// the aim is a 240x80 frame within 4 times an 80x25 one. Large frames are
// drawn on several threads: the CPU column is that of all of them.
void BM_RenderMode(benchmark::State& state) {
  const int columns = static_cast<int>(state.range(0));
  const int rows = static_cast<int>(state.range(1));
  pc::render::Renderer renderer(glyphs(false), false);
  pc::Frame frame = busy_frame();
  frame.columns = static_cast<uint16_t>(columns);
  frame.scan_lines = static_cast<uint16_t>(rows * pc::kCellLines);
  frame.cells.resize(pc::kFrameRows * frame.row_bytes());
  frame.more.resize((rows + 1 - pc::kFrameRows) * frame.row_bytes());
  uint32_t seed = 777;
  for (auto* cells : {&frame.cells, &frame.more}) {
    for (uint8_t& byte : *cells) {
      seed = seed * 1103515245 + 12345;
      byte = static_cast<uint8_t>(seed >> 16);
    }
  }
  std::vector<uint32_t> pixels(static_cast<size_t>(renderer.width(frame)) *
                               renderer.height(frame));
  for (auto _ : state) {
    ++frame.number;
    renderer.render(frame, pixels.data(), renderer.width(frame));
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  state.SetLabel(std::to_string(columns) + "x" + std::to_string(rows));
}
BENCHMARK(BM_RenderMode)
    ->Args({80, 25})
    ->Args({132, 50})
    ->Args({240, 80})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
