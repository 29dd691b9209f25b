// packview --export FILE OUT.png: one art file as a picture, the way the
// viewer would show it, without a screen.
#pragma once

#include <cstdint>
#include <string>

#include "platform/backend_settings.h"

namespace driver {

// The rows of `file` that the viewer can bring on screen (rows 0 to h - 2 of
// the h rows it is handed), drawn in the standard colours with the font and
// cell width of `settings` and written to `out_png`. An ANSI file goes
// through the decoder, a BIN file (by its extension, in any case) gives its
// first 25 rows. 0, or 1 with a message on stderr when the file cannot be
// read, no font is found or the picture cannot be written.
int export_png(const std::string& file, const std::string& out_png,
               const pc::BackendSettings& settings);

// The art buffer and row count the viewer would be handed for `file`, the
// file's folder seen as DOS sees it. False when the file cannot be opened.
bool load_art_file(const std::string& file, uint8_t* art, int16_t* rows);

}  // namespace driver
