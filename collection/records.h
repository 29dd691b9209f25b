// What reading one file of a collection yields, on its way from the reading
// threads to the database: the pieces, the NFO/DIZ texts and the damage
// found in it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "collection/piece_facts.h"

namespace collection {

struct PieceRecord {
  std::string path;  // down through the zips it sits in
  std::string pack;  // the zip or folder it belongs to
  bool pack_is_zip = false;
  int64_t size = 0;
  int64_t mtime = 0;  // seconds since 1970
  PieceFacts facts;
};

struct InfoRecord {
  std::string path;
  std::string pack;
  bool pack_is_zip = false;
  std::string text;  // UTF-8
};

struct Problem {
  std::string path;
  std::string reason;
};

// One file on disk, a zip (with all it holds) or a loose piece or NFO/DIZ.
struct FileResult {
  std::string path;
  FileKind kind = FileKind::kOther;
  int64_t size = 0;
  int64_t mtime_ns = 0;
  std::string damage;  // why the file itself could not be read; empty: fine
  std::vector<PieceRecord> pieces;
  std::vector<InfoRecord> infos;
  std::vector<Problem> problems;
};

}  // namespace collection
