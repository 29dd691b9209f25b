// A terminal's screen for ANSI art as a caller saw it arrive: a screen of
// fixed size that the bytes of a piece are fed onto a part at a time, with
// the standard decoding's sequences (art/ansi_decoder.h), writing below the
// last row (or the scroll region's) scrolling it up.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "art/private/standard_screen.h"

namespace art {

// Playback rates, in bits a second of a modem line: ten bits a byte (a start
// bit, eight data bits, a stop bit). kUnlimitedBaud draws everything at once.
constexpr int kUnlimitedBaud = 0;
constexpr std::array<int, 11> kBaudRates = {300,   1200,   2400,          9600,
                                            14400, 19200,  28800,         38400,
                                            57600, 115200, kUnlimitedBaud};
// The rate that animations open in when the user chose none.
constexpr int kDefaultBaud = 14400;
// Whether `baud` is one of kBaudRates.
bool is_baud_rate(int baud);
// The next rate of kBaudRates up (faster) or down (slower) from `baud`,
// which stays at either end; a rate not in the table goes to the nearest
// one in that direction.
int faster_baud(int baud);
int slower_baud(int baud);
// The bytes that have arrived by frame `frame` of a playback at `baud` on a
// display of `frames_per_second`: floor(frame * baud / 10 / fps); all of
// them (INT64_MAX) when unlimited.
int64_t bytes_due(int64_t frame, int baud, int frames_per_second);

class AnsiScreen {
 public:
  // A screen of `columns` (80-255) x `rows` cells, all blank (character 0,
  // attribute 0), the cursor home and shown.
  AnsiScreen(int columns, int rows);

  // Takes up to `length` bytes from `bytes` on and returns how many it
  // took: all but a sequence they end inside, which waits for the next
  // call unless `last` (then it has no effect). Nothing after a 0x1A.
  size_t feed(const uint8_t* bytes, size_t length, bool last);

  int columns() const { return columns_; }
  int rows() const { return rows_; }
  // Rows of columns() cells, character then attribute.
  const std::vector<uint8_t>& cells();
  // The cursor (from 0) and whether it is shown; whether a 0x1A ended the
  // data, the screen ever scrolled, and iCE colours were asked for.
  ScreenState state();
  // The text of the music sequences fed since the last call (art/
  // ansi_music.h reads it); a feed stops after each.
  std::vector<std::string> take_music();

 private:
  int columns_;
  int rows_;
  std::vector<uint8_t> grid_;
  std::vector<std::string> music_;
  StandardDecoderPointer decoder_;
};

}  // namespace art
