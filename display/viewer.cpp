#include "display/display.h"
#include "platform/pc.h"

namespace display {

namespace {

constexpr int16_t kSlideFrames = 80;
// Pixel row at which the outgoing slide starts: the bottom position of the
// program's 51-row transition image, (51 - 26) * 16.
constexpr int16_t kSlideOutStart = 400;

// Vertical axis: pixel rows, a speed of one text row a frame at most.
constexpr int16_t kVerticalAccel = 256;
constexpr int16_t kVerticalDecel = 256;
constexpr int16_t kVerticalMaxSpeed = 4096;
// Horizontal axis: cells, at most two a frame.
constexpr int16_t kHorizontalAccel = 64;
constexpr int16_t kHorizontalDecel = 64;
constexpr int16_t kHorizontalMaxSpeed = 512;

int16_t vertical_range(int16_t h) {
  return static_cast<int16_t>((h - 26) * pc::kCellLines);
}
int16_t horizontal_range(int16_t w) {
  return static_cast<int16_t>(w - pc::kScreenColumns);
}

// Puts keyint9 on the keyboard interrupt for the life of a frame loop. The
// flags are cleared first, since presses and releases made while the handler
// was away were never seen, and the routine it replaces is saved for the
// chain. The platform ends a run by throwing pc::ProgramExit out of a
// platform call (a closed window, a finished key script), possibly in the
// middle of a frame; the destructor puts old9int back on that path too, so
// the program never ends with keyint9 installed.
class KeyboardHandlerInstalled {
 public:
  KeyboardHandlerInstalled() {
    donekey = 0;
    rkey = 0;
    lkey = 0;
    dkey = 0;
    ukey = 0;
    old9int = pc::getvect(pc::kKeyboardInterrupt);
    pc::setvect(pc::kKeyboardInterrupt, keyint9);
  }
  ~KeyboardHandlerInstalled() { pc::setvect(pc::kKeyboardInterrupt, old9int); }
  KeyboardHandlerInstalled(const KeyboardHandlerInstalled&) = delete;
  KeyboardHandlerInstalled& operator=(const KeyboardHandlerInstalled&) = delete;
};

// A loop leaves the picture at whole text rows, at once, without waiting for
// a retrace.
void reset_row_scan() { pc::setcrtc(pc::crtc::kPresetRowScan, 0); }

}  // namespace

void view_ansi(const uint8_t* bmp, int16_t h, int16_t w,
               const ImageLook* look) {
  // Position (cells, pixel rows) and velocity (1/256 of those a frame).
  int16_t x = 0, y = 0, xv = 0, yv = 0;
  KeyboardHandlerInstalled handler;
  // donekey is looked at only between frames; a begun frame runs to its end.
  while (donekey == 0) {
    // Keys typed meanwhile are not for the viewer: the arrows steer through
    // the flags, and the key that ends the viewer stays queued for the
    // caller unless it arrives during the last drain.
    while (pc::kbhit()) pc::getch();
    moveover(ukey, dkey, yv, y, vertical_range(h), kVerticalAccel,
             kVerticalDecel, kVerticalMaxSpeed);
    moveover(lkey, rkey, xv, x, horizontal_range(w), kHorizontalAccel,
             kHorizontalDecel, kHorizontalMaxSpeed);
    showtxtbmp(bmp, h, w, x, y, look);
  }
  reset_row_scan();
}

void slide(const uint8_t* bmp, int16_t h, int16_t w, int16_t where) {
  // Only the vertical axis moves; x stays 0.
  const int16_t x = 0;
  int16_t y = 0, yv = 0;  // pixel row and its velocity
  KeyboardHandlerInstalled handler;
  const bool going_out = where == 1;
  if (going_out) y = kSlideOutStart;
  // The key buffer is left alone: keys typed during a transition wait for
  // the menu loop. Enter and Esc set donekey, which no slide reads.
  for (int16_t frame = 0; frame < kSlideFrames; ++frame) {
    // Coming in, Up can hold against the push; going out, the push toward
    // the top always wins over Down.
    const int16_t b = going_out ? int16_t{1} : ukey;
    const int16_t f = going_out ? dkey : int16_t{1};
    moveover(b, f, yv, y, vertical_range(h), kVerticalAccel, kVerticalDecel,
             kVerticalMaxSpeed);
    showtxtbmp(bmp, h, w, x, y);
  }
  reset_row_scan();
}

}  // namespace display
