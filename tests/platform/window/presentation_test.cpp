// The window's pace against the display's refresh, and the picture's place.
#include "platform/window/private/presentation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace pc::window {
// gtest finds PrintTo by argument-dependent lookup, so both overloads must sit in the namespace of
// Rect and Lines. Moved into the unnamed namespace below, they would no longer be found, and a
// failed comparison would not print in this form.
void PrintTo(const Rect& r, std::ostream* os) {
  *os << r.x << "," << r.y << " " << r.w << "x" << r.h;
}
void PrintTo(const Lines& l, std::ostream* os) {
  *os << "lines " << l.first << "-" << l.end;
}
}  // namespace pc::window

namespace {

using pc::window::Lines;
using pc::window::Rect;

TEST(Pace, OneRetraceEveryFewRefreshesNearSeventyHertz) {
  struct Case {
    int hz;
    int k;
  };
  // The expected counts are hz / 70 rounded to the nearest whole number, halves up, and at least
  // 1: 100 / 70 is 1.43 and gives 1, 105 / 70 is 1.5 and gives 2, 175 / 70 is 2.5 and gives 3. A
  // rate of 0 must still give 1.
  const Case cases[] = {{0, 1},   {30, 1},  {50, 1},  {60, 1},  {70, 1},
                        {75, 1},  {85, 1},  {100, 1}, {105, 2}, {120, 2},
                        {144, 2}, {165, 2}, {175, 3}, {240, 3}, {360, 5}};
  for (const Case& c : cases) {
    EXPECT_EQ(pc::window::refreshes_per_retrace(c.hz), c.k) << c.hz << " Hz";
  }
}

TEST(Layout, WholeMultiplesLetterboxedInBlack) {
  struct Fit {
    int out_w, out_h, width;
    bool aspect;
    Rect rect;
  };
  // The smaller of the two whole quotients sets the scale, and the space left over is halved,
  // rounding down. For 1920x1080 at width 640, 1920 / 640 is 3 but 1080 / 400 is 2, so the picture
  // is 1280x800 at (320, 140). At 1279 across, the spare 639 columns put it at 319. An output of
  // no size must give an empty rectangle.
  const Fit fits[] = {
      {640, 400, 640, false, {0, 0, 640, 400}},
      {1280, 800, 640, false, {0, 0, 1280, 800}},
      // A 1080p screen: twice over, not 2.7 times, centred.
      {1920, 1080, 640, false, {320, 140, 1280, 800}},
      {1920, 1080, 720, false, {240, 140, 1440, 800}},
      // A window just short of a multiple keeps the smaller one.
      {1279, 900, 640, false, {319, 250, 640, 400}},
      // --aspect: 400 lines shown as 480 (4:3 of 640) or 540 (of 720).
      {1920, 1080, 640, true, {320, 60, 1280, 960}},
      {1920, 1080, 720, true, {240, 0, 1440, 1080}},
      {1600, 1000, 720, true, {440, 230, 720, 540}},
      {640, 480, 640, true, {0, 0, 640, 480}},
      // Smaller than the picture: shrunk to fit, shape kept.
      {320, 400, 640, false, {0, 100, 320, 200}},
      {640, 200, 640, false, {160, 0, 320, 200}},
      {0, 0, 640, false, {0, 0, 0, 0}},
  };
  for (const Fit& f : fits) {
    Rect r = pc::window::picture_rect(f.out_w, f.out_h, f.width, f.aspect);
    EXPECT_EQ(r, f.rect) << f.out_w << "x" << f.out_h << " width " << f.width
                         << (f.aspect ? " aspect" : "");
  }
}

// The scales expected here are lower than the bare quotient on a large desktop: in 3840x2110, 5 x
// 400 is 2000 rows, yet 4 is expected, and with aspect 4 x 480 is 1920 rows, yet 3 is expected. A
// desktop too small for even one multiple still gives 1.
TEST(Layout, NewWindowsStartAtTheLargestMultipleThatFits) {
  EXPECT_EQ(pc::window::initial_scale(1920, 1050, 640, false), 2);
  EXPECT_EQ(pc::window::initial_scale(3840, 2110, 640, false), 4);
  EXPECT_EQ(pc::window::initial_scale(3840, 2110, 640, true), 3);
  EXPECT_EQ(pc::window::initial_scale(800, 600, 640, false), 1);
  EXPECT_EQ(pc::window::initial_scale(400, 300, 720, false), 1);
}

TEST(Layout, ModernWindowsStartAtTheLargestMultipleCoveringFourFifths) {
  struct Case {
    int usable_w, usable_h, width;
    bool aspect;
    int scale;
  };
  // Two limits apply together: the scaled picture must fit both ways, and its area may take at
  // most four fifths of the desktop's. The second row fails on width, the third on area alone,
  // since 1280x960 does fit in 1280x1024.
  const Case cases[] = {
      {1280, 1024, 640, false, 2},  // 1280x800 is 78% of the desktop
      {1280, 1024, 720, false, 1},  // 1440 is wider than the desktop
      {1280, 1024, 640, true, 1},   // 1280x960 would cover 94%
      {1920, 1080, 640, false, 2},  // 1200 rows at 3x do not fit
      {2560, 1440, 640, false, 3},  // 1920x1200 is 63%
      {3840, 2160, 640, false, 5},  // 3200x2000 is 77%
      {640, 400, 640, false, 1},    // exactly the desktop: at least 1
      {300, 200, 640, false, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pc::window::modern_initial_scale(c.usable_w, c.usable_h, c.width,
                                               c.aspect),
              c.scale)
        << c.usable_w << "x" << c.usable_h << " width " << c.width
        << (c.aspect ? " aspect" : "");
  }
}

// The mode a modern window opens at: 80x25 where the desktop has no more
// room (1280x1024 at 2x), larger where it has.
TEST(Layout, ModernWindowsOpenAtTheModeTheDesktopHolds) {
  struct Case {
    int usable_w, usable_h, cell_w, cell_h;
    pc::ScreenSize screen;
  };
  const Case cases[] = {
      {1280, 1024, 16, 32, {80, 25}},   // 80x28 would cover 87%
      {1920, 1080, 16, 32, {108, 30}},  // 1728x960: 80% exactly
      {1920, 1081, 16, 32, {108, 30}},
      {1920, 1200, 16, 32, {108, 33}},  // 79% of the desktop
      {3840, 2160, 16, 32, {216, 60}},
      {3840, 2160, 8, 16, {256, 120}},  // the largest mode
      {640, 400, 8, 16, {80, 25}},      // at least 80x25
      {1920, 1080, 0, 32, {80, 25}},
  };
  for (const Case& c : cases) {
    const pc::ScreenSize s = pc::window::modern_initial_screen(
        c.usable_w, c.usable_h, c.cell_w, c.cell_h);
    EXPECT_EQ(s, c.screen) << c.usable_w << "x" << c.usable_h << " cells "
                           << c.cell_w << "x" << c.cell_h << ": " << s.columns
                           << "x" << s.rows;
  }
}

// A picture whose every pixel tells where it came from.
std::vector<uint32_t> numbered(int w, int h) {
  std::vector<uint32_t> p(static_cast<size_t>(w) * h);
  // The row goes in from bit 12 up and the column below it, so values stay distinct while both are
  // under 4096: column 3 of row 1 is 0xFF001003. The set top byte also keeps every pixel different
  // from the small fill values, 0 and 7, that the scaling tests use for untouched memory.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p[y * w + x] = 0xFF000000u | y << 12 | x;
  return p;
}

TEST(Scaling, EachPixelTakesThePictureUnderItsCentre) {
  struct Case {
    int dst_w, dst_h;
    std::vector<int> columns, lines;  // the source of each
  };
  // The source index is (2 * i + 1) * source / (2 * target), rounded down. Four columns stretched
  // to six give 0, 1, 1, 2, 3, 3; for i = 2 that is 5 * 4 / 12 = 1. A centre that falls exactly
  // between two source pixels takes the later one, which is why four columns shrunk to two give 1
  // and 3.
  const Case cases[] = {
      {4, 2, {0, 1, 2, 3}, {0, 1}},
      {8, 4, {0, 0, 1, 1, 2, 2, 3, 3}, {0, 0, 1, 1}},
      {12, 6, {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3}, {0, 0, 0, 1, 1, 1}},
      // Stretched lines (--aspect) and a picture shrunk to fit.
      {4, 3, {0, 1, 2, 3}, {0, 1, 1}},
      {2, 1, {1, 3}, {1}},
      {6, 5, {0, 1, 1, 2, 3, 3}, {0, 0, 1, 1, 1}},
  };
  const std::vector<uint32_t> src = numbered(4, 2);
  for (const Case& c : cases) {
    const int pitch = c.dst_w + 3;  // a window wider than the picture
    std::vector<uint32_t> dst(static_cast<size_t>(pitch) * c.dst_h, 0);
    Lines drawn = pc::window::scale_lines(src.data(), 4, 2, {0, 2}, dst.data(),
                                          pitch, c.dst_w, c.dst_h);
    EXPECT_EQ(drawn, (Lines{0, c.dst_h})) << c.dst_w << "x" << c.dst_h;
    for (int y = 0; y < c.dst_h; ++y) {
      for (int x = 0; x < pitch; ++x) {
        // Columns from dst_w up to the pitch must still hold 0, which catches a scaler that writes
        // past the picture's right edge.
        uint32_t want = x < c.dst_w ? src[c.lines[y] * 4 + c.columns[x]] : 0;
        ASSERT_EQ(dst[y * pitch + x], want)
            << c.dst_w << "x" << c.dst_h << " at " << x << "," << y;
      }
    }
  }
}

// Only the lines over the band are drawn, at every scale; the rest of the
// window keeps what it had.
TEST(Scaling, ABandDrawsOnlyTheLinesOverIt) {
  struct Case {
    int dst_h, k;
    Lines band, drawn;
  };
  const Case cases[] = {
      {400, 1, {10, 20}, {10, 20}},        {800, 2, {10, 20}, {20, 40}},
      {1200, 3, {399, 400}, {1197, 1200}}, {480, 1, {0, 5}, {0, 6}},
      {800, 2, {20, 10}, {0, 0}},
  };
  const std::vector<uint32_t> src = numbered(640, 400);
  for (const Case& c : cases) {
    // An odd start, so the window's lines are not 16-byte aligned.
    const int pitch = 640 * c.k + 1;
    // The extra element makes up for the area starting one pixel in; without it the last line's
    // padding would run past the vector.
    std::vector<uint32_t> dst(static_cast<size_t>(pitch) * c.dst_h + 1, 7);
    uint32_t* area = dst.data() + 1;
    Lines drawn = pc::window::scale_lines(src.data(), 640, 400, c.band, area,
                                          pitch, 640 * c.k, c.dst_h);
    EXPECT_EQ(drawn, c.drawn) << c.dst_h << " lines";
    for (int y = 0; y < c.dst_h; ++y) {
      bool inside = y >= c.drawn.first && y < c.drawn.end;
      int sy = static_cast<int>((2L * y + 1) * 400 / (2L * c.dst_h));
      for (int x = 0; x < 640 * c.k; ++x) {
        uint32_t want = inside ? src[sy * 640 + x / c.k] : 7;
        ASSERT_EQ(area[static_cast<size_t>(y) * pitch + x], want)
            << c.dst_h << " lines, at " << x << "," << y;
      }
    }
  }
}

TEST(Scaling, ChangedLinesSpanTheFirstToTheLastDifference) {
  const std::vector<uint32_t> a = numbered(8, 6);
  struct Case {
    std::vector<int> changed;
    Lines lines;
  };
  // The span has an exclusive end and covers unchanged lines between two changes: 1 and 4 give
  // 1-5. Identical pictures give {0, 0}.
  const Case cases[] = {
      {{}, {0, 0}},     {{0}, {0, 1}},    {{5}, {5, 6}},
      {{1, 4}, {1, 5}}, {{0, 5}, {0, 6}},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> b = a;
    // One low bit in the last column is the smallest difference a line can have, so a comparison
    // that stops short of the full width would miss it.
    for (int y : c.changed) b[y * 8 + 7] ^= 1;
    EXPECT_EQ(pc::window::changed_lines(a.data(), b.data(), 8, 6), c.lines);
  }
}

}  // namespace
