// A host folder as a source of the DOS file view (platform/dos_source.h):
// the real-folder walking that the view itself knows nothing of. The host
// installs it (the view starts empty); its packs enter as zip sources
// (services/zip_source.h).
#pragma once

#include <memory>
#include <string>

#include "platform/dos_source.h"

namespace pc {

// A stream over a host file open for reading; the stream closes it.
std::unique_ptr<DosStream> make_host_file_stream(int fd);

// A host directory: its ordinary files (links followed) sorted bytewise by
// name, dot files left out, each opened relative to the directory as it was
// when first listed.
std::unique_ptr<DosSource> make_directory_source(const std::string& dir);

}  // namespace pc
