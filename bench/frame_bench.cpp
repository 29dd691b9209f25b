// One viewer frame on the emulated PC: display::showtxtbmp (gathering 26 rows,
// both page copies, the retrace wait and the CRT writes, with the frame the
// retrace latches), alone and with the shared renderer turning that frame
// into pixels, behind a back-end whose retraces come at once. The view moves
// through a full 400-row art buffer so that every scan offset is shown.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "art/ansi_decoder.h"
#include "art/art.h"
#include "bench/bench_report.h"
#include "display/display.h"
#include "platform/machine.h"
#include "platform/render/renderer.h"
#include "services/host_files.h"

namespace {

constexpr int16_t kRows = art::kArtRows;
constexpr int16_t kLastY = (kRows - 26) * 16;
constexpr double kRefreshSeconds = 1.0 / 70;

// Retraces that come at once; each latched frame is optionally drawn.
class InstantBackend : public pc::Backend {
 public:
  explicit InstantBackend(const pc::render::Renderer* renderer)
      : renderer_(renderer) {
    if (renderer_ != nullptr)
      pixels_.resize(static_cast<size_t>(renderer_->width()) *
                     renderer_->height());
  }
  void wait_retrace_start(std::vector<uint8_t>&) override {}
  void wait_retrace_end(std::vector<uint8_t>&) override {}
  void poll(std::vector<uint8_t>&) override {}
  void show(const pc::Frame& frame) override {
    if (renderer_ == nullptr) return;
    renderer_->render(frame, pixels_.data(), renderer_->width());
    benchmark::DoNotOptimize(pixels_.data());
  }

 private:
  const pc::render::Renderer* renderer_;
  std::vector<uint32_t> pixels_;
};

// Busy art in the whole buffer, as a tall piece would leave it.
std::vector<uint8_t> art_buffer() {
  std::vector<uint8_t> buffer(art::kArtBytes);
  const std::string bytes = bench::escape_heavy_art(7, 330);
  int16_t tottal_y = 0;
  art::AnsiState state;
  art::decode_classic(reinterpret_cast<const uint8_t*>(bytes.data()),
                      bytes.size(), buffer.data(), &tottal_y, &state);
  return buffer;
}

// The installed VGA font, or made-up glyphs of the same size: the cost does
// not depend on the dots.
std::unique_ptr<pc::render::Renderer> make_renderer(bool nine_dot) {
  pc::render::GlyphTable glyphs;
  std::string why_not;
  if (!pc::render::load_glyphs(pc::posix_host_files(), "", nine_dot, &glyphs,
                               &why_not)) {
    for (int c = 0; c < 256; ++c) {
      for (int line = 0; line < pc::kCellLines; ++line)
        glyphs.rows[c][line] = static_cast<uint8_t>(c * 37 + line * 11);
    }
  }
  return std::make_unique<pc::render::Renderer>(glyphs, nine_dot);
}

void run_frames(benchmark::State& state, const pc::render::Renderer* renderer) {
  const std::vector<uint8_t> buffer = art_buffer();
  InstantBackend backend(renderer);
  pc::Machine machine(&backend);
  pc::Machine::make_current(&machine);
  int16_t y = 0, step = 7;
  for (auto _ : state) {
    display::showtxtbmp(buffer.data(), kRows, art::kArtColumns, 0, y);
    y = static_cast<int16_t>(y + step);
    if (y > kLastY || y < 0) {
      step = static_cast<int16_t>(-step);
      y = static_cast<int16_t>(y + 2 * step);
    }
  }
  pc::Machine::make_current(nullptr);
  state.counters["frames"] = static_cast<double>(machine.frames);
}

void BM_FramePresenter(benchmark::State& state) { run_frames(state, nullptr); }

void BM_FrameWithPixels640(benchmark::State& state) {
  const auto renderer = make_renderer(false);
  run_frames(state, renderer.get());
}

void BM_FrameWithPixels720(benchmark::State& state) {
  const auto renderer = make_renderer(true);
  run_frames(state, renderer.get());
}

BENCHMARK(BM_FramePresenter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameWithPixels640)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameWithPixels720)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  bench::Collector collector;
  bench::run_benchmarks(argc, argv, &collector);
  std::printf("\n");
  const struct {
    const char* benchmark;
    const char* figure;
  } kFigures[] = {
      {"BM_FramePresenter", "frame: showtxtbmp + latch"},
      {"BM_FrameWithPixels640", "frame: showtxtbmp + pixels 640x400"},
      {"BM_FrameWithPixels720", "frame: showtxtbmp + pixels 720x400"},
  };
  for (const auto& f : kFigures) {
    const bench::Result* result = collector.find(f.benchmark);
    if (result == nullptr) continue;
    bench::figure(f.figure, result->seconds * 1e6, "us");
    bench::figure(std::string(f.figure) + ", share of a 70 Hz refresh",
                  100 * result->seconds / kRefreshSeconds, "%");
  }
  return 0;
}
