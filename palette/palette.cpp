#include "palette/palette.h"

#include "platform/pc.h"

namespace palette {

namespace {

struct Palette {
  int8_t bytes[48];
};

// The display's standard text colours as a palette.
constexpr Palette standard_palette() {
  Palette p{};
  for (int k = 0; k < 16; ++k) {
    for (int c = 0; c < 3; ++c)
      p.bytes[3 * k + c] = static_cast<int8_t>(pc::kStandardColours[k][c]);
  }
  return p;
}

// The viewer's F6 step returns to a table of its own, equal to npal.
constexpr Palette kNormalColours = standard_palette();
constexpr Palette kViewerColours = standard_palette();

}  // namespace

const int8_t (&npal)[48] = kNormalColours.bytes;
const int8_t (&vpal)[48] = kViewerColours.bytes;

// clang-format off
// Fixed greys, chosen by eye rather than computed; green and brown share one.
const int8_t dpal[48] = {
     0,  0,  0,   // black
     4,  4,  4,   // blue
    25, 25, 25,   // green
    29, 29, 29,   // cyan
    12, 12, 12,   // red
    17, 17, 17,   // magenta
    25, 25, 25,   // brown
    42, 42, 42,   // light grey
    21, 21, 21,   // dark grey
    26, 26, 26,   // light blue
    46, 46, 46,   // light green
    51, 51, 51,   // light cyan
    34, 34, 34,   // light red
    38, 38, 38,   // light magenta
    59, 59, 59,   // yellow
    63, 63, 63,   // white
};
// clang-format on

namespace {

constexpr uint8_t kFlatGrey = 42;

// Loads palette entry k into DAC register reg.
void load_entry(const int8_t* pal, int k, int reg) {
  _setcolor(reg, pal[3 * k], pal[3 * k + 1], pal[3 * k + 2]);
}

}  // namespace

void _setcolor(int i, int8_t r, int8_t g, int8_t b) {
  pc::outportb(pc::kDacWriteIndex, static_cast<uint8_t>(i));
  pc::outportb(pc::kDacData, static_cast<uint8_t>(r));
  pc::outportb(pc::kDacData, static_cast<uint8_t>(g));
  pc::outportb(pc::kDacData, static_cast<uint8_t>(b));
}

void setp(const int8_t* pal) {
  // The standard attribute table of colour text sends colours 0-5 and 7 to
  // the same DAC registers, brown (6) to register 20 and the bright colours
  // 8-15 to registers 56-63.
  for (int k = 0; k <= 5; ++k) load_entry(pal, k, k);
  load_entry(pal, 7, 7);
  load_entry(pal, 6, 20);
  for (int k = 8; k <= 15; ++k) load_entry(pal, k, 48 + k);
}

void grey_fill() {
  // Registers 1-47 cover text colours 1-7 (including brown's register 20);
  // the bright colours at 56-63 are left as they are.
  for (int reg = 1; reg <= 47; ++reg) {
    pc::outportb(pc::kDacWriteIndex, static_cast<uint8_t>(reg));
    pc::outportb(pc::kDacData, kFlatGrey);
    pc::outportb(pc::kDacData, kFlatGrey);
    pc::outportb(pc::kDacData, kFlatGrey);
  }
}

void cycle_in_viewer() {
  switch (color) {
    case 0:
      setp(dpal);
      color = 1;
      break;
    case 1:
      grey_fill();
      color = 2;
      break;
    case 2:
      setp(vpal);
      color = 0;
      break;
    default:
      // No other mode is ever stored; leave a stray value alone.
      break;
  }
}

}  // namespace palette
