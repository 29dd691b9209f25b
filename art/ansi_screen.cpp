/*
 * Paces playback by modem rate and wraps a standard decoder as a fixed-size screen. The decoder
 * writes through pointers into the grid and music list that AnsiScreen owns, so both are declared
 * before it.
 */
#include "art/ansi_screen.h"

#include <algorithm>
#include <cstdint>

#include "art/art.h"

namespace art {

bool is_baud_rate(int baud) {
  return std::find(kBaudRates.begin(), kBaudRates.end(), baud) !=
         kBaudRates.end();
}

int faster_baud(int baud) {
  if (baud == kUnlimitedBaud) return baud;
  // Relies on the table rising, with kUnlimitedBaud last: 1000 goes to 1200, 115200 to unlimited.
  for (int rate : kBaudRates) {
    if (rate == kUnlimitedBaud || rate > baud) return rate;
  }
  return kUnlimitedBaud;
}

int slower_baud(int baud) {
  int slower = kBaudRates.front();
  for (int rate : kBaudRates) {
    if (rate == kUnlimitedBaud) break;
    if (baud != kUnlimitedBaud && rate >= baud) break;
    slower = rate;
  }
  return slower;
}

int64_t bytes_due(int64_t frame, int baud, int frames_per_second) {
  if (baud == kUnlimitedBaud) return INT64_MAX;
  if (frame <= 0 || baud < 0 || frames_per_second <= 0) return 0;
  return frame * baud / (10 * int64_t{frames_per_second});
}

AnsiScreen::AnsiScreen(int columns, int rows)
    : columns_(std::clamp(columns, kArtColumns, kStandardMaxColumns)),
      rows_(std::clamp(rows, 1, kStandardMaxRows)),
      decoder_(make_screen_decoder(columns_, rows_, &grid_, &music_)) {}

size_t AnsiScreen::feed(const uint8_t* bytes, size_t length, bool last) {
  return feed_screen(*decoder_, bytes, length, !last);
}

const std::vector<uint8_t>& AnsiScreen::cells() {
  // Called for its side effect: it blanks the rows whose erase is still pending, which would
  // otherwise show old cells in grid_.
  screen_state(*decoder_);
  return grid_;
}

ScreenState AnsiScreen::state() { return screen_state(*decoder_); }

std::vector<std::string> AnsiScreen::take_music() {
  std::vector<std::string> taken;
  taken.swap(music_);
  return taken;
}

}  // namespace art
