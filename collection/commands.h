// packview's index commands: --index, --reindex, --report and --search, run
// on the host before any back-end starts.
#pragma once

#include <atomic>
#include <iosfwd>
#include <string>
#include <vector>

namespace collection {

struct CollectionRequest {
  bool index = false;    // build or update the index of `dirs`
  bool reindex = false;  // the same from an empty index
  bool report = false;   // list what was recorded as damaged
  bool search = false;
  std::string query;
  std::vector<std::string> dirs;
  std::string database;    // the index file
  std::string favourites;  // the favourites file, for a search's fav:
  const std::atomic<bool>* stop = nullptr;  // ends an index run early
  bool progress_line = false;  // a progress line on `err` (a terminal)
  int threads = 0;             // readers; 0: one per core
};

constexpr int kCollectionFailed = 1;      // and a search that matched nothing
constexpr int kCollectionBadRequest = 2;  // a bad query or missing folder
constexpr int kCollectionDamaged = 4;
constexpr int kCollectionInterrupted = 130;

// Runs the request, writing results to `out` and messages to `err`.
int run_collection_request(const CollectionRequest& request, std::ostream& out,
                           std::ostream& err);

// The same for the command line: the index in the user's cache folder, a
// progress line when standard error is a terminal, and Ctrl-C ending an
// index run at its next transaction.
int run_collection_command(CollectionRequest request);

}  // namespace collection
