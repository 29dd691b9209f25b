// The scrolling display: inertial motion, the smooth-scroll presenter, the
// viewer and the slide transitions, and the keyboard state handler. The key
// flags and the saved keyboard routine are program-wide state and live here.
#pragma once

#include <cstdint>

#include "platform/pc.h"

namespace display {

// Move-over: one frame of one axis of inertial motion. b and f push toward
// position 0 and toward m (b wins when both are set); v is the velocity in
// 1/256 of a position unit per frame and p the position, both updated in
// place; a and d are the acceleration and deceleration per frame and mv the
// largest speed. All arithmetic is 16-bit with divisions truncating toward
// zero; p ends in 0..m, bouncing off either end at half speed.
void moveover(int16_t b, int16_t f, int16_t& v, int16_t& p, int16_t m,
              int16_t a, int16_t d, int16_t mv);
// What an image shows beyond its cells: true colours for the colour plane,
// in the order of its cells (pc::kPlaneTextColour leaves a colour to the
// attribute; both null for none), and the scan lines of its font's cells.
struct ImageLook {
  const uint32_t* fore = nullptr;
  const uint32_t* back = nullptr;
  int cell_lines = pc::kCellLines;
};

// Show text bitmap: shows one frame of an image of h rows of w cells at cell
// x and pixel row y (16 per text row), through the two text pages, the start
// address and the preset row scan; waits for the end of a vertical retrace.
// Reads image rows y / 16 to y / 16 + 25 and clips nothing: the caller keeps
// 0 <= y <= (h - 26) * 16 and 0 <= x <= w - 80. With `look`, the colour
// plane gets the same cells' true colours, on the same pages, and a row of
// another height than 16 lines scrolls by the same part of itself.
void showtxtbmp(const uint8_t* bmp, int16_t h, int16_t w, int16_t x, int16_t y,
                const ImageLook* look = nullptr);
// Returns at the end of a vertical retrace.
void waitretrace();
// Browses an image of h rows of w cells with the arrow keys until Enter or
// Esc. Needs h >= 26 and w >= 80. `look`, when given, goes with every
// frame (see showtxtbmp).
void view_ansi(const uint8_t* bmp, int16_t h, int16_t w,
               const ImageLook* look = nullptr);
// Plays an 80-frame transition on an image of h rows of w cells: where 0
// pushes down from the top (the menu coming in), 1 pushes up from pixel row
// 400 (the menu going out).
void slide(const uint8_t* bmp, int16_t h, int16_t w, int16_t where);

// Key flags kept by the keyboard state handler while a loop runs: the four
// arrows held down, and Enter or Esc pressed.
inline int16_t donekey = 0;  // Enter or Esc pressed; ends the viewer
inline int16_t ukey = 0;     // Up held
inline int16_t dkey = 0;     // Down held
inline int16_t lkey = 0;     // Left held
inline int16_t rkey = 0;     // Right held
// The routine that was on vector 9 before keyint9.
inline pc::InterruptRoutine old9int = nullptr;

// Keyboard interrupt 9 routine: reads port 0x60, runs the scan-code step,
// then chains to old9int, for every byte.
void keyint9();
// The scan-code step of keyint9, one keyboard byte (scan code set 1): sets
// and clears the arrow flags, sets donekey on Enter or Esc, and steps the
// colour mode with its palette on F6. Touches nothing else.
void scancode_step(uint8_t byte);

}  // namespace display
