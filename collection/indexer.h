// Building and updating the index: a walk of the collection's folders, the
// files that changed read by a pool of threads, and one writer putting them
// into the database in batched transactions.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "collection/database.h"
#include "collection/reader.h"

namespace collection {

struct IndexProgress {
  int64_t files_done = 0;  // of those to read
  int64_t files_to_read = 0;
  int64_t pieces = 0;  // read so far
  double seconds = 0;
  std::string current;  // the file read last
};

struct IndexOptions {
  int threads = 0;  // 0: one per core
  // Set from elsewhere (a signal) to end the run at the next transaction.
  const std::atomic<bool>* stop = nullptr;
  // Called now and then from the writing thread, and once at the end.
  std::function<void(const IndexProgress&)> progress;
  int batch_files = 64;  // files a transaction takes at most
  // Called from the writing thread after each transaction of files.
  std::function<void()> after_batch;
  ReadLimits limits;
};

struct IndexSummary {
  int64_t files_found = 0;      // zips, pieces and texts under the roots
  int64_t files_unchanged = 0;  // same size and time: not read
  int64_t files_removed = 0;
  int64_t pieces_read = 0;
  int64_t damaged = 0;  // files and members recorded as damaged
  bool interrupted = false;
  double seconds = 0;
  std::vector<std::string> files_read;  // in the order they were stored
  std::vector<std::string> warnings;    // folders that could not be read
};

// The absolute, clean form of a folder to index.
std::string root_path(const std::string& dir);

// Brings the index up to date with the folders `roots` (as root_path gives
// them). Files under them that are gone leave the index; files elsewhere are
// kept. Throws DatabaseError when the database fails.
IndexSummary update_index(Database& db, const std::vector<std::string>& roots,
                          const IndexOptions& options = {});

}  // namespace collection
