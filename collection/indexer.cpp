#include "collection/indexer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>

#include "collection/log_folder.h"

namespace collection {

namespace {

struct DiskFile {
  std::string path;
  FileKind kind;
  int64_t size;
  int64_t mtime_ns;
};

// Every zip, piece and text under `dir`, in name order; symbolic links to
// folders are not followed, so that a loop cannot trap the walk. The
// folders that cannot be read go to `unread`, with a warning each.
void walk(const std::string& dir, std::vector<DiskFile>* out,
          std::vector<std::string>* warnings,
          std::vector<std::string>* unread) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) {
    warnings->push_back(dir + ": " + std::strerror(errno));
    unread->push_back(dir);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
      continue;
    names.emplace_back(e->d_name);
  }
  const int dfd = ::dirfd(d);
  std::sort(names.begin(), names.end());
  std::vector<std::string> folders;
  for (const std::string& name : names) {
    struct stat st;
    if (::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      folders.push_back(name);
      continue;
    }
    const FileKind kind = kind_of_name(name);
    if (kind == FileKind::kOther) continue;
    if (S_ISLNK(st.st_mode) && ::fstatat(dfd, name.c_str(), &st, 0) != 0)
      continue;
    if (!S_ISREG(st.st_mode)) continue;
    out->push_back({dir + "/" + name, kind, static_cast<int64_t>(st.st_size),
                    static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 +
                        st.st_mtim.tv_nsec});
  }
  ::closedir(d);
  for (const std::string& name : folders)
    walk(dir + "/" + name, out, warnings, unread);
}

bool under(const std::string& path, const std::string& root) {
  return path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
         (path[root.size()] == '/' || root == "/");
}

// Results on their way from the readers to the writer; readers wait while it
// is full, so that memory stays bounded when the disk is faster than SQLite.
class ResultQueue {
 public:
  explicit ResultQueue(size_t capacity) : capacity_(capacity) {}
  void push(FileResult r) {
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [&] { return queue_.size() < capacity_ || closed_; });
    queue_.push_back(std::move(r));
    ready_.notify_one();
  }
  // Waits up to `wait` for results and takes all there are.
  std::vector<FileResult> take(std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait_for(lock, wait, [&] { return !queue_.empty(); });
    std::vector<FileResult> out(std::make_move_iterator(queue_.begin()),
                                std::make_move_iterator(queue_.end()));
    queue_.clear();
    room_.notify_all();
    return out;
  }
  // Lets waiting readers go on (their results are then kept, not waited for).
  void close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    room_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_, room_;
  std::deque<FileResult> queue_;
  size_t capacity_;
  bool closed_ = false;
};

}  // namespace

std::string root_path(const std::string& dir) {
  std::error_code ec;
  std::string path = std::filesystem::absolute(std::filesystem::path(dir), ec)
                         .lexically_normal()
                         .string();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

IndexSummary update_index(Database& db, const std::vector<std::string>& roots,
                          const IndexOptions& options) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  IndexSummary summary;
  const auto stopped = [&] {
    return options.stop && options.stop->load(std::memory_order_relaxed);
  };

  // A root inside another (or given twice) is walked once, with it.
  std::vector<std::string> distinct = roots;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  std::vector<std::string> outer;
  for (const std::string& root : distinct)
    if (std::none_of(outer.begin(), outer.end(),
                     [&](const std::string& o) { return under(root, o); }))
      outer.push_back(root);

  std::vector<DiskFile> found;
  std::vector<std::string> walked;  // roots whose walk could start
  std::vector<std::string> unread;  // folders under them it could not read
  for (const std::string& root : outer) {
    const size_t before = unread.size();
    walk(root, &found, &summary.warnings, &unread);
    if (unread.size() == before || unread[before] != root)
      walked.push_back(root);
  }
  summary.files_found = static_cast<int64_t>(found.size());

  std::unordered_map<std::string, StoredFile> stored = db.stored_files();
  // Files read by other rules are read again, changed or not. An index
  // that holds none yet is read by these rules from the start.
  const bool current_rules = stored.empty() || db.read_by_current_rules();
  std::vector<const DiskFile*> jobs;
  std::unordered_set<std::string> seen;
  seen.reserve(found.size());
  for (const DiskFile& f : found) {
    seen.insert(f.path);
    const auto it = stored.find(f.path);
    if (current_rules && it != stored.end() && it->second.size == f.size &&
        it->second.mtime_ns == f.mtime_ns) {
      ++summary.files_unchanged;
    } else {
      jobs.push_back(&f);
    }
  }
  // A folder that could not be walked keeps what the index knows of it: an
  // unmounted disk must not empty the index, nor a folder that cannot be
  // read lose its pieces.
  std::vector<int64_t> removed;
  for (const auto& [path, file] : stored) {
    if (seen.count(path)) continue;
    if (std::any_of(
            unread.begin(), unread.end(),
            [&](const std::string& folder) { return under(path, folder); }))
      continue;
    for (const std::string& root : walked) {
      if (under(path, root)) {
        removed.push_back(file.id);
        break;
      }
    }
  }

  // An index filled from nothing gets its indexes and its pieces' keys at
  // the end, and only then the mark of the rules it was read by: a run
  // killed on the way leaves an index that the next update reads again.
  const bool from_nothing = stored.empty() && !jobs.empty();
  db.begin();
  if (stored.empty() && !from_nothing) db.mark_read_by_current_rules();
  if (from_nothing) {
    db.drop_indexes();
    db.store_keys_later();
  }
  for (const std::string& root : walked) db.add_root(root);
  for (int64_t id : removed) db.remove_file(id);
  summary.files_removed = static_cast<int64_t>(removed.size());
  db.commit();

  IndexProgress progress;
  progress.files_to_read = static_cast<int64_t>(jobs.size());
  const int threads = std::max(
      1,
      std::min<int>(options.threads > 0
                        ? options.threads
                        : static_cast<int>(std::thread::hardware_concurrency()),
                    static_cast<int>(jobs.size())));
  std::atomic<size_t> next{0};
  // What all the readers hold at once, whatever their number.
  pc::ByteBudget in_flight(options.limits.shared_bytes,
                           options.limits.reading_bytes);
  ResultQueue queue(static_cast<size_t>(threads) * 4);
  // The batches' log is folded into the file beside the writer, until the
  // readers are done.
  std::optional<LogFolder> folder;
  if (!jobs.empty()) folder.emplace(db.path());
  std::vector<std::thread> readers;
  for (int t = 0; t < threads && !jobs.empty(); ++t) {
    readers.emplace_back([&] {
      for (;;) {
        if (stopped()) return;
        const size_t i = next.fetch_add(1);
        if (i >= jobs.size()) return;
        const DiskFile& f = *jobs[i];
        queue.push(read_collection_file(f.path, f.kind, f.size, f.mtime_ns,
                                        options.limits, &in_flight));
      }
    });
  }

  // The writer: whatever has been read goes in, a transaction per batch;
  // a stop ends the run after the batch being written.
  Clock::time_point last_report = start;
  int in_batch = 0;
  bool in_transaction = false;
  const auto store = [&](FileResult& r) {
    db.store(r);
    ++progress.files_done;
    progress.pieces += static_cast<int64_t>(r.pieces.size());
    summary.damaged +=
        static_cast<int64_t>(r.problems.size()) + (r.damage.empty() ? 0 : 1);
    progress.current = r.path;
    summary.files_read.push_back(std::move(r.path));
  };
  try {
    while (progress.files_done < progress.files_to_read) {
      std::vector<FileResult> results =
          queue.take(std::chrono::milliseconds(100));
      for (FileResult& r : results) {
        if (!in_transaction) {
          db.begin();
          in_transaction = true;
        }
        store(r);
        if (++in_batch >= options.batch_files) {
          db.commit();
          folder->fold();
          in_transaction = false;
          in_batch = 0;
          if (options.after_batch) options.after_batch();
        }
      }
      const Clock::time_point now = Clock::now();
      if (options.progress &&
          now - last_report >= std::chrono::milliseconds(200)) {
        progress.seconds = std::chrono::duration<double>(now - start).count();
        options.progress(progress);
        last_report = now;
      }
      // Readers take no more files after a stop; those they are reading
      // are stored below.
      if (stopped() && results.empty()) break;
    }
    if (in_transaction) db.commit();
    in_transaction = false;
  } catch (...) {
    queue.close();
    for (std::thread& t : readers) t.join();
    // An index left without its indexes gets them when it is next opened
    // for writing.
    throw;
  }
  queue.close();
  for (std::thread& t : readers) t.join();
  folder.reset();
  // Results that a reader finished after the stop are written too: they
  // cost nothing more to keep.
  {
    std::vector<FileResult> late = queue.take(std::chrono::milliseconds(0));
    if (!late.empty()) {
      db.begin();
      for (FileResult& r : late) store(r);
      db.commit();
    }
  }
  summary.interrupted = progress.files_done < progress.files_to_read;
  if (!current_rules && !summary.interrupted) {
    db.begin();
    db.mark_read_by_current_rules();
    db.commit();
  }
  if (from_nothing) {
    db.begin();
    // The keys first: their table's index is then made over all of them.
    db.make_ranked_keys();
    db.restore_indexes();
    db.drop_empty_packs();
    db.mark_read_by_current_rules();
    db.commit();
  } else if (!summary.files_read.empty() || !removed.empty()) {
    db.begin();
    db.drop_empty_packs();
    db.rank_paths();
    db.commit();
  }
  summary.pieces_read = progress.pieces;
  summary.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  progress.seconds = summary.seconds;
  if (options.progress) options.progress(progress);
  return summary;
}

}  // namespace collection
