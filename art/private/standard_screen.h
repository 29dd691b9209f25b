// The standard decoder as a terminal's screen: the one parser and the
// controls of art/ansi_standard.cpp, fed a stream of bytes a part at a time
// onto a screen of a fixed size that scrolls. For art::AnsiScreen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace art {

class StandardDecoder;  // art/ansi_standard.cpp
struct StandardDecoderDeleter {
  void operator()(StandardDecoder* decoder) const;
};
using StandardDecoderPointer =
    std::unique_ptr<StandardDecoder, StandardDecoderDeleter>;

// A decoder onto a screen of `columns` (80-255) x `rows` cells in `grid`,
// which it sizes to them, blank (zero-filled) at first, the cursor home.
// The text of each music sequence goes to `music` (without its 0x0E; an
// ESC[M's from its M on), and a feed stops after it.
StandardDecoderPointer make_screen_decoder(int columns, int rows,
                                           std::vector<uint8_t>* grid,
                                           std::vector<std::string>* music);
// Decodes `length` bytes from `bytes` on; returns how many it took. With
// `more`, a sequence the bytes end inside is left for the next call;
// without, it has no effect. After a 0x1A nothing more is taken.
size_t feed_screen(StandardDecoder& decoder, const uint8_t* bytes,
                   size_t length, bool more);

// The screen's state beyond its cells, with every cell of the grid
// brought up to date.
struct ScreenState {
  int x = 0;  // the cursor, from 0
  int y = 0;
  bool cursor_visible = true;  // CSI ? 25 h and l
  bool ended = false;          // a 0x1A came
  bool scrolled = false;       // rows moved up or down
  bool ice = false;            // CSI ? 33 h
};
ScreenState screen_state(StandardDecoder& decoder);

}  // namespace art
