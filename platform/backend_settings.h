// What the command line tells a back-end.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/host_files.h"

namespace pc {

struct BackendSettings {
  // The host's files, which the back-ends read (key script, start screen,
  // fonts) and write (frame log, snapshots) through: the host sets them
  // (services/host_files.h). A back-end that needs a file refuses to start
  // without them.
  const HostFiles* files = nullptr;
  std::string title;  // names the folder or pack being viewed
  // Modern mode: the window opens larger and reports the wheel, the
  // terminal fits 24 rows and reports the mouse.
  bool modern = false;
  // Headless back-end.
  std::string keys_file;    // --keys
  std::string screen_file;  // --screen
  std::string frame_log;    // --frame-log
  // --screen-size COLSxROWS: the screen that fits (modern mode sets the
  // largest text mode that does).
  int screen_columns = 80;
  int screen_rows = 25;
  // --pixel-size WxH: the graphics mode that fits; 0 for the screen size's
  // cells of 8x16 pixels.
  int pixel_width = 0;
  int pixel_height = 0;
  bool cursor_given = false;
  int cursor_col = 1;  // --cursor COL,ROW, from 1
  int cursor_row = 1;
  int fail_allocation = 0;  // --fail-alloc N (tests)
  // Any back-end that renders pixels.
  std::vector<std::pair<uint64_t, std::string>> snaps;  // --snap FRAME:FILE
  std::string font_file;                                // --font
  // The cell width and the picture's shape. Unless the user chose (--9dot
  // or --8dot, --aspect or --no-aspect), they follow the piece: its SAUCE
  // letter spacing and aspect ratio in export and, in standard decoding, in
  // the viewer; elsewhere 8 dots and square pixels.
  bool nine_dot = false;    // --9dot: 9-dot cells, whatever the piece says
  bool eight_dot = false;   // --8dot: 8-dot cells, whatever the piece says
  bool aspect = false;      // --aspect: stretched to 4:3, whatever it says
  bool no_aspect = false;   // --no-aspect: never stretched
  bool fullscreen = false;  // --fullscreen
};

// The dots of a cell for a picture asking for `asked` (8 or 9; 0 when it
// leaves it open): the user's choice, else the one asked, else 8.
inline int cell_width_for(const BackendSettings& settings, int asked) {
  if (settings.nine_dot) return 9;
  if (settings.eight_dot) return 8;
  return asked == 9 ? 9 : 8;
}
// Whether a picture asking to be stretched to 4:3 (or not) is: the user's
// choice, else the picture's.
inline bool stretched_for(const BackendSettings& settings, bool asked) {
  if (settings.aspect) return true;
  if (settings.no_aspect) return false;
  return asked;
}

}  // namespace pc
