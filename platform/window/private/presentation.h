// How the window shows the picture: its pace against the display's refresh
// and its place in the window.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/vga.h"

namespace pc::window {

// Display refreshes per retrace on a display of `hz`: max(1, round(hz / 70)),
// so a 60 or 75 Hz display gives one retrace a refresh and a 144 Hz one a
// retrace every second refresh. 0 (unknown) gives 1.
int refreshes_per_retrace(int hz);

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
};

// The picture's height on screen before scaling: its lines (400 in 80x25),
// or with `aspect` stretched to 4:3 of its width, as a CRT showed it.
int shown_height(int picture_width, bool aspect,
                 int picture_height = kScanLines);

// Where a picture `picture_width` pixels wide goes in an output of
// `out_w` x `out_h` pixels: the largest whole multiple that fits, centred,
// with black around it; an output smaller than the picture gets it shrunk
// to fit, keeping its shape.
Rect picture_rect(int out_w, int out_h, int picture_width, bool aspect,
                  int picture_height = kScanLines);

// The whole multiple a new window starts at: the largest that fits in nine
// tenths of the desktop's usable area, at least 1.
int initial_scale(int usable_w, int usable_h, int picture_width, bool aspect);
// The whole multiple a new window starts at in modern mode: the largest
// whose window fits the desktop's usable area and covers at most four fifths
// of it (2 on a 1280x1024 desktop), at least 1.
int modern_initial_scale(int usable_w, int usable_h, int picture_width,
                         bool aspect);
// The text mode a new window starts at in modern mode, its cells
// `cell_w` x `cell_h` pixels on screen (at the window's scale): as many
// columns and rows as nine tenths of each side of the desktop's usable
// area hold, the rows then cut until the window covers at most four fifths
// of it, as modern_initial_scale's does; at least 80x25, at most the
// largest mode.
ScreenSize modern_initial_screen(int usable_w, int usable_h, int cell_w,
                                 int cell_h);

// A band of lines, [first, end).
struct Lines {
  int first = 0, end = 0;
  bool empty() const { return end <= first; }
  bool operator==(const Lines&) const = default;
};

// The smallest band holding every line in which two `w` x `h` pictures
// differ; empty when they are the same.
Lines changed_lines(const uint32_t* a, const uint32_t* b, int w, int h);

// Draws the `source` lines of a `src_w` x `src_h` picture into a `dst_w` x
// `dst_h` area (`dst_pitch` pixels a line), each pixel there taking the
// picture's pixel under its centre, as a nearest-neighbour texture lookup
// does; at whole multiples each pixel becomes a k x k block. Returns the
// lines of the area that were drawn. `before`, when given, is the picture
// (of the same size) the area shows now: pixels the same in both may be
// left as they are.
Lines scale_lines(const uint32_t* src, int src_w, int src_h, Lines source,
                  uint32_t* dst, int dst_pitch, int dst_w, int dst_h,
                  const uint32_t* before = nullptr);

}  // namespace pc::window
