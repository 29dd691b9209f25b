#include "platform/web/web_backend.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/render/renderer.h"
#include "platform/shell_screen.h"
#include "platform/web/builtin_glyphs.h"

// The page's side of the back-end. Retraces are counted from the page's
// start at 70 a second; the page's animation frames move that count on.
// The bodies are JavaScript.
// clang-format off
EM_JS(double, page_retraces_due, (),
      { return Module.packviewPage.retracesDue(); });
EM_ASYNC_JS(void, page_wait_for_retrace, (double number),
            { await Module.packviewPage.retrace(number); });
EM_JS(int, page_take_key_bytes, (uint8_t * buffer, int capacity), {
  return Module.packviewPage.takeKeyBytes(
      HEAPU8.subarray(buffer, buffer + capacity));
});
EM_ASYNC_JS(void, page_sleep_until_retrace, (double number),
            { await Module.packviewPage.sleepUntilRetrace(number); });
EM_JS(int, page_take_wheel, (), { return Module.packviewPage.takeWheel(); });
EM_JS(void, page_present, (const uint8_t* rgba, int width, int height), {
  Module.packviewPage.present(HEAPU8.subarray(rgba, rgba + width * height * 4),
                              width, height);
});
// clang-format on

namespace pc::web {
namespace {

// After the page was hidden (no animation frames), the program resumes
// from where it was instead of rushing through the retraces it missed.
constexpr double kMostRetracesBehind = 4;
constexpr int kKeyChunk = 64;

class WebBackend : public Backend {
 public:
  WebBackend() : renderer_(kVgaGlyphs8, false) {
    pixels_.resize(static_cast<size_t>(renderer_.width()) * renderer_.height());
  }

  void attach(Machine& machine) override {
    default_shell_screen(machine);
    machine_ = &machine;
  }

  // Keys come from a person, at any moment, as in a window.
  KeySource key_source() const override { return KeySource::kLive; }
  bool skips_retraces() const override { return true; }
  uint64_t skip_retraces(uint64_t first, uint64_t last,
                         std::vector<uint8_t>& bytes) override;

  void wait_retrace_start(std::vector<uint8_t>& bytes) override {
    const double due = page_retraces_due();
    if (due > retraces_ + kMostRetracesBehind) retraces_ = due - 1;
    if (due <= retraces_) {
      // Caught up: show what the last retraces latched, then sleep until
      // the next one is due.
      present_latest();
      page_wait_for_retrace(retraces_ + 1);
    }
    ++retraces_;
    take_keys(bytes);
  }

  void wait_retrace_end(std::vector<uint8_t>& bytes) override {
    take_keys(bytes);
  }

  void show(const Frame& frame) override {
    if (!shown_ || !render::same_picture(*shown_, frame)) {
      latest_ = frame;
      shown_ = frame;
    }
  }

  void poll(std::vector<uint8_t>& bytes) override {
    take_keys(bytes);
    take_wheel();
  }

  void finish(const FinalState& state) override {
    // The last screen stays on the canvas: the final text at offset 0.
    Frame last = shown_.value_or(Frame{});
    last.start = 0;
    last.scan = 0;
    std::copy(state.cells.begin(), state.cells.end(), last.cells.begin());
    std::fill(last.cells.begin() + kScreenBytes, last.cells.end(), 0);
    std::fill(last.more.begin(), last.more.end(), 0);
    last.cursor_visible = false;
    latest_ = last;
    present_latest();
  }

 private:
  void take_keys(std::vector<uint8_t>& bytes) {
    uint8_t chunk[kKeyChunk];
    int got = 0;
    while ((got = page_take_key_bytes(chunk, kKeyChunk)) > 0)
      bytes.insert(bytes.end(), chunk, chunk + got);
  }

  // The wheel's notches toward the user, for the program's mouse driver.
  void take_wheel() {
    const int notches = page_take_wheel();
    if (notches != 0 && machine_ != nullptr) machine_->mouse.wheel += notches;
  }

  // Draws only a picture that changed since the last one drawn.
  void present_latest() {
    if (!latest_) return;
    // The canvas takes the size of the mode's picture, a text mode's or
    // the graphics mode's.
    const int width = renderer_.width(*latest_);
    const int height = renderer_.height(*latest_);
    pixels_.assign(static_cast<size_t>(width) * height, 0);
    renderer_.render(*latest_, pixels_.data(), width);
    // 0xFFRRGGBB to the canvas's bytes R, G, B, A: red and blue swap
    // places in the little-endian word.
    for (uint32_t& p : pixels_)
      p = (p & 0xFF00FF00u) | (p >> 16 & 0xFFu) | (p & 0xFFu) << 16;
    page_present(reinterpret_cast<const uint8_t*>(pixels_.data()), width,
                 height);
    latest_.reset();
  }

  render::Renderer renderer_;
  std::vector<uint32_t> pixels_;
  std::optional<Frame> shown_;   // the picture last latched that differed
  std::optional<Frame> latest_;  // that picture, while not yet drawn
  double retraces_ = 0;          // retraces begun so far
  Machine* machine_ = nullptr;
};

// The program waits for a key and the picture stays: the page sleeps (no
// animation frames, a timer) until the retrace that begins frame `last` is
// due, or until a key comes, and then to the retrace start after it.
uint64_t WebBackend::skip_retraces(uint64_t first, uint64_t last,
                                   std::vector<uint8_t>& bytes) {
  present_latest();
  const double count = static_cast<double>(last - first + 1);
  double due = page_retraces_due();
  if (due > retraces_ + kMostRetracesBehind) retraces_ = due - 1;
  page_sleep_until_retrace(retraces_ + count);
  due = page_retraces_due();
  if (due < retraces_ + count) {
    page_wait_for_retrace(due + 1);
    due = page_retraces_due();
  }
  const double began = std::max(1.0, std::min(count, due - retraces_));
  retraces_ += began;
  take_keys(bytes);
  take_wheel();
  return static_cast<uint64_t>(began);
}

}  // namespace

std::unique_ptr<Backend> make_web_backend() {
  return std::make_unique<WebBackend>();
}

}  // namespace pc::web
