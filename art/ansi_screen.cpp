#include "art/ansi_screen.h"

#include <algorithm>

#include "art/art.h"

namespace art {

AnsiScreen::AnsiScreen(int columns, int rows)
    : columns_(std::clamp(columns, kArtColumns, kStandardMaxColumns)),
      rows_(std::clamp(rows, 1, kStandardMaxRows)),
      decoder_(make_screen_decoder(columns_, rows_, &grid_)) {}

size_t AnsiScreen::feed(const uint8_t* bytes, size_t length, bool last) {
  return feed_screen(*decoder_, bytes, length, !last);
}

const std::vector<uint8_t>& AnsiScreen::cells() {
  screen_state(*decoder_);
  return grid_;
}

ScreenState AnsiScreen::state() { return screen_state(*decoder_); }

}  // namespace art
