#include "display/display.h"

namespace display {

// The velocity carries 8 fraction bits. Every division below is C++'s
// truncating one on purpose: an arithmetic shift would floor, and move a
// slowly backing view one unit too far.
void moveover(int16_t b, int16_t f, int16_t& v, int16_t& p, int16_t m,
              int16_t a, int16_t d, int16_t mv) {
  if (b) {
    v = static_cast<int16_t>(v - a);
  } else if (f) {
    v = static_cast<int16_t>(v + a);
  } else if (v < 0) {
    v = static_cast<int16_t>(v + d);
  } else if (v > 0) {
    v = static_cast<int16_t>(v - d);
  }

  if (v > mv) v = mv;
  if (v < -mv) v = static_cast<int16_t>(-mv);

  p = static_cast<int16_t>(p + v / 256);

  if (p < 0) {
    p = 0;
    v = static_cast<int16_t>(-(v / 2));
  }
  if (p > m) {
    p = m;
    v = static_cast<int16_t>(-(v / 2));
  }
}

namespace {

// Where the view would come to rest, coasting from velocity v at p. A
// velocity under one unit a frame moves nothing and is left to die out.
int16_t resting_place(int16_t v, int16_t p, int16_t m, int16_t d, int16_t mv) {
  for (int frame = 0; frame < 64 && (v >= 256 || v <= -256); ++frame)
    moveover(0, 0, v, p, m, 0, d, mv);
  return p;
}

}  // namespace

void glide_step(Glide& glide, int16_t& v, int16_t& p, int16_t m, int16_t a,
                int16_t d, int16_t mv) {
  if (!glide.active) {
    moveover(0, 0, v, p, m, a, d, mv);
    return;
  }
  if (glide.target < 0) glide.target = 0;
  if (glide.target > m) glide.target = m;
  const bool down = glide.target > p;
  const bool up = glide.target < p;
  // Pushing is tried first on copies: if the view could still stop on the
  // target after this frame's push, it pushes.
  int16_t pushed_v = v, pushed_p = p;
  moveover(up, down, pushed_v, pushed_p, m, a, d, mv);
  const int16_t rest = resting_place(pushed_v, pushed_p, m, d, mv);
  const bool push =
      (down && rest <= glide.target) || (up && rest >= glide.target);
  if (push) {
    moveover(up, down, v, p, m, a, d, mv);
  } else {
    moveover(0, 0, v, p, m, a, d, mv);
  }
  if (p == glide.target && v < 256 && v > -256) glide.active = false;
}

}  // namespace display
