// The frame log: one JSON object a line for every displayed frame, and one
// last line with the screen the program left.
#pragma once

#include <string>

#include "platform/machine.h"

namespace pc::headless {

// {"frame":N,"start":A,"scan":S,"cursor":[col,row] or null,"dac":[16],
//  "text":[26],"cells":[26],"blink":B}, without the line end. B is whether
// attribute bit 7 blinks (the attribute controller's blink enable) or, when
// false, brightens the background. A frame beyond what a mode set gives
// (another font, cell height or the colour plane) adds
// ,"font":F,"cell_height":H and, with the plane on, ,"rgb":[26]. Cells
// shorter than 16 lines, which latch more rows, add the rows after the 26
// last: ,"more_text":[N],"more_cells":[N] and, with the plane on,
// ,"more_rgb":[N]. A frame of the graphics mode ends in
// ,"graphics":[W,H],"pixels":"D", D the pixel_digest of its picture.
std::string frame_log_line(const Frame& frame);
// 16 hex digits of the FNV-1a (64-bit) digest of `width` x `height` pixels
// 0x00RRGGBB, rows top to bottom, over the bytes red, green, blue of each.
std::string pixel_digest(const uint32_t* pixels, int width, int height);
// How the log names the font of `block`: "vga8x16", "vga8x14", "vga8x8" for
// the ROM fonts ("-850" and the like after it for another code page), else
// 16 hex digits of a digest of the loaded glyphs.
std::string font_identity(const Frame& frame, int block);
// {"exit":STATUS,"cursor":[col,row],"cursor_visible":B,"text":[25],
//  "cells":[25]}, without the line end.
std::string final_log_line(const FinalState& state);

}  // namespace pc::headless
