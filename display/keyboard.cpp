#include "display/display.h"
#include "palette/palette.h"
#include "platform/pc.h"

namespace display {

namespace {

// Scan code set 1. The cursor-pad arrows send 0xE0 first and then these same
// codes, so they steer exactly like the numeric keypad's 8, 2, 4 and 6.
constexpr uint8_t kEsc = 0x01;
constexpr uint8_t kEnter = 0x1C;
constexpr uint8_t kF6 = 0x40;
constexpr uint8_t kUp = 0x48;
constexpr uint8_t kLeft = 0x4B;
constexpr uint8_t kRight = 0x4D;
constexpr uint8_t kDown = 0x50;
constexpr uint8_t kBreak = 0x80;  // set on a release code

}  // namespace

void scancode_step(uint8_t byte) {
  switch (byte) {
    case kUp:
      ukey = 1;
      break;
    case kDown:
      dkey = 1;
      break;
    case kLeft:
      lkey = 1;
      break;
    case kRight:
      rkey = 1;
      break;
    case kUp | kBreak:
      ukey = 0;
      break;
    case kDown | kBreak:
      dkey = 0;
      break;
    case kLeft | kBreak:
      lkey = 0;
      break;
    case kRight | kBreak:
      rkey = 0;
      break;
    case kEnter:
    case kEsc:
      donekey = 1;
      break;
    case kF6:
      // Every typematic repeat of a held F6 steps the mode once more.
      palette::cycle_in_viewer();
      break;
    default:
      // The 0xE0 prefix, the releases of Enter, Esc and F6, and every other
      // key leave the flags alone.
      break;
  }
}

void keyint9() {
  // The data port keeps its byte, so the chained system routine reads the
  // same byte again, acknowledges the keyboard and queues the key for getch.
  scancode_step(pc::inportb(pc::kKeyboardData));
  if (old9int != nullptr) old9int();
}

}  // namespace display
