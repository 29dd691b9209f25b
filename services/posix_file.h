// Reading host files without being held up by what is not a file: a FIFO or
// a device put where an ordinary file was expected must neither block an
// open nor feed a read that never ends.
#pragma once

#include <fcntl.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/host_files.h"  // WholeFile

namespace pc {

// Opens an ordinary file for reading (relative to `dir_fd` when it is a
// folder's descriptor). The open does not wait on a FIFO, and what was
// opened is looked at before blocking reads are turned back on. -1 when it
// cannot be opened or is not an ordinary file; `why` then gets the
// reason ("is a folder", "is a FIFO, not a file", "not an ordinary file" or
// the system's words).
int open_regular_file(const std::string& path, std::string* why = nullptr,
                      int dir_fd = AT_FDCWD);

// Reads up to `count` bytes at `offset`, through interrupted and short
// reads, stopping at the end of the file. The number read; -1 for a
// negative offset, or an error before anything was read.
int64_t read_at(int fd, int64_t offset, void* buffer, size_t count);

// The size of the open file, -1 when it cannot be found.
int64_t file_length(int fd);

// Reads an ordinary file of at most `limit` bytes whole into `contents`.
// Anything but kRead leaves the reason in `why` ("too large" past the
// limit).
WholeFile read_whole_file(const std::string& path, size_t limit,
                          std::string* contents, std::string* why);

// An errno value as a message in lower case ("no space left on device").
std::string error_text(int error);

}  // namespace pc
