// Tall art whose every row tells its number, and the view's position read
// back from a frame, for the end-to-end tests of vertical motion.
#pragma once

#include <cstdio>
#include <string>

#include "tests/support/headless_run.h"

namespace headless_run {

// ROW nnnn lines, one a row (five digits from row 10000).
inline std::string tall_art(int lines) {
  std::string s;
  for (int i = 0; i < lines; ++i) {
    char line[40];
    std::snprintf(line, sizeof line, "\x1b[%dmROW %04d\r\n", 31 + i % 7, i);
    s += line;
  }
  return s;
}

// The view's position in pixel rows from the top row's number; -1 when the
// top row carries none.
inline int view_position(const Frame& f) {
  if (f.ch(0, 0) != 'R' || f.ch(0, 1) != 'O' || f.ch(0, 2) != 'W') return -1;
  int row = 0;
  for (int c = 4; c < 10 && f.ch(0, c) >= '0' && f.ch(0, c) <= '9'; ++c)
    row = row * 10 + (f.ch(0, c) - '0');
  return row * 16 + f.scan;
}

}  // namespace headless_run
