// The viewer's inertial motion, written out once more from its rules, for
// the end-to-end tests to predict where the view must be frame by frame.
#pragma once

#include <algorithm>

namespace headless_run {

// One frame on one axis: `b` pushes back, `f` forward, by `a` a frame;
// without a push the speed decays by `a` too (both of the viewer's sets have
// equal acceleration and deceleration); speed limit `mv`, range 0 to `m`,
// half the speed back at either edge. Divisions truncate.
inline void motion_step(bool b, bool f, int m, int a, int mv, int& v, int& p) {
  if (b) {
    v -= a;
  } else if (f) {
    v += a;
  } else if (v < 0) {
    v += a;
  } else if (v > 0) {
    v -= a;
  }
  v = std::clamp(v, -mv, mv);
  p += v / 256;
  if (p < 0) {
    p = 0;
    v = -(v / 2);
  }
  if (p > m) {
    p = m;
    v = -(v / 2);
  }
}

// The vertical set: pixel rows, a = d = 256, speed limit 4096.
inline void vertical_step(bool b, bool f, int m, int& v, int& p) {
  motion_step(b, f, m, 256, 4096, v, p);
}

}  // namespace headless_run
