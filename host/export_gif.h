// packview --export FILE OUT.gif --baud N: the playback of an ANSI piece
// as an animated GIF.
#pragma once

#include <string>

#include "platform/backend_settings.h"

namespace host {

// Whether `out` names a GIF (its extension .gif in any case): --export
// then writes the playback.
bool is_gif_name(const std::string& out);

// Plays the ANSI file `file` (standard decoding) at `baud` bits a second
// (art::kBaudRates; unlimited gives one frame) on a screen of the piece's
// width and 25 rows, as the viewer's playback does, and writes it to
// `out_gif` as an animated GIF looping for ever: the piece's colours and
// look as --export draws them (font, cell width, stretch, bright
// backgrounds; true colours are drawn in the 16), no cursor, a frame
// every 1/50 second at most, frames where nothing changed merged into the
// one before (its delay grows), each frame only the part that changed. The
// last frame is the final screen, shown for five seconds. The GIF is
// silent: music neither sounds nor holds the bytes back. 0, or 1 with a
// message on stderr when the file cannot be read or is not ANSI art, no
// font is found or the GIF cannot be written.
int export_gif(const std::string& file, const std::string& out_gif,
               const pc::BackendSettings& settings, int baud);

}  // namespace host
