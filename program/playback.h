// Playback: a piece of ANSI art drawn as a caller saw it arrive over a
// modem, at a chosen rate, on a screen of the text mode's size.
#pragma once

#include <cstdint>
#include <vector>

namespace program {

// Plays `bytes` (the ANSI data, without SAUCE) onto a terminal's screen of
// `columns` columns (the piece's width) and the rows of the text mode that
// is set, at `baud` bits a second (art::kBaudRates; art::kUnlimitedBaud at
// once) timed by the retrace clock: by the playback's frame f the first
// art::bytes_due(f, baud, 70) bytes have arrived. Shows the screen's left
// part as wide as the mode, with the cursor where the bytes leave it
// (hidden by ESC[?25l). Keys: Space pauses and goes on, Right (or `.`)
// steps a frame's bytes (one at least) while paused, + and - go faster and
// slower through the rates, Esc and Enter end it. When every byte has
// arrived the last screen stays until one of those. The piece's music
// (art/ansi_music.h) sounds on the PC speaker, unless `mute`: in the
// foreground it holds the bytes back until it ends, in the background they
// go on arriving. Returns the rate it ended at.
int play_ansi(const std::vector<uint8_t>& bytes, int columns, int baud,
              bool mute);

}  // namespace program
