// The 16 text colours: standard and grey-scale palettes, the DAC operations
// and the colour mode cycled by F6. The palettes and the colour mode are
// program-wide state and live here.
#pragma once

#include <cstdint>

namespace palette {

// The palettes: 16 entries of red, green, blue, 6 bits each. Entry n
// belongs to text colour n. The standard colours are pc::kStandardColours.
extern const int8_t (&npal)[48];  // the standard colours
extern const int8_t dpal[48];     // the grey scale
// The standard colours again, the viewer's own table.
extern const int8_t (&vpal)[48];

// Colour mode: 0 normal, 1 grey scale, 2 flat grey. Written by the menu loop
// while no keyboard handler is installed and by the viewer's F6 step while
// one is; read by the entry opener.
inline int8_t color = 0;

// Set colour: programs DAC register i (index to 0x3C8, then red, green and
// blue to 0x3C9).
void _setcolor(int i, int8_t r, int8_t g, int8_t b);
// Set palette: loads a 48-byte palette into the DAC registers of the 16 text
// colours (registers 0-5, 7, 20 and 56-63, in that order).
void setp(const int8_t* pal);
// Sets DAC registers 1 to 47 to grey 42 (the flat-grey mode); register 0 and
// the registers of text colours 8 to 15 keep their colours.
void grey_fill();
// The colour-mode step of F6 while the viewer or a slide runs: the mode and
// the DAC change together (0 -> grey scale, 1 -> flat grey, 2 -> standard).
void cycle_in_viewer();

}  // namespace palette
