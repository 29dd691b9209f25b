/*
 * Replays an ANSI file's bytes at a baud rate into a 25-row screen and records what changes as the
 * frames of a GIF. Each tick feeds the bytes that are due, paints the screen as colour numbers and
 * compares the result with the picture still waiting to be written. A waiting frame is encoded
 * only when a different picture follows it, since its delay is not known sooner. The GIF grows in
 * memory and goes to the output file once it is closed without error. In a build without the GIF
 * library, the export is only a message and status 1.
 */
#include "host/export_gif.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "art/ansi_decoder.h"
#include "art/ansi_screen.h"
#include "art/loaded_art.h"
#include "art/look.h"
#include "art/sauce.h"
#include "host/export.h"
#include "platform/printable.h"
#include "platform/render/renderer.h"
#include "services/host_files.h"
#include "services/output_file.h"

#ifdef PACKVIEW_HAVE_GIF
#include <gif_lib.h>
#endif

namespace host {

bool is_gif_name(const std::string& out) {
  std::string ext = std::filesystem::path(out).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(c));
  return ext == ".gif";
}

#ifndef PACKVIEW_HAVE_GIF

int export_gif(const std::string&, const std::string&,
               const pc::BackendSettings&, int) {
  std::cerr << "packview: this build cannot write GIF pictures\n";
  return 1;
}

#else

namespace {

constexpr int kScreenRows = 25;
// A GIF frame lasts whole hundredths of a second, and viewers draw those
// of less than two as if they were slow: the playback is sampled every two.
constexpr int kTickCentiseconds = 2;
constexpr int kFinalRestTicks = 250;  // five seconds
// Longer waits are cut to this many hundredths of a second, about 655 seconds.
constexpr int kMostDelay = 65535;     // a frame's delay field

// A picture of colour numbers 0-15, one byte a pixel.
struct Canvas {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};

// A region of a canvas: x, y, width, height.
struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool empty() const { return w == 0 || h == 0; }
};

// Where two canvases of one size differ: the smallest rectangle holding
// every pixel that does.
Rect changed_rect(const Canvas& a, const Canvas& b) {
  // The bounds start inside out, so the first differing pixel sets all four, and a bottom still at
  // -1 after the scan means the canvases are equal.
  int left = a.width, right = -1, top = a.height, bottom = -1;
  for (int y = 0; y < a.height; ++y) {
    const uint8_t* ra = a.pixels.data() + static_cast<size_t>(y) * a.width;
    const uint8_t* rb = b.pixels.data() + static_cast<size_t>(y) * a.width;
    if (std::memcmp(ra, rb, static_cast<size_t>(a.width)) == 0) continue;
    top = std::min(top, y);
    bottom = y;
    for (int x = 0; x < a.width; ++x) {
      if (ra[x] != rb[x]) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
  }
  if (bottom < 0) return {};
  // Both edges are inclusive, hence the + 1: differences in columns 8 to 15 give a width of 8.
  return {left, top, right - left + 1, bottom - top + 1};
}

// The screen drawn as export draws a piece: rows of the font's lines at
// the renderer's width, stretched where the look is.
class ScreenPainter {
 public:
  // The look and the renderer are kept by reference and must outlive the painter. The cell width
  // comes from the renderer, so the renderer has to be made for this look.
  ScreenPainter(const art::Look& look, const pc::render::Renderer& renderer,
                int columns)
      : look_(look),
        renderer_(renderer),
        font_(row_font(look, renderer)),
        columns_(columns),
        cell_width_(renderer.nine_dot() ? 9 : 8),
        drawn_height_(kScreenRows * font_.lines) {
    canvas_.width = columns * cell_width_;
    canvas_.height = look.stretched
                         ? stretched_height(drawn_height_, cell_width_)
                         : drawn_height_;
    canvas_.pixels.assign(static_cast<size_t>(canvas_.width) * canvas_.height,
                          0);
  }

  // The result is the painter's own canvas, which the next call overwrites; a caller that needs
  // the picture longer must copy it.
  const Canvas& paint(const std::vector<uint8_t>& cells) {
    // Two pixels share a byte, rounded up: 720 pixels take 360 bytes, and 45 pixels take 23.
    const size_t line_bytes = (static_cast<size_t>(canvas_.width) + 1) / 2;
    std::vector<uint8_t> lines(line_bytes * font_.lines);
    // Made afresh for each picture, so that every paint repeats the same lines. The copies over
    // all the drawn lines must add up to canvas_.height, which is the room that pixels has.
    LineRepeats repeats(drawn_height_, canvas_.height);
    uint8_t* out = canvas_.pixels.data();
    for (int row = 0; row < kScreenRows; ++row) {
      renderer_.render_row_nibbles(
          cells.data() + static_cast<size_t>(row) * 2 * columns_, columns_,
          look_.bright_backgrounds, font_, lines.data(), line_bytes);
      for (int line = 0; line < font_.lines; ++line) {
        const uint8_t* nibbles = lines.data() + line * line_bytes;
        for (int k = repeats.next(); k > 0; --k) {
          // The left pixel of each pair is in the high half: x = 4 reads the high nibble of byte
          // 2, x = 5 the low one.
          for (int x = 0; x < canvas_.width; ++x)
            *out++ = x % 2 == 0 ? nibbles[x / 2] >> 4 : nibbles[x / 2] & 0x0F;
        }
      }
    }
    return canvas_;
  }
  const Canvas& canvas() const { return canvas_; }

 private:
  const art::Look& look_;
  const pc::render::Renderer& renderer_;
  // Members are initialised in the order they are declared, and drawn_height_ is computed from
  // font_.lines, so font_ must stay above it.
  pc::render::Renderer::RowFont font_;
  int columns_;
  int cell_width_;
  int drawn_height_;
  Canvas canvas_;
};

// The encoder's write callback: UserData is the string handed to EGifOpen, and returning the full
// count reports that everything was written.
int append_bytes(GifFileType* gif, const GifByteType* bytes, int count) {
  auto* out = static_cast<std::string*>(gif->UserData);
  out->append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
  return count;
}

// The GIF being made, in memory until it is whole.
class GifMaker {
 public:
  // When opening fails, ok_ stays false and gif_ null, so frame() does nothing and finish()
  // returns an empty string.
  GifMaker(int width, int height, const std::array<uint8_t, 48>& colours) {
    int error = 0;
    gif_ = EGifOpen(&bytes_, append_bytes, &error);
    if (gif_ == nullptr) return;
    // Extension blocks need the GIF89a version, which has to be chosen before the screen
    // descriptor writes the header.
    EGifSetGifVersion(gif_, true);
    ColorMapObject* map = GifMakeMapObject(16, nullptr);
    for (int i = 0; i < 16; ++i) {
      map->Colors[i].Red = colours[3 * i];
      map->Colors[i].Green = colours[3 * i + 1];
      map->Colors[i].Blue = colours[3 * i + 2];
    }
    ok_ = EGifPutScreenDesc(gif_, width, height, 4, 0, map) == GIF_OK;
    // The library keeps its own copy of the colour map, so this one can go at once.
    GifFreeMapObject(map);
    // Looping for ever.
    static const GifByteType kLoop[] = {'N', 'E', 'T', 'S', 'C', 'A',
                                        'P', 'E', '2', '.', '0'};
    static const GifByteType kForever[] = {1, 0, 0};
    ok_ = ok_ &&
          EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
          EGifPutExtensionBlock(gif_, sizeof kLoop, kLoop) == GIF_OK &&
          EGifPutExtensionBlock(gif_, sizeof kForever, kForever) == GIF_OK &&
          EGifPutExtensionTrailer(gif_) == GIF_OK;
  }
  // Closes the encoder only when finish() has not. Closing may still write, and bytes_ is alive
  // until this body ends.
  ~GifMaker() {
    if (gif_ != nullptr) EGifCloseFile(gif_, nullptr);
  }
  // The encoder holds the address of bytes_, so a copy would write into the other object's string
  // and close the same encoder twice.
  GifMaker(const GifMaker&) = delete;
  GifMaker& operator=(const GifMaker&) = delete;

  // The part `rect` of `canvas`, shown for `ticks` ticks over what is there.
  void frame(const Canvas& canvas, Rect rect, int64_t ticks) {
    if (!ok_) return;
    GraphicsControlBlock control{};
    // The picture stays in place after its delay, which is what lets the next frame carry only its
    // changed rectangle.
    control.DisposalMode = DISPOSE_DO_NOT;
    // Three ticks become a delay of 6 hundredths; 40000 ticks would be 80000 and are cut to 65535.
    control.DelayTime = static_cast<int>(
        std::min<int64_t>(ticks * kTickCentiseconds, kMostDelay));
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    ok_ = EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE,
                           static_cast<int>(length), extension) == GIF_OK &&
          EGifPutImageDesc(gif_, rect.x, rect.y, rect.w, rect.h, false,
                           nullptr) == GIF_OK;
    std::vector<GifPixelType> line(static_cast<size_t>(rect.w));
    for (int y = rect.y; ok_ && y < rect.y + rect.h; ++y) {
      const uint8_t* from =
          canvas.pixels.data() + static_cast<size_t>(y) * canvas.width + rect.x;
      // EGifPutLine takes a line it may modify, so each row is copied and the canvas stays as
      // painted.
      std::copy_n(from, rect.w, line.begin());
      ok_ = EGifPutLine(gif_, line.data(), rect.w) == GIF_OK;
    }
  }
  // The whole GIF, or empty when it could not be made.
  std::string finish() {
    if (gif_ == nullptr) return {};
    // Closing writes the end of the GIF, so it must come before bytes_ is handed over. Clearing
    // gif_ afterwards keeps the destructor from closing again.
    const bool closed = EGifCloseFile(gif_, nullptr) == GIF_OK;
    gif_ = nullptr;
    return ok_ && closed ? std::move(bytes_) : std::string();
  }

 private:
  std::string bytes_;
  GifFileType* gif_ = nullptr;
  bool ok_ = false;
};

// The frame waiting to be written until its length is known: the part
// that changed, and the ticks it has lasted.
struct Pending {
  Rect rect;
  // The whole canvas is kept, although only rect is encoded, because the next picture is compared
  // with it.
  Canvas shown;  // the picture once it is drawn
  int64_t ticks = 0;
};

}  // namespace

int export_gif(const std::string& file, const std::string& out_gif,
               const pc::BackendSettings& settings, int baud) {
  ArtFile art;
  if (!load_art_file(file, &art, art::DecoderMode::kStandard)) {
    std::cerr << "packview: cannot read " << pc::printable(file) << '\n';
    return 1;
  }
  const std::string name = std::filesystem::path(file).filename().string();
  // A name whose extension gives no kind counts as ANSI.
  const art::ArtKind kind =
      art::kind_for_name(name).value_or(art::ArtKind::kAnsi);
  if (art.unreadable ||
      (kind != art::ArtKind::kAnsi && kind != art::ArtKind::kIceAnsi)) {
    std::cerr << "packview: " << pc::printable(file)
              << ": only ANSI art plays; export it as a PNG\n";
    return 1;
  }
  // The loaded art holds finished cells, so the file is read again for the raw bytes that the
  // playback feeds.
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  bytes.resize(std::min(bytes.size(), art::kStandardMaxBytes));
  // What lies beyond the art's data, such as the SAUCE record, is not played.
  bytes.resize(art::read_sauce(bytes.data(), bytes.size()).data_length);

  const art::Look look = look_of(art, settings);
  std::string why_not;
  pc::render::RenderSettings render = pc::render::render_settings(settings);
  // ScreenPainter takes its cell width from the renderer, so this must agree with the look.
  render.nine_dot = look.cell_width == 9;
  render.files = &pc::posix_host_files();
  const std::unique_ptr<pc::render::Renderer> renderer =
      pc::render::Renderer::create(render, &why_not);
  if (!renderer) {
    std::cerr << "packview: " << why_not << '\n';
    return 1;
  }

  art::AnsiScreen screen(art.width, kScreenRows);
  size_t taken = 0;
  // The bytes due by a tick arrive; true when any did.
  const auto arrive = [&](int64_t tick) {
    // The playback's frame at this tick, 70 a second.
    const int64_t frame = tick * kTickCentiseconds * pc::kRefreshHz / 100;
    const int64_t due = art::bytes_due(frame, baud, pc::kRefreshHz);
    const size_t upto = due >= static_cast<int64_t>(bytes.size())
                            ? bytes.size()
                            : static_cast<size_t>(due);
    const size_t before = taken;
    // Every byte due, music (which the picture does not hear) or not.
    while (upto > taken) {
      const size_t took =
          screen.feed(bytes.data() + taken, upto - taken, upto == bytes.size());
      // Bytes the screen did not take stay untaken and are offered again at a later tick, together
      // with those that have become due.
      if (took == 0) break;
      taken += took;
    }
    // Once the screen says the piece has ended, the rest counts as taken, which also ends the loop
    // over the ticks.
    if (screen.state().ended) taken = bytes.size();
    return taken != before;
  };
  // The bytes due at the very start must be on the screen before the first picture is painted.
  arrive(0);
  ScreenPainter painter(look, *renderer, screen.columns());
  const Canvas& first = painter.paint(screen.cells());
  GifMaker gif(first.width, first.height, picture_colours(look));
  // The first frame covers the whole screen, and its count starts at 1 for tick 0, which the loop
  // below does not visit.
  Pending pending{{0, 0, first.width, first.height}, first, 1};
  for (int64_t tick = 1; taken < bytes.size(); ++tick) {
    if (arrive(tick)) {
      const Canvas& now = painter.paint(screen.cells());
      const Rect changed = changed_rect(pending.shown, now);
      // Bytes can arrive without altering a pixel; the waiting frame then just lasts longer.
      if (!changed.empty()) {
        gif.frame(pending.shown, pending.rect, pending.ticks);
        // The count starts at 0 because the increment below adds the current tick. With the first
        // change at tick 3, the first frame has lasted 1 + 2 = 3 ticks.
        pending = {changed, now, 0};
      }
    }
    ++pending.ticks;
  }
  // The last picture is still waiting when the loop ends. If it appeared on the final tick, it
  // lasts 1 + 250 ticks, a delay of 502.
  gif.frame(pending.shown, pending.rect, pending.ticks + kFinalRestTicks);
  const std::string made = gif.finish();
  if (made.empty()) {
    std::cerr << "packview: cannot write " << pc::printable(out_gif)
              << ": the GIF cannot be made\n";
    return 1;
  }
  pc::OutputOptions output;
  output.source = file;
  if (!pc::write_output_file(out_gif, made, output, &why_not)) {
    std::cerr << "packview: " << why_not << '\n';
    return 1;
  }
  return 0;
}

#endif  // PACKVIEW_HAVE_GIF

}  // namespace host
