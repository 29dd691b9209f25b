// Reading one file of a collection for the index: a loose piece, an NFO/DIZ
// text, or a zip with every piece, text and zip it holds, unpacked in memory
// under caps so that a zip bomb is recorded as damage and nothing worse.
#pragma once

#include <cstdint>
#include <string>

#include "collection/records.h"

namespace collection {

struct ReadLimits {
  // A zip on disk bigger than this is not read.
  int64_t zip_bytes = int64_t{1} << 30;
  // A member that unpacks past this is recorded as damaged.
  int64_t member_bytes = int64_t{64} << 20;
  // All members of one zip on disk, zips in it included, unpack to at most
  // this; the members after are recorded as damaged.
  int64_t total_bytes = int64_t{512} << 20;
  // Zips in zips deeper than this are not opened.
  int zip_depth = 4;
  // The text kept of one NFO/DIZ file.
  int64_t info_bytes = int64_t{256} << 10;
  // A loose piece bigger than this has only its end read, for SAUCE.
  int64_t piece_bytes = int64_t{16} << 20;
};

// Reads the file `path` of the given kind (a zip, a piece or a text), whose
// size and modification time the caller has from the directory walk.
FileResult read_collection_file(const std::string& path, FileKind kind,
                                int64_t size, int64_t mtime_ns,
                                const ReadLimits& limits = {});

}  // namespace collection
