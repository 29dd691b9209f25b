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

}  // namespace display
