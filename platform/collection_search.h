// The host's index of a whole collection, as the machine offers it to the
// program: a search in the language of --search, whose hits come a page at
// a time. The host hands the machine one when it has an index to search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos_source.h"

namespace pc {

// One piece a search found: its path down through folders and packs (bytes
// as stored) and the fields the index keeps of it, the texts in code page
// 437 as a SAUCE record holds them.
struct CollectionHit {
  std::string path;
  std::string author, group, title;
  std::string format;  // the extension in lower case ("ans")
  int year = 0;        // 0 when the record gives none
};

class CollectionSearch {
 public:
  virtual ~CollectionSearch() = default;
  // Runs `query`: the number of pieces found, or -1 with a one-line reason
  // in `why` (no index, a bad query, a damaged index).
  virtual int64_t run(const std::string& query, std::string* why) = 0;
  // Hits `first` to `first + count - 1` of the last run, in path order;
  // fewer at its end.
  virtual std::vector<CollectionHit> hits(int64_t first, size_t count) = 0;
};

// The machine's side of the search: the host's index, if any, the page of
// hits handed out last and why the last search failed.
struct SearchService {
  std::unique_ptr<CollectionSearch> index;
  // The whole collection as a source that opens the pieces found by their
  // paths (services/zip_source.h), made each time the list of a search is
  // entered; the host sets it. Without it that list does not open.
  std::function<std::unique_ptr<DosSource>()> open_collection;
  std::vector<CollectionHit> page;
  std::string failure;
};

}  // namespace pc
