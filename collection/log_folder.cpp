#include "collection/log_folder.h"

#include <sqlite3.h>

namespace collection {

LogFolder::LogFolder(const std::string& path) {
  if (sqlite3_open_v2(path.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    sqlite3_close(db_);
    db_ = nullptr;
    return;
  }
  // As the writer's: the log is synced before it is copied, the file after.
  sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  thread_ = std::thread([this] { run(); });
}

LogFolder::~LogFolder() {
  if (!db_) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  wake_.notify_one();
  thread_.join();
  sqlite3_close(db_);
}

void LogFolder::fold() {
  if (!db_) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    asked_ = true;
  }
  wake_.notify_one();
}

void LogFolder::run() {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return asked_ || ending_; });
      if (ending_) return;
      asked_ = false;
    }
    // A passive fold copies what no reader still needs and takes no lock
    // that the writer waits for; what it cannot copy yet, a later one does.
    sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr,
                              nullptr);
  }
}

}  // namespace collection
