// Inertial motion, frame by frame: each case runs moveover from a start state
// with fixed flags and compares velocity and position after listed frames.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "display/display.h"

namespace {

struct Axis {
  int16_t m, a, d, mv;
};
// The viewer's two parameter sets; m is given per case.
constexpr Axis Vertical(int16_t m) { return {m, 256, 256, 4096}; }
constexpr Axis Horizontal(int16_t m) { return {m, 64, 64, 512}; }

struct After {
  int frame;  // from 1
  int16_t v, p;
};

struct MotionCase {
  std::string name;
  int16_t b, f;
  Axis axis;
  int16_t v0, p0;
  std::vector<After> expected;
};

void PrintTo(const MotionCase& c, std::ostream* os) { *os << c.name; }

class MotionTable : public testing::TestWithParam<MotionCase> {};

TEST_P(MotionTable, FrameByFrame) {
  const MotionCase& c = GetParam();
  int16_t v = c.v0, p = c.p0;
  int frame = 0;
  for (const After& want : c.expected) {
    while (frame < want.frame) {
      display::moveover(c.b, c.f, v, p, c.axis.m, c.axis.a, c.axis.d,
                        c.axis.mv);
      ++frame;
      ASSERT_GE(p, 0) << "frame " << frame;
      ASSERT_LE(p, c.axis.m) << "frame " << frame;
    }
    EXPECT_EQ(v, want.v) << "velocity after frame " << frame;
    EXPECT_EQ(p, want.p) << "position after frame " << frame;
  }
}

// Repeats a velocity sequence, position fixed, for `times` periods.
std::vector<After> Cycle(const std::vector<int16_t>& vs, int16_t p, int times) {
  std::vector<After> out;
  int frame = 1;
  for (int t = 0; t < times; ++t)
    for (int16_t v : vs) out.push_back({frame++, v, p});
  return out;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Edges, MotionTable,
    testing::Values(
        // Held forward from rest: triangular numbers to full speed on frame
        // 16, then 16 rows a frame (the speed limit bites before the move).
        MotionCase{"StartFromRest", 0, 1, Vertical(5984), 0, 0,
                   {{1, 256, 1}, {2, 512, 3}, {3, 768, 6}, {4, 1024, 10},
                    {5, 1280, 15}, {6, 1536, 21}, {7, 1792, 28},
                    {8, 2048, 36}, {15, 3840, 120}, {16, 4096, 136},
                    {17, 4096, 152}, {18, 4096, 168}}},
        // Released at full speed: 120 more rows in 15 frames, then rest.
        MotionCase{"Coasting", 0, 0, Vertical(5984), 4096, 200,
                   {{1, 3840, 215}, {2, 3584, 229}, {3, 3328, 242},
                    {4, 3072, 254}, {13, 768, 317}, {14, 512, 319},
                    {15, 256, 320}, {16, 0, 320}, {17, 0, 320}}},
        // The incoming menu's bounce off the bottom, pushed all along.
        MotionCase{"EndEdgeBounce", 0, 1, Vertical(400), 4096, 376,
                   {{1, 4096, 392}, {2, -2048, 400}, {3, -1792, 393},
                    {4, -1536, 387}, {5, -1280, 382}, {6, -1024, 378},
                    {7, -768, 375}, {8, -512, 373}, {9, -256, 372},
                    {10, 0, 372}, {11, 256, 373}, {17, 1792, 400},
                    {18, -1024, 400}}},
        // Off the top; landing exactly on 0 (frame 9) is no bounce.
        MotionCase{"StartEdgeBounce", 1, 0, Vertical(400), -2048, 4,
                   {{1, 1152, 0}, {2, 896, 3}, {3, 640, 5}, {4, 384, 6},
                    {5, 128, 6}, {6, -128, 6}, {7, -384, 5}, {8, -640, 3},
                    {9, -896, 0}, {10, 576, 0}}},
        // A range of one position: only the velocity moves.
        MotionCase{"NoRangeHorizontalBackward", 1, 0, Horizontal(0), 0, 0,
                   Cycle({-64, -128, -192, 128, 64, 0}, 0, 3)},
        MotionCase{"NoRangeVerticalForward", 0, 1, Vertical(0), 0, 0,
                   {{1, -128, 0}, {2, 128, 0}, {3, -192, 0}, {4, 64, 0},
                    {5, -160, 0}, {6, 96, 0}, {7, -176, 0}, {8, 80, 0},
                    {9, -168, 0}}},
        // Both flags: backward wins.
        MotionCase{"BothFlags", 1, 1, Vertical(5984), 0, 100,
                   {{1, -256, 99}, {2, -512, 97}}},
        // Without a flag, a speed below d flips sign forever and moves
        // nothing.
        MotionCase{"AlternatingSmall", 0, 0, Vertical(5984), -128, 100,
                   Cycle({128, -128}, 100, 3)},
        MotionCase{"AlternatingAfterBounce", 0, 0, Vertical(5984), 96, 50,
                   Cycle({-160, 96}, 50, 3)}),
    [](const testing::TestParamInfo<MotionCase>& info) {
      return info.param.name;
    });
// clang-format on

// One step with no change of velocity (a = d = 0, no speed limit in reach):
// the position moves by v / 256 truncated toward zero, and an edge halves
// the velocity, again truncating. A floor (shift) gives other answers for
// every negative case here.
struct StepCase {
  int16_t v, p, m;
  int16_t want_v, want_p;
};

TEST(Moveover, DivisionsTruncateTowardZero) {
  // clang-format off
  const StepCase cases[] = {
      {-255, 100, 400,  -255, 100},
      {-257, 100, 400,  -257,  99},
      {-511, 100, 400,  -511,  99},
      { 511, 100, 400,   511, 101},
      { 383, 100, 400,   383, 101},
      { 255, 100, 400,   255, 100},
      {-2304,  5, 400,  1152,   0},  // start edge: -(-2304 / 2)
      {-4097,  5, 400,  2048,   0},  // a floor would give 2049
      { 4097, 395, 400, -2048, 400}, // end edge: -(4097 / 2)
      { 4095, 395, 400, -2047, 400},
  };
  // clang-format on
  for (const StepCase& c : cases) {
    int16_t v = c.v, p = c.p;
    display::moveover(0, 0, v, p, c.m, 0, 0, 32767);
    EXPECT_EQ(v, c.want_v) << "v=" << c.v << " p=" << c.p;
    EXPECT_EQ(p, c.want_p) << "v=" << c.v << " p=" << c.p;
  }
}

TEST(Moveover, SpeedLimitBothWays) {
  int16_t v = 4000, p = 1000;
  display::moveover(0, 1, v, p, 5984, 256, 256, 4096);
  EXPECT_EQ(v, 4096);
  EXPECT_EQ(p, 1016);
  v = -4000;
  display::moveover(1, 0, v, p, 5984, 256, 256, 4096);
  EXPECT_EQ(v, -4096);
  EXPECT_EQ(p, 1000);
}

}  // namespace
