// Folding an index's write-ahead log into its file on a thread of its own,
// while one writer fills it: the writer commits batch after batch and never
// waits for the copy, nor for the syncs that go with it, and little is left
// to fold in when it closes the file.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

struct sqlite3;

namespace collection {

class LogFolder {
 public:
  // A second connection to the index at `path`; it does nothing (and the
  // writer's own folding goes on) when the file cannot be opened so.
  explicit LogFolder(const std::string& path);
  // Waits for the folding under way, and closes the connection: it must go
  // before the writer's, which then folds in the rest and removes the log.
  ~LogFolder();
  LogFolder(const LogFolder&) = delete;
  LogFolder& operator=(const LogFolder&) = delete;

  bool running() const { return db_ != nullptr; }
  // Called after a commit: the log is folded in when the thread is free.
  void fold();

 private:
  void run();
  sqlite3* db_ = nullptr;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool asked_ = false;
  bool ending_ = false;
  std::thread thread_;
};

}  // namespace collection
