// The modern viewer's keys through the whole program on the headless
// back-end, checked as motion: the view glides, one frame never moves it
// further than the speed limit, and it rests where each key sends it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tall_art.h"
#include "tests/support/headless_run.h"
#include "tests/support/menu_helpers.h"

namespace headless_run {
namespace {

constexpr int kMenuReady = 100;
constexpr int kGap = 8;
constexpr int kSpeedLimit = 16;  // pixel rows a frame
constexpr int kScreen = 25 * 16;
constexpr int kNotch = 3 * 16;
const std::vector<std::string> kModern = {"--modern", "--decoder=standard"};
const std::vector<std::string> kClassicViewer = {"--decoder=standard"};

// The bottom position of tall_art(lines): its last line end leads to one
// more row.
int bottom_of(int lines) { return (lines + 1 - 26) * 16; }

struct Motion {
  std::vector<int> positions;  // one a frame, from the viewer's first
  int largest_step() const {
    int most = 0;
    for (size_t i = 1; i < positions.size(); ++i)
      most = std::max(most, std::abs(positions[i] - positions[i - 1]));
    return most;
  }
  // Frames that moved the view by exactly `step`.
  int steps_of(int step) const {
    int n = 0;
    for (size_t i = 1; i < positions.size(); ++i)
      n += positions[i] - positions[i - 1] == step;
    return n;
  }
};

// Opens tall_art(lines), runs `keys` in the viewer, and reads the view's
// position in every frame until the viewer is left.
Motion run_viewer(int lines, const std::vector<std::string>& options,
                  const std::function<void(Script&)>& keys) {
  TempDir pack;
  write_bytes(pack / "TALL.ANS", tall_art(lines));
  Script script;
  script.wait(kMenuReady).tap("enter").wait(20);
  const int opened = script.now();
  keys(script);
  const int done = script.now();
  script.tap("esc").wait(kGap).tap("esc").wait(300);

  const RunResult run = run_packview(pack.path(), script.text(), options);
  EXPECT_EQ(run.status, 0) << run.stderr_text;
  Motion motion;
  for (int n = opened; n <= done && n <= static_cast<int>(run.frames.size());
       ++n) {
    const int y = view_position(run.frame(n));
    EXPECT_GE(y, 0) << "frame " << n << " shows no art row";
    motion.positions.push_back(y);
  }
  return motion;
}

TEST(ModernViewer, KeysGlideTheViewWithinTheSpeedLimit) {
  struct Case {
    const char* name;
    int lines;
    std::function<void(Script&)> keys;
    int rest;      // where the view ends
    int farthest;  // the lowest position on the way: no overshoot past it
  };
  const int tall = 300;
  const Case cases[] = {
      {"PgDnPushesOneScreen", tall, [](Script& s) { s.tap("pgdn").wait(120); },
       kScreen, kScreen},
      {"PgDnTwiceThenPgUp", tall,
       [](Script& s) {
         s.tap("pgdn").wait(5).tap("pgdn").wait(150).tap("pgup").wait(150);
       },
       kScreen, 2 * kScreen},
      {"EndGlidesToTheBottom", tall, [](Script& s) { s.tap("end").wait(400); },
       bottom_of(tall), bottom_of(tall)},
      {"HomeGlidesBackToTheTop", tall,
       [](Script& s) { s.tap("end").wait(400).tap("home").wait(400); }, 0,
       bottom_of(tall)},
      {"PgUpAtTheTopStays", tall, [](Script& s) { s.tap("pgup").wait(60); }, 0,
       0},
      {"PgDnNearTheBottomStopsThere", 40,
       [](Script& s) { s.tap("pgdn").wait(120); }, bottom_of(40),
       bottom_of(40)},
      {"WheelPushesThreeRowsANotch", tall,
       [](Script& s) { s.wheel(3).wait(60).wheel(-1).wait(60); }, 2 * kNotch,
       3 * kNotch},
      // The tallest art 16 bits of pixel rows reach, the first beyond them,
      // and the tallest art there is.
      {"EndAtTheLast16BitHeight", 2072,
       [](Script& s) { s.tap("end").wait(2200); }, bottom_of(2072),
       bottom_of(2072)},
      {"EndPast16Bits", 2073, [](Script& s) { s.tap("end").wait(2200); },
       bottom_of(2073), bottom_of(2073)},
      {"PgDnPast16Bits", 2073, [](Script& s) { s.tap("pgdn").wait(120); },
       kScreen, kScreen},
      {"WheelAtTheTallestArt", 49999,
       [](Script& s) { s.wheel(3).wait(60).wheel(-1).wait(60); }, 2 * kNotch,
       3 * kNotch},
      {"PgDnThenHomeAtTheTallestArt", 49999,
       [](Script& s) { s.tap("pgdn").wait(120).tap("home").wait(120); }, 0,
       kScreen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Motion motion = run_viewer(c.lines, kModern, c.keys);
    ASSERT_FALSE(motion.positions.empty());
    EXPECT_LE(motion.largest_step(), kSpeedLimit);
    EXPECT_EQ(motion.positions.back(), c.rest);
    EXPECT_EQ(
        *std::max_element(motion.positions.begin(), motion.positions.end()),
        c.farthest);
  }
}

TEST(ModernViewer, SpaceAutoScrollsAtASteadySpeedAndStopsAtTheEnd) {
  struct Case {
    const char* name;
    std::function<void(Script&)> keys;
    int step;  // pixel rows a frame once under way
  };
  const int lines = 60;
  const int bottom = bottom_of(lines);
  const Case cases[] = {
      {"DefaultSpeed", [](Script& s) { s.tap("space").wait(400); }, 2},
      {"PlusTwiceIsFourTimesFaster",
       [](Script& s) {
         s.tap("+").wait(2).tap("+").wait(2).tap("space").wait(200);
       },
       8},
      {"MinusIsHalfAsFast",
       [](Script& s) { s.tap("-").wait(2).tap("space").wait(700); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Motion motion = run_viewer(lines, kModern, c.keys);
    ASSERT_FALSE(motion.positions.empty());
    EXPECT_EQ(motion.positions.back(), bottom);
    EXPECT_LE(motion.largest_step(), c.step);
    // All the way down at the one speed, but for the ramp up to it (one
    // more pixel row a frame each frame) and the last partial step.
    const int ramp = c.step * (c.step - 1) / 2;
    EXPECT_GE(motion.steps_of(c.step), (bottom - ramp) / c.step - 1);
  }

  // Space again stops it where it is.
  const Motion stopped = run_viewer(lines, kModern, [](Script& s) {
    s.tap("space").wait(100).tap("space").wait(100);
  });
  ASSERT_FALSE(stopped.positions.empty());
  const int rest = stopped.positions.back();
  EXPECT_GT(rest, 0);
  EXPECT_LT(rest, bottom);
  EXPECT_EQ(stopped.positions[stopped.positions.size() - 50], rest);
}

// Wide art goes onto a logical screen as wide as the art, scrolled sideways
// by the start address; the 80 columns from the start, which the frame log
// shows, are the very ones the standard viewer shows, frame by frame while
// the viewer runs (the menus around it are each mode's own), and the screen
// left at the end is the same.
TEST(ModernViewer, WideArtOnTheLogicalScreenShowsTheSameColumns) {
  TempDir pack;
  std::string art;
  for (int row = 0; row < 40; ++row) {
    art += "\x1b[" + std::to_string(31 + row % 7) + "m";
    for (int col = 0; col < 171; ++col)
      art += static_cast<char>(0x21 + (col + row) % 90);
  }
  std::string sauce = "\x1a" + sauce_record("Wide", "artist");
  sauce[1 + 94] = 1;
  sauce[1 + 95] = 1;
  sauce[1 + 96] = static_cast<char>(171);
  write_bytes(pack / "WIDE.ANS", art + sauce);

  Script script;
  script.wait(kMenuReady).tap("enter").wait(20);
  script.press("right").wait(90).release("right").wait(10);
  script.press("down").wait(30).release("down").wait(20);
  script.press("left").wait(20).release("left").wait(40);
  script.tap("esc").wait(kGap + 20).tap("esc").wait(300);

  const RunResult standard =
      run_packview(pack.path(), script.text(), kClassicViewer);
  const RunResult modern = run_packview(pack.path(), script.text(), kModern);
  ASSERT_EQ(standard.status, 0) << standard.stderr_text;
  ASSERT_EQ(modern.status, 0) << modern.stderr_text;
  ASSERT_EQ(modern.frames.size(), standard.frames.size());
  bool scrolled_by_start = false;
  // From the first frame after the opening to the last before the Esc.
  const size_t viewer_first = kMenuReady + 3;
  const size_t viewer_last = kMenuReady + 20 + 90 + 10 + 30 + 20 + 20 + 40;
  ASSERT_LT(viewer_last, modern.frames.size());
  for (size_t i = viewer_first; i < viewer_last; ++i) {
    ASSERT_EQ(modern.frames[i].cells, standard.frames[i].cells)
        << "frame " << i + 1;
    ASSERT_EQ(modern.frames[i].scan, standard.frames[i].scan);
    scrolled_by_start |= modern.frames[i].start % 172 > 0;
  }
  EXPECT_TRUE(scrolled_by_start);
  ASSERT_TRUE(modern.final && standard.final);
  EXPECT_EQ(modern.final->cells, standard.final->cells);
  EXPECT_EQ(modern.frames.back().start, 0);
}

TEST(ModernViewer, ClassicViewerReadsTheModernKeysAndIgnoresThem) {
  const Motion motion = run_viewer(300, kClassicViewer, [](Script& s) {
    s.tap("pgdn").wait(30).tap("end").wait(30).tap("space").wait(30);
    s.tap("+").wait(5).wheel(4).wait(60);
  });
  ASSERT_FALSE(motion.positions.empty());
  for (int y : motion.positions) ASSERT_EQ(y, 0);
}

// A slideshow, from --slideshow or from `s` in the menu: each piece scrolls
// by itself to its end and the next file of the folder opens, and the
// other formats of a folder (here a plain text piece) are among them.
TEST(ModernViewer, SlideshowOpensTheNextPieceAtTheEnd) {
  // A short piece, and one taller than 16 bits of pixel rows reach.
  for (const int rows : {40, 2073}) {
    SCOPED_TRACE(rows);
    TempDir pack;
    std::string first;
    for (int row = 0; row < rows; ++row)
      first += "FIRST " + std::to_string(row) + "\r\n";
    write_bytes(pack / "A.ANS", first);
    // Its first row shows under the slideshow's banner: the second is seen.
    write_bytes(pack / "B.TXT", "SECOND PIECE\r\nSECOND PIECE\r\n");
    auto shows = [](const Frame& f, const std::string& text) {
      std::string chars;
      for (size_t i = 0; i < f.cells.size(); i += 2)
        chars += static_cast<char>(f.cells[i]);
      return chars.find(text) != std::string::npos;
    };
    struct Case {
      const char* name;
      std::vector<std::string> args;
      const char* key;
    };
    const Case cases[] = {
        // --slideshow starts at once: no key opens the first piece.
        {"--slideshow", {"--modern", "--slideshow"}, nullptr},
        {"s in the menu", {"--modern"}, "s"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Script script;
      if (c.key != nullptr) script.wait(kMenuReady).tap(c.key);
      script.wait(20);
      // At the fastest auto-scroll.
      for (int i = 0; i < 3; ++i) script.tap("+").wait(2);
      script.wait(rows + 2000).tap("esc").wait(kGap);
      script.tap("esc").wait(300);
      const RunResult run = run_packview(pack.path(), script.text(), c.args);
      ASSERT_EQ(run.status, 0) << run.stderr_text;
      int first_at = 0, second_at = 0;
      for (const Frame& f : run.frames) {
        // (The piece's banner covers its top row at first.)
        if (first_at == 0 && shows(f, "FIRST 1")) first_at = f.number;
        if (second_at == 0 && shows(f, "SECOND PIECE")) second_at = f.number;
      }
      EXPECT_GT(first_at, 0);
      EXPECT_GT(second_at, first_at);
    }
  }
}

}  // namespace
}  // namespace headless_run
