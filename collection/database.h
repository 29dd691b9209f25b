// The index database: one SQLite file for every collection root indexed,
// with full-text tables over the SAUCE text and the packs' NFO/DIZ text.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "collection/records.h"

struct sqlite3;

namespace collection {

// $XDG_CACHE_HOME/packview/index.sqlite, else ~/.cache/packview/index.sqlite
// (the two environment values are passed in; either may be null). Empty when
// neither is set.
std::string default_index_path(const char* xdg_cache_home, const char* home);

enum class OpenStatus { kOpen, kMissing, kLocked, kDamaged, kFailed };

struct StoredFile {
  int64_t id = 0;
  int64_t size = 0;
  int64_t mtime_ns = 0;
};

class Database {
 public:
  enum class Mode {
    kRead,
    kWrite,    // the file and its folder are made when missing
    kRebuild,  // an existing file is deleted first, damaged or not
  };
  // For writing, the index is locked against other writers until the object
  // goes. Null with the status and a message naming the file otherwise.
  static std::unique_ptr<Database> open(const std::string& path, Mode mode,
                                        OpenStatus* status, std::string* error);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  sqlite3* handle() const { return db_; }
  // Whether opening for writing checked every page of the file: it does
  // unless the file is as the last update left it when it closed it (which
  // it records beside it, in the lock file).
  bool checked_on_open() const { return checked_; }
  const std::string& path() const { return path_; }

  // The files indexed so far, by path.
  std::unordered_map<std::string, StoredFile> stored_files();
  void add_root(const std::string& root);
  // Whether the files stored were read by this program's rules (what counts
  // as a piece, its size, how a zip is read); when not, an update reads them
  // all again and then marks the index, in a transaction of its own.
  bool read_by_current_rules();
  void mark_read_by_current_rules();

  void begin();
  void commit();
  // Drops the indexes over the tables, for an index being filled from
  // nothing, and makes them again (each in a transaction of the caller's).
  // Searches and updates are right without them, only slower; an index
  // opened for writing gets back any that are missing.
  void drop_indexes();
  void restore_indexes();
  // Replaces everything known of the file by `result`.
  void store(const FileResult& result);
  void remove_file(int64_t id);
  // Numbers the pieces in path order, for searches to sort by.
  void rank_paths();
  // For an index filled from nothing: store() leaves out the pieces' keys
  // (what searches filter and sort on, all taken from the pieces' rows),
  // and make_ranked_keys() then makes them all at once, numbered in path
  // order, as rank_paths() would.
  void store_keys_later() { keys_later_ = true; }
  void make_ranked_keys();
  // Drops packs that no longer hold a piece or a text.
  void drop_empty_packs();

  int64_t count(const char* table);
  std::vector<Problem> problems();

 private:
  Database() = default;
  struct Statements;
  sqlite3* db_ = nullptr;
  std::string path_;
  int lock_fd_ = -1;
  bool checked_ = false;
  bool keys_later_ = false;
  // A piece's row of piece_keys; no rank is 0.
  struct KeyRow {
    int64_t id = 0, pack_id = 0, rank = 0;
    std::string format;
    int year = 0;
    std::optional<int> width, height;
  };
  void store_key(const KeyRow& key);
  // The keys left for make_ranked_keys(), with their pieces' paths.
  std::vector<KeyRow> later_keys_;
  std::vector<std::string> later_paths_;
  bool sound_ = false;  // opened for writing, and found sound
  std::unique_ptr<Statements> statements_;
  std::unordered_map<std::string, int64_t> pack_ids_;
  int64_t pack_id(const std::string& path, bool is_zip);
};

// A failed SQLite call, with SQLite's words and what they mean.
struct DatabaseError : std::runtime_error {
  DatabaseError(const std::string& what, int sqlite_code);
  bool damaged;  // the file is not a sound database
  bool busy;     // another program holds it
};

}  // namespace collection
