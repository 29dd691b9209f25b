// The graphics mode in a terminal: its picture as half-block cells in
// colour, or as an image in the kitty graphics protocol or in sixels where
// the terminal draws those.
#pragma once

#include <functional>
#include <string>

#include "platform/machine.h"
#include "platform/terminal/private/key_input.h"
#include "platform/terminal/private/screen_writer.h"

namespace pc::terminal {

enum class PixelProtocol { kHalfBlocks, kKitty, kSixel };

// The way pictures go to the terminal: PACKVIEW_TERMINAL_GRAPHICS
// (halfblocks, kitty or sixel) when it names one; else, outside tmux and
// screen (TMUX unset, TERM not theirs), kitty where the environment names
// a terminal of the kitty graphics protocol (TERM xterm-kitty or
// xterm-ghostty, KITTY_WINDOW_ID set, TERM_PROGRAM WezTerm or ghostty);
// sixels where the device attributes the terminal answered list them (4)
// and it tells its size in pixels; else half-blocks. `env` reads a
// variable (null when unset).
PixelProtocol choose_pixel_protocol(
    const TerminalReplies& replies, bool knows_pixels,
    const std::function<const char*(const char*)>& env);

// The picture as `cols` x `rows` cells of the upper half block (0xDF), the
// foreground the average of the picture's pixels in the cell's upper half,
// the background that of its lower half.
ShownScreen half_block_screen(const GraphicsPicture& picture, int cols,
                              int rows);

// The picture at the top left in the kitty graphics protocol: 24-bit RGB,
// base64 in chunks of at most 4096 bytes, image 1 (replacing the one
// shown), scaled by the terminal to `cols` x `rows` cells, no answer
// asked.
std::string kitty_image(const GraphicsPicture& picture, int cols, int rows);

// The picture at the top left in sixels: the colours of the 256-colour
// palette's cube and grey ramp (registers 16 to 255 as xterm256_index
// gives them), each band of six lines a run-length coded row per colour.
std::string sixel_image(const GraphicsPicture& picture);

}  // namespace pc::terminal
