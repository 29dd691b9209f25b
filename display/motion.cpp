#include "display/display.h"

namespace display {

namespace {

// The velocity carries 8 fraction bits. Every division below is C++'s
// truncating one on purpose: an arithmetic shift would floor, and move a
// slowly backing view one unit too far. Each step is taken to the width of
// T, as the 16-bit motion of classic mode wraps.
template <typename T>
void move_axis(T b, T f, T& v, T& p, T m, T a, T d, T mv) {
  if (b) {
    v = static_cast<T>(v - a);
  } else if (f) {
    v = static_cast<T>(v + a);
  } else if (v < 0) {
    v = static_cast<T>(v + d);
  } else if (v > 0) {
    v = static_cast<T>(v - d);
  }

  if (v > mv) v = mv;
  if (v < -mv) v = static_cast<T>(-mv);

  p = static_cast<T>(p + v / 256);

  if (p < 0) {
    p = 0;
    v = static_cast<T>(-(v / 2));
  }
  if (p > m) {
    p = m;
    v = static_cast<T>(-(v / 2));
  }
}

}  // namespace

void moveover(int16_t b, int16_t f, int16_t& v, int16_t& p, int16_t m,
              int16_t a, int16_t d, int16_t mv) {
  move_axis<int16_t>(b, f, v, p, m, a, d, mv);
}

void moveover_wide(int32_t b, int32_t f, int32_t& v, int32_t& p, int32_t m,
                   int32_t a, int32_t d, int32_t mv) {
  move_axis<int32_t>(b, f, v, p, m, a, d, mv);
}

namespace {

// Where the view would come to rest, coasting from velocity v at p. A
// velocity under one unit a frame moves nothing and is left to die out.
int32_t resting_place(int32_t v, int32_t p, int32_t m, int32_t d, int32_t mv) {
  for (int frame = 0; frame < 64 && (v >= 256 || v <= -256); ++frame)
    moveover_wide(0, 0, v, p, m, 0, d, mv);
  return p;
}

}  // namespace

void glide_step(Glide& glide, int32_t& v, int32_t& p, int32_t m, int32_t a,
                int32_t d, int32_t mv) {
  if (!glide.active) {
    moveover_wide(0, 0, v, p, m, a, d, mv);
    return;
  }
  if (glide.target < 0) glide.target = 0;
  if (glide.target > m) glide.target = m;
  const bool down = glide.target > p;
  const bool up = glide.target < p;
  // Pushing is tried first on copies: if the view could still stop on the
  // target after this frame's push, it pushes.
  int32_t pushed_v = v, pushed_p = p;
  moveover_wide(up, down, pushed_v, pushed_p, m, a, d, mv);
  const int32_t rest = resting_place(pushed_v, pushed_p, m, d, mv);
  const bool push =
      (down && rest <= glide.target) || (up && rest >= glide.target);
  if (push) {
    moveover_wide(up, down, v, p, m, a, d, mv);
  } else {
    moveover_wide(0, 0, v, p, m, a, d, mv);
  }
  if (p == glide.target && v < 256 && v > -256) glide.active = false;
}

}  // namespace display
