// The ANSI decoder's program-wide state: the current colours, the saved
// cursor and the values of the last escape sequence. They get their values
// once, when the program starts, and live for the whole run: no file resets
// them, so each file begins with what the previous one left.
#pragma once

#include <cstdint>

namespace art {

// How art is read (art::load). Classic is the program's own decoding;
// further ways of reading art go beside it, each with its own decoder.
enum class DecoderMode : uint8_t {
  kClassic,
  // ECMA-48 and the practice of PC ANSI art: the whole file up to 50,000 rows,
  // the SAUCE width (up to 255 columns) and iCE colours, clearing, the
  // DOS wrap at the right edge, SGR in full. BIN files likewise whole. Its
  // state lives for one file: the program-wide colours below are classic's
  // only.
  kStandard,
};

struct AnsiState {
  int fore = 7;  // foreground colour 0-15, bit 3 the bright bit
  int back = 0;  // background colour 0-7
  int sx = 0;    // column saved by ESC[s
  int sy = 0;    // row saved by ESC[s
  // The first four parameters of the last escape sequence, 0-999 each.
  int i1 = 0;
  int i2 = 0;
  int i3 = 0;
  int i4 = 0;
};

// The program's decoder state, as it stands at program start.
inline AnsiState ansi_state;

}  // namespace art
