// Reading a font file whole, with what sits at its path looked at first: the
// host's side of the font loader's reads (platform/host_files.h), for the
// program and for the glyph table tool alike.
#pragma once

#include <cstddef>
#include <string>

#include "platform/host_files.h"

namespace pc {

// A folder, a FIFO, a device or a missing file is refused with the reason in
// `why` before anything is read, and so is a file past `limit` (kTooLarge);
// otherwise as read_whole_file (services/posix_file.h).
WholeFile read_font_file(const std::string& path, size_t limit,
                         std::string* contents, std::string* why);

}  // namespace pc
