// Reading one file of a collection for the index: a loose piece, an NFO/DIZ
// text, or a zip with every piece, text and zip it holds. A zip is walked
// with the menu's own pack reader (pc::walk_pack), so the index holds what
// the menu lists, read from the file as it is needed and unpacked under the
// same caps, so that a zip bomb is recorded as damage and nothing worse.
#pragma once

#include <cstdint>
#include <string>

#include "collection/records.h"
#include "services/zip_source.h"

namespace collection {

// The caps of one reading. A zip's are the viewer's (pc::ZipLimits): a
// member that unpacks past member_bytes is damaged, and the members of a zip
// on disk, zips in it included, unpack to at most total_bytes in all (the
// members after are damaged). Memory stays within a member or so a zip level
// whatever the size of the zip, which is never held whole.
struct ReadLimits : pc::ZipLimits {
  // Zips in zips deeper than this are not opened.
  int zip_depth = 4;
  // The text kept of one NFO/DIZ file.
  int64_t info_bytes = int64_t{256} << 10;
  // A loose piece bigger than this has only its end read, for SAUCE.
  int64_t piece_bytes = int64_t{16} << 20;
  // The bytes that the readings of one run hold at once (pieces and texts,
  // and zips in zips while they are read), whatever the number of threads:
  // `shared_bytes` among them all, and one reading at a time up to
  // `reading_bytes` beyond them (pc::ByteBudget). A member that would take
  // its reading past reading_bytes, with the zips it lies in, is damaged.
  int64_t shared_bytes = int64_t{64} << 20;
  int64_t reading_bytes = int64_t{128} << 20;
};

// Reads the file `path` of the given kind (a zip, a piece or a text), whose
// size and modification time the caller has from the directory walk. What
// it holds comes from `in_flight`, the run's budget made by the limits'
// sizes, shared by its reading threads; without one, from a budget of its
// own.
FileResult read_collection_file(const std::string& path, FileKind kind,
                                int64_t size, int64_t mtime_ns,
                                const ReadLimits& limits = {},
                                pc::ByteBudget* in_flight = nullptr);

}  // namespace collection
