// The slides and the viewer run through the headless back-end; each
// displayed frame's position is read back from its frame log line as
// y = 16 * (image row in text row 0) + preset row scan.
//
// Frame offset: a frame is latched at the start of a retrace, and the
// presenter changes the picture only after that retrace (the start address is
// back on page 0 with the new rows and scan before the next one). So the log's
// frame N + 1 shows the position of the loop's frame N, and log frame 1 shows
// the screen from before the loop. One extra retrace after the loop latches
// the picture of its last frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "display/display.h"
#include "palette/palette.h"
#include "platform/backend_settings.h"
#include "platform/headless/headless_backend.h"
#include "platform/machine.h"
#include "services/host_files.h"

namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Images whose rows name themselves in their first cells.

void PutRow(std::vector<uint8_t>& image, int row, const std::string& text,
            uint8_t attr) {
  for (int c = 0; c < 80; ++c) {
    const size_t at = 2 * (static_cast<size_t>(row) * 80 + c);
    image[at] = c < static_cast<int>(text.size()) ? text[c] : '.';
    image[at + 1] = attr;
  }
}

std::string Numbered(const char* tag, int n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s %03d", tag, n);
  return buf;
}

// The driver's transition image: the saved screen above the menu, and a 51st
// row that is read but never shown.
std::vector<uint8_t> TransitionImage() {
  std::vector<uint8_t> image(51 * 160);
  for (int i = 0; i < 25; ++i) PutRow(image, i, Numbered("SCREEN", i), 0x07);
  for (int i = 0; i < 25; ++i) PutRow(image, 25 + i, Numbered("MENU", i), 0x1F);
  PutRow(image, 50, "HIDDEN", 0x4E);
  return image;
}

std::vector<uint8_t> ArtImage(int h) {
  std::vector<uint8_t> image(static_cast<size_t>(h) * 160);
  for (int i = 0; i < h; ++i) PutRow(image, i, Numbered("ART", i), 0x0B);
  return image;
}

// The image row that a displayed text row came from, or -1.
int ImageRow(const std::string& text) {
  int n = 0;
  if (std::sscanf(text.c_str(), "SCREEN %d", &n) == 1) return n;
  if (std::sscanf(text.c_str(), "MENU %d", &n) == 1) return 25 + n;
  if (std::sscanf(text.c_str(), "ART %d", &n) == 1) return n;
  if (text.rfind("HIDDEN", 0) == 0) return 50;
  return -1;
}

// ---------------------------------------------------------------------------
// Frame log lines, read with just what these tests need.

struct LoggedFrame {
  long number = 0;
  int start = -1, scan = -1;
  std::string top;  // text row 0
  std::vector<std::string> dac;
  int y() const {
    const int row = ImageRow(top);
    return row < 0 ? -1 : 16 * row + scan;
  }
};

long NumberAfter(const std::string& line, const std::string& key) {
  const size_t at = line.find("\"" + key + "\":");
  if (at == std::string::npos) return -1;
  return std::strtol(line.c_str() + at + key.size() + 3, nullptr, 10);
}

// The plain strings of the array under `key` (no escapes in what we read).
std::vector<std::string> StringsAfter(const std::string& line,
                                      const std::string& key) {
  std::vector<std::string> out;
  size_t at = line.find("\"" + key + "\":[");
  if (at == std::string::npos) return out;
  at += key.size() + 4;
  while (at < line.size() && line[at] == '"') {
    const size_t end = line.find('"', at + 1);
    out.push_back(line.substr(at + 1, end - at - 1));
    at = end + 1;
    if (at < line.size() && line[at] == ',') ++at;
  }
  return out;
}

struct HeadlessRun {
  std::vector<LoggedFrame> frames;
  bool ended_by_platform = false;
  int status = 0;
  bool handler_restored = false;  // vector 9 as it was before the loop
  uint8_t scan_after = 0xFF;
};

// Runs `body` on a machine driven by the headless back-end with the given key
// script. The extra retrace after `body` latches the last frame's picture.
HeadlessRun RunHeadless(const std::string& name, const std::string& keys,
                        const std::function<void()>& body) {
  const fs::path dir = fs::path(testing::TempDir()) / ("display_" + name);
  fs::create_directories(dir);
  pc::BackendSettings settings;
  settings.files = &pc::posix_host_files();
  settings.keys_file = (dir / "keys.txt").string();
  settings.frame_log = (dir / "frames.jsonl").string();
  std::ofstream(settings.keys_file) << keys;

  HeadlessRun run;
  std::string why;
  {
    std::unique_ptr<pc::Backend> backend =
        pc::make_headless_backend(settings, &why);
    EXPECT_NE(backend, nullptr) << why;
    if (!backend) return run;
    pc::Machine machine(backend.get());
    pc::Machine::make_current(&machine);
    backend->attach(machine);
    const pc::InterruptRoutine system_routine =
        pc::getvect(pc::kKeyboardInterrupt);
    try {
      body();
      display::waitretrace();
    } catch (const pc::ProgramExit& exit) {
      run.ended_by_platform = true;
      run.status = exit.status;
    }
    run.handler_restored =
        pc::getvect(pc::kKeyboardInterrupt) == system_routine;
    run.scan_after = machine.crtc.regs[0x08];
    backend->finish(machine.final_state(run.status));
    pc::Machine::make_current(nullptr);
  }

  std::ifstream log(settings.frame_log);
  std::string line;
  while (std::getline(log, line)) {
    if (line.find("\"frame\":") == std::string::npos) continue;
    LoggedFrame f;
    f.number = NumberAfter(line, "frame");
    f.start = static_cast<int>(NumberAfter(line, "start"));
    f.scan = static_cast<int>(NumberAfter(line, "scan"));
    const std::vector<std::string> text = StringsAfter(line, "text");
    if (!text.empty()) f.top = text[0];
    f.dac = StringsAfter(line, "dac");
    run.frames.push_back(f);
  }
  return run;
}

void ResetGlobals() {
  display::donekey = display::ukey = display::dkey = 0;
  display::lkey = display::rkey = 0;
  palette::color = 0;
}

// ---------------------------------------------------------------------------
// Slides.

struct SlideFrame {
  int frame;  // of the slide, from 1
  int y;
};

// The menu coming in (kind 0): full speed on frame 16, the bottom struck on
// 33, back on 48 and 56, at rest from 60.
// clang-format off
const std::vector<SlideFrame> kSlideIn = {
    {1, 1}, {2, 3}, {3, 6}, {16, 136}, {32, 392}, {33, 400}, {34, 393},
    {40, 372}, {41, 372}, {48, 400}, {49, 400}, {52, 394}, {56, 400},
    {57, 400}, {58, 399}, {59, 399}};
// clang-format on

void CheckSlide(const HeadlessRun& run, bool going_out) {
  ASSERT_FALSE(run.ended_by_platform);
  EXPECT_TRUE(run.handler_restored);
  EXPECT_EQ(run.scan_after, 0);
  // 80 slide frames plus the frame from before it.
  ASSERT_EQ(run.frames.size(), 81u);
  EXPECT_EQ(run.frames[0].y(), -1) << "frame 1 shows the screen from before";
  for (const LoggedFrame& f : run.frames) EXPECT_EQ(f.start, 0);

  auto y_of_slide_frame = [&](int n) { return run.frames[n].y(); };
  for (const SlideFrame& want : kSlideIn) {
    const int y = going_out ? 400 - want.y : want.y;
    EXPECT_EQ(y_of_slide_frame(want.frame), y) << "slide frame " << want.frame;
  }
  for (int n = 60; n <= 80; ++n)
    EXPECT_EQ(y_of_slide_frame(n), going_out ? 0 : 400) << "slide frame " << n;
  // The last frame shows the menu (or the saved screen) exactly.
  EXPECT_EQ(run.frames[80].top,
            going_out ? Numbered("SCREEN", 0) + std::string(70, '.')
                      : Numbered("MENU", 0) + std::string(72, '.'));
}

TEST(Slide, MenuComesIn) {
  ResetGlobals();
  const std::vector<uint8_t> image = TransitionImage();
  const HeadlessRun run = RunHeadless(
      "slide_in", "", [&] { display::slide(image.data(), 51, 80, 0); });
  CheckSlide(run, false);
}

TEST(Slide, MenuGoesOut) {
  ResetGlobals();
  const std::vector<uint8_t> image = TransitionImage();
  const HeadlessRun run = RunHeadless(
      "slide_out", "", [&] { display::slide(image.data(), 51, 80, 1); });
  CheckSlide(run, true);
}

TEST(Slide, DownCannotHoldTheMenuGoingOut) {
  ResetGlobals();
  const std::vector<uint8_t> image = TransitionImage();
  const HeadlessRun run = RunHeadless("slide_out_down", "press down\n", [&] {
    display::slide(image.data(), 51, 80, 1);
  });
  CheckSlide(run, true);
}

TEST(Slide, UpHeldWorksAgainstThePushComingIn) {
  ResetGlobals();
  const std::vector<uint8_t> image = TransitionImage();
  const HeadlessRun run = RunHeadless("slide_in_up", "press up\n", [&] {
    display::slide(image.data(), 51, 80, 0);
  });
  ASSERT_EQ(run.frames.size(), 81u);
  // A slide reads no keys itself: the press queued before the first frame
  // reaches keyint9 at the first status read, after frame 1 has moved. From
  // frame 2 on, backward wins and the view stays pinned at the top.
  int16_t v = 0, p = 0;
  for (int n = 1; n <= 80; ++n) {
    display::moveover(n >= 2 ? 1 : 0, 1, v, p, 400, 256, 256, 4096);
    EXPECT_EQ(run.frames[n].y(), p) << "slide frame " << n;
  }
  EXPECT_EQ(run.frames[80].y(), 0);
}

// ---------------------------------------------------------------------------
// The viewer.

TEST(Viewer, HeldDownThenCoastingThenEsc) {
  ResetGlobals();
  constexpr int kRows = 100;
  const std::vector<uint8_t> image = ArtImage(kRows);
  // Down (keypad code) pressed before the first frame and released at
  // retrace 40: the first 40 viewer frames see it held. F6 once while
  // coasting, Esc once the view rests.
  const std::string keys =
      "bytes 50\n"
      "wait 40\n"
      "bytes D0\n"
      "wait 5\n"
      "tap f6\n"
      "wait 35\n"
      "tap esc\n";
  const HeadlessRun run = RunHeadless(
      "viewer", keys, [&] { display::view_ansi(image.data(), kRows, 80); });
  ASSERT_FALSE(run.ended_by_platform);
  EXPECT_TRUE(run.handler_restored);
  EXPECT_EQ(run.scan_after, 0);
  EXPECT_EQ(palette::color, 1);

  // The expected path: pushed 40 frames, then free.
  std::vector<int> want = {-1};
  int16_t v = 0, p = 0;
  for (int n = 1; n < static_cast<int>(run.frames.size()); ++n) {
    display::moveover(0, n <= 40 ? 1 : 0, v, p, (kRows - 26) * 16, 256, 256,
                      4096);
    want.push_back(p);
  }
  ASSERT_GE(run.frames.size(), 80u);
  for (size_t n = 0; n < run.frames.size(); ++n) {
    EXPECT_EQ(run.frames[n].start, 0);
    EXPECT_EQ(run.frames[n].y(), want[n]) << "viewer frame " << n;
  }
  // Landmarks: full speed at 16, 16 rows a frame to 40, 120 rows of glide.
  EXPECT_EQ(run.frames[16].y(), 136);
  EXPECT_EQ(run.frames[40].y(), 520);
  EXPECT_EQ(run.frames[56].y(), 640);
  EXPECT_EQ(run.frames.back().y(), 640);

  // The grey-scale palette from F6 shows from some frame on: text colour 1
  // (blue) becomes grey 4.
  EXPECT_EQ(run.frames[1].dac[1], "00002a");
  EXPECT_EQ(run.frames.back().dac[1], "040404");
  ResetGlobals();
}

TEST(Viewer, PlatformEndWhileRunningPutsTheOldRoutineBack) {
  ResetGlobals();
  const std::vector<uint8_t> image = ArtImage(26);
  // No Enter or Esc ever comes: the retrace clock ends the run.
  const HeadlessRun run = RunHeadless(
      "viewer_timeout", "", [&] { display::view_ansi(image.data(), 26, 80); });
  EXPECT_TRUE(run.ended_by_platform);
  EXPECT_TRUE(run.handler_restored);
  ResetGlobals();
}

// In a slideshow the viewer scrolls by itself and, after a rest at the
// bottom, ends for the next piece; a key still ends it at once.
TEST(Viewer, SlideshowEndsAtTheBottomByItself) {
  struct Case {
    const char* name;
    display::ViewerOptions options;
    const char* keys;
    display::ViewEnd end;
    bool at_bottom;
  };
  constexpr int kRows = 40;
  constexpr int kBottom = (kRows - 26) * 16;
  const Case cases[] = {
      {"Slideshow", {true, true}, "", display::ViewEnd::kSlideshowNext, true},
      {"EscInASlideshow",
       {true, true},
       "wait 30\ntap esc\n",
       display::ViewEnd::kKey,
       false},
      {"AutoScrollAloneWaitsAtTheEnd",
       {true, false},
       "tap space\nwait 400\ntap esc\n",
       display::ViewEnd::kKey,
       true},
  };
  const std::vector<uint8_t> image = ArtImage(kRows);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetGlobals();
    display::ViewEnd end = display::ViewEnd::kKey;
    const HeadlessRun run = RunHeadless(
        std::string("slideshow_") + c.name, c.keys,
        [&] { end = display::view_ansi(image.data(), kRows, 80, c.options); });
    ASSERT_FALSE(run.ended_by_platform);
    EXPECT_TRUE(run.handler_restored);
    EXPECT_EQ(end, c.end);
    ASSERT_FALSE(run.frames.empty());
    EXPECT_EQ(run.frames.back().y() == kBottom, c.at_bottom);
  }
  ResetGlobals();
}

}  // namespace
