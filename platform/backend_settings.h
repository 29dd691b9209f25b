// What the command line tells a back-end.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pc {

struct BackendSettings {
  std::string title;  // names the folder or pack being viewed
  // Modern mode: the window opens larger and reports the wheel, the
  // terminal fits 24 rows and reports the mouse.
  bool modern = false;
  // Headless back-end.
  std::string keys_file;    // --keys
  std::string screen_file;  // --screen
  std::string frame_log;    // --frame-log
  bool cursor_given = false;
  int cursor_col = 1;  // --cursor COL,ROW, from 1
  int cursor_row = 1;
  int fail_allocation = 0;  // --fail-alloc N (tests)
  // Any back-end that renders pixels.
  std::vector<std::pair<uint64_t, std::string>> snaps;  // --snap FRAME:FILE
  std::string font_file;                                // --font
  bool nine_dot = false;                                // --9dot
  bool aspect = false;                                  // --aspect
  bool fullscreen = false;                              // --fullscreen
};

}  // namespace pc
