// The window's pace against the display's refresh, and the picture's place.
#include "platform/window/private/presentation.h"

#include <gtest/gtest.h>

namespace pc::window {
void PrintTo(const Rect& r, std::ostream* os) {
  *os << r.x << "," << r.y << " " << r.w << "x" << r.h;
}
}  // namespace pc::window

namespace {

using pc::window::Rect;

TEST(Pace, OneRetraceEveryFewRefreshesNearSeventyHertz) {
  struct Case {
    int hz;
    int k;
  };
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

TEST(Layout, NewWindowsStartAtTheLargestMultipleThatFits) {
  EXPECT_EQ(pc::window::initial_scale(1920, 1050, 640, false), 2);
  EXPECT_EQ(pc::window::initial_scale(3840, 2110, 640, false), 4);
  EXPECT_EQ(pc::window::initial_scale(3840, 2110, 640, true), 3);
  EXPECT_EQ(pc::window::initial_scale(800, 600, 640, false), 1);
  EXPECT_EQ(pc::window::initial_scale(400, 300, 720, false), 1);
}

}  // namespace
