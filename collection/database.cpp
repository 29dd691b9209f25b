#include "collection/database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>

#include "art/piece_year.h"
#include "services/cache_home.h"

namespace collection {

namespace {

// Kept in the file's user_version and compared on opening. A change to the tables needs a new
// number, or an older file would be accepted and then fail in the statements.
constexpr int kSchemaVersion = 1;

// The rules by which files are read into the index: what counts as a piece,
// its size, the zip reader. An update of an index whose files were read by
// other rules reads them all again; the tables stay as they are.
//   1  the index's own piece kinds and zip walker
//   2  the art's kinds and sizes, the menu's pack reader
//   3  a piece's year from a year folder on its path without a SAUCE date
constexpr int kReadingRules = 3;
// Added after the first indexes were made: a table of one row, absent from
// those (read by rules 1).
constexpr const char* kReadingTable =
    "CREATE TABLE IF NOT EXISTS reading(rules INTEGER NOT NULL)";

constexpr const char* kSchema = R"(
CREATE TABLE roots(path BLOB PRIMARY KEY) WITHOUT ROWID;
CREATE TABLE files(id INTEGER PRIMARY KEY, path BLOB NOT NULL UNIQUE,
  kind TEXT NOT NULL, size INTEGER NOT NULL, mtime_ns INTEGER NOT NULL,
  damage TEXT);
CREATE TABLE packs(id INTEGER PRIMARY KEY, path BLOB NOT NULL UNIQUE,
  kind TEXT NOT NULL);
CREATE TABLE pieces(id INTEGER PRIMARY KEY, file_id INTEGER NOT NULL,
  pack_id INTEGER NOT NULL, path BLOB NOT NULL, format TEXT NOT NULL,
  size INTEGER NOT NULL, mtime INTEGER NOT NULL, zip_size INTEGER,
  zip_mtime INTEGER, sauce INTEGER NOT NULL, title TEXT, author TEXT,
  grp TEXT, date TEXT, year INTEGER, data_type INTEGER, file_type INTEGER,
  sauce_width INTEGER, sauce_height INTEGER, flags INTEGER, font TEXT,
  comments TEXT, width INTEGER, height INTEGER);
-- What a search filters and sorts on, apart from the wide rows: the pieces'
-- places in path order, and the numbers and format the field words test.
CREATE TABLE piece_keys(id INTEGER PRIMARY KEY, pack_id INTEGER NOT NULL,
  path_rank INTEGER, format TEXT NOT NULL, year INTEGER, width INTEGER,
  height INTEGER);
CREATE TABLE infos(id INTEGER PRIMARY KEY, file_id INTEGER NOT NULL,
  pack_id INTEGER NOT NULL, path BLOB NOT NULL, text TEXT NOT NULL);
CREATE TABLE problems(id INTEGER PRIMARY KEY, file_id INTEGER NOT NULL,
  path BLOB NOT NULL, reason TEXT NOT NULL);
CREATE VIRTUAL TABLE piece_text USING fts5(title, author, grp, comments,
  name, tokenize='unicode61 remove_diacritics 2');
CREATE VIRTUAL TABLE info_text USING fts5(text,
  tokenize='unicode61 remove_diacritics 2');
)";

// The indexes over the tables above, by name: what updates find a file's
// rows by, and what searches sort and join on. None of them is needed while
// an index is filled from nothing, and each costs less made once at the end
// than kept up row by row.
constexpr const char* kIndexes[][2] = {
    {"pieces_file", "pieces(file_id)"},
    {"pieces_pack", "pieces(pack_id)"},
    {"pieces_path", "pieces(path)"},
    {"piece_keys_pack", "piece_keys(pack_id)"},
    {"infos_file", "infos(file_id)"},
    {"infos_pack", "infos(pack_id)"},
    {"problems_file", "problems(file_id)"},
};

void make_indexes(sqlite3* db);

// What an update leaves in the lock file when it closes the index with the
// write-ahead log folded in: the file's identity, size and times. An update
// that finds the file just so, with no log beside it, knows that nothing has
// written it since, and spares itself the check of every page. Times are as
// coarse as the kernel's clock tick: a file changed within the tick in which
// the record was written could keep both its times, so a record written in
// the tick of the file's last change (its ctime not before the lock file's
// mtime) does not count.
struct ClosedFile {
  int64_t device = 0, inode = 0, size = 0, mtime_ns = 0, ctime_ns = 0;
  bool operator==(const ClosedFile&) const = default;
};

constexpr const char* kClosedTag = "packview index closed";

int64_t nanoseconds(const timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

ClosedFile closed_file_of(const struct stat& st) {
  return {static_cast<int64_t>(st.st_dev), static_cast<int64_t>(st.st_ino),
          static_cast<int64_t>(st.st_size), nanoseconds(st.st_mtim),
          nanoseconds(st.st_ctim)};
}

// Whether the index at `path` must be checked before it is written: true
// unless the lock file `lock_fd` holds a record that the file still matches.
bool needs_check(const std::string& path, int lock_fd) {
  struct stat lock, db, wal;
  if (::fstat(lock_fd, &lock) != 0 || ::stat(path.c_str(), &db) != 0)
    return true;
  if (::stat((path + "-wal").c_str(), &wal) == 0 || errno != ENOENT)
    return true;
  char text[160] = {};
  const ssize_t got = ::pread(lock_fd, text, sizeof text - 1, 0);
  if (got <= 0) return true;
  ClosedFile recorded;
  long long v[5];
  char tag[32] = {};
  int used = 0;
  if (std::sscanf(text, "%31[a-z ]: %lld %lld %lld %lld %lld\n%n", tag, &v[0],
                  &v[1], &v[2], &v[3], &v[4], &used) != 6 ||
      used != got || std::string(tag) != kClosedTag)
    return true;
  recorded = {v[0], v[1], v[2], v[3], v[4]};
  return !(recorded == closed_file_of(db) &&
           recorded.ctime_ns < nanoseconds(lock.st_mtim));
}

// Leaves the record of the index at `path`, closed, in the lock file.
void record_closed(const std::string& path, int lock_fd) {
  struct stat db, wal;
  if (::stat((path + "-wal").c_str(), &wal) == 0 || errno != ENOENT) return;
  if (::stat(path.c_str(), &db) != 0) return;
  const ClosedFile f = closed_file_of(db);
  char text[160];
  const int n = std::snprintf(
      text, sizeof text, "%s: %lld %lld %lld %lld %lld\n", kClosedTag,
      static_cast<long long>(f.device), static_cast<long long>(f.inode),
      static_cast<long long>(f.size), static_cast<long long>(f.mtime_ns),
      static_cast<long long>(f.ctime_ns));
  if (::ftruncate(lock_fd, 0) == 0 && n > 0)
    (void)!::pwrite(lock_fd, text, static_cast<size_t>(n), 0);
}

// An extended result code keeps its primary code in the low byte: SQLITE_CORRUPT_VTAB is 267, and
// 267 & 0xFF is 11, SQLITE_CORRUPT. Comparing the whole code would miss such variants.
bool is_damage(int rc) {
  const int primary = rc & 0xFF;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool is_busy(int rc) {
  const int primary = rc & 0xFF;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// The connection's own message is more exact than the generic text for rc, but it describes the
// latest call, so this must run before the connection is used for anything else.
[[noreturn]] void fail(sqlite3* db, int rc, const char* doing) {
  throw DatabaseError(std::string(doing) + ": " +
                          (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)),
                      rc);
}

void exec(sqlite3* db, const char* sql) {
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) fail(db, rc, "cannot update the index");
}

void make_indexes(sqlite3* db) {
  for (const auto& [name, columns] : kIndexes)
    exec(db,
         (std::string("CREATE INDEX IF NOT EXISTS ") + name + " ON " + columns)
             .c_str());
}

// A prepared statement, reset after each use. The bytes bound to it are not
// copied: they must stay until it has run (or is done).
class Statement {
 public:
  // The persistent flag tells SQLite that the statement will be kept and reused. When preparing
  // fails, stmt_ stays null and the constructor throws, so nothing is left to finalize.
  Statement(sqlite3* db, const char* sql) : db_(db) {
    const int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT,
                                      &stmt_, nullptr);
    if (rc != SQLITE_OK) fail(db, rc, "cannot read the index");
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int i, int64_t v) {
    sqlite3_bind_int64(stmt_, i, v);
    return *this;
  }
  Statement& blob(int i, const std::string& v) {
    sqlite3_bind_blob(stmt_, i, v.data(), static_cast<int>(v.size()),
                      SQLITE_STATIC);
    return *this;
  }
  Statement& text(int i, const std::string& v) {
    sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()),
                      SQLITE_STATIC);
    return *this;
  }
  Statement& text(int i, const char* v) {
    sqlite3_bind_text(stmt_, i, v, -1, SQLITE_STATIC);
    return *this;
  }
  Statement& null(int i) {
    sqlite3_bind_null(stmt_, i);
    return *this;
  }
  // Runs the statement to its end.
  void run() {
    int rc;
    while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
    }
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    if (rc != SQLITE_DONE) fail(db_, rc, "cannot update the index");
  }
  // The next row; false at the end (the statement is then reset).
  bool step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    if (rc != SQLITE_DONE) fail(db_, rc, "cannot read the index");
    return false;
  }
  int64_t integer(int col) { return sqlite3_column_int64(stmt_, col); }
  std::string bytes(int col) {
    const void* p = sqlite3_column_blob(stmt_, col);
    const int n = sqlite3_column_bytes(stmt_, col);
    return p ? std::string(static_cast<const char*>(p), n) : std::string();
  }
  void done() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

const char* kind_name(FileKind kind) {
  switch (kind) {
    case FileKind::kZip:
      return "zip";
    case FileKind::kPiece:
      return "piece";
    case FileKind::kInfo:
      return "info";
    default:
      return "other";
  }
}

// Valid UTF-8 stays as it is; anything else is read as code page 437, as old
// zips store their names.
std::string name_text(const std::string& path) {
  // Only the part after the last slash is kept: "art/set/A.ANS" gives "A.ANS", so a match in the
  // name column is never due to a folder's name.
  const size_t slash = path.rfind('/');
  const std::string name =
      slash == std::string::npos ? path : path.substr(slash + 1);
  if (valid_utf8(name)) return name;
  return cp437_text(reinterpret_cast<const uint8_t*>(name.data()), name.size());
}

}  // namespace

// Both flags are worked out from the code alone; any other failure leaves them false, and the
// message is then all a handler has.
DatabaseError::DatabaseError(const std::string& what, int sqlite_code)
    : std::runtime_error(what),
      damaged(is_damage(sqlite_code)),
      busy(is_busy(sqlite_code)) {}

struct Database::Statements {
  explicit Statements(sqlite3* db)
      : find_file(db, "SELECT id FROM files WHERE path = ?"),
        insert_file(db,
                    "INSERT INTO files(path, kind, size, mtime_ns, damage) "
                    "VALUES (?, ?, ?, ?, ?)"),
        update_file(db,
                    "UPDATE files SET kind = ?, size = ?, mtime_ns = ?, "
                    "damage = ? WHERE id = ?"),
        delete_file(db, "DELETE FROM files WHERE id = ?"),
        delete_piece_keys(db,
                          "DELETE FROM piece_keys WHERE id IN "
                          "(SELECT id FROM pieces WHERE file_id = ?)"),
        delete_piece_text(db,
                          "DELETE FROM piece_text WHERE rowid IN "
                          "(SELECT id FROM pieces WHERE file_id = ?)"),
        delete_pieces(db, "DELETE FROM pieces WHERE file_id = ?"),
        delete_info_text(db,
                         "DELETE FROM info_text WHERE rowid IN "
                         "(SELECT id FROM infos WHERE file_id = ?)"),
        delete_infos(db, "DELETE FROM infos WHERE file_id = ?"),
        delete_problems(db, "DELETE FROM problems WHERE file_id = ?"),
        find_pack(db, "SELECT id FROM packs WHERE path = ?"),
        insert_pack(db, "INSERT INTO packs(path, kind) VALUES (?, ?)"),
        insert_piece(db,
                     "INSERT INTO pieces(file_id, pack_id, path, format, "
                     "size, mtime, zip_size, zip_mtime, sauce, title, author, "
                     "grp, date, year, data_type, file_type, sauce_width, "
                     "sauce_height, flags, font, comments, width, height) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                     "?, ?, ?, ?, ?, ?, ?, ?)"),
        insert_piece_keys(db,
                          "INSERT INTO piece_keys(id, pack_id, path_rank, "
                          "format, year, width, height) VALUES (?, ?, ?, ?, "
                          "?, ?, ?)"),
        insert_piece_text(db,
                          "INSERT INTO piece_text(rowid, title, author, grp, "
                          "comments, name) VALUES (?, ?, ?, ?, ?, ?)"),
        insert_info(db,
                    "INSERT INTO infos(file_id, pack_id, path, text) "
                    "VALUES (?, ?, ?, ?)"),
        insert_info_text(db,
                         "INSERT INTO info_text(rowid, text) VALUES (?, ?)"),
        insert_problem(db,
                       "INSERT INTO problems(file_id, path, reason) "
                       "VALUES (?, ?, ?)") {}
  Statement find_file, insert_file, update_file, delete_file;
  Statement delete_piece_keys, delete_piece_text, delete_pieces,
      delete_info_text, delete_infos, delete_problems;
  Statement find_pack, insert_pack, insert_piece, insert_piece_keys,
      insert_piece_text, insert_info, insert_info_text, insert_problem;
};

std::string default_index_path(const char* xdg_cache_home, const char* home) {
  const std::string base = pc::cache_home(xdg_cache_home, home);
  return base.empty() ? base : base + "/packview/index.sqlite";
}

std::unique_ptr<Database> Database::open(const std::string& path, Mode mode,
                                         OpenStatus* status,
                                         std::string* error) {
  const bool write = mode != Mode::kRead;
  bool check = false;  // the whole file, before it is written
  std::unique_ptr<Database> d(new Database());
  d->path_ = path;
  struct stat st;
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (!exists && !write) {
    *status = OpenStatus::kMissing;
    *error = "no index at " + path + " yet; build it with packview --index DIR";
    return nullptr;
  }
  // A FIFO or a device in the index's place would stall the open, a folder
  // cannot be one.
  if (exists && !S_ISREG(st.st_mode)) {
    *status = OpenStatus::kFailed;
    *error = "the index " + path + " is not a regular file";
    return nullptr;
  }
  if (write) {
    std::error_code ec;
    std::filesystem::create_directories(
        std::filesystem::path(path).parent_path(), ec);
    // One writer at a time: a second indexing run would interleave its
    // batches with ours.
    const std::string lock = path + ".lock";
    d->lock_fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (d->lock_fd_ < 0) {
      *status = OpenStatus::kFailed;
      *error = "cannot make " + lock + ": " + std::strerror(errno);
      return nullptr;
    }
    if (::flock(d->lock_fd_, LOCK_EX | LOCK_NB) != 0) {
      *status = OpenStatus::kLocked;
      *error = "the index " + path +
               " is being updated by another packview; try again when it "
               "has finished";
      return nullptr;
    }
    // The record is used once: what happens to the file from here on is
    // recorded when it is closed.
    check = mode == Mode::kWrite && needs_check(path, d->lock_fd_);
    if (::ftruncate(d->lock_fd_, 0) != 0) check = true;
    if (mode == Mode::kRebuild) {
      for (const char* suffix : {"", "-wal", "-shm"}) {
        const std::string file = path + suffix;
        if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
          *status = OpenStatus::kFailed;
          *error = "cannot remove " + file + ": " + std::strerror(errno);
          return nullptr;
        }
      }
    }
  }
  int flags =
      write ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
  // Reading an index needs no write, but its write-ahead log's shared
  // memory does: an index this user cannot write (or whose folder it cannot
  // write) is read as a file that does not change under it.
  std::string name = path;
  std::string folder = std::filesystem::path(path).parent_path().string();
  if (folder.empty()) folder = ".";
  if (!write && (::access(path.c_str(), W_OK) != 0 ||
                 ::access(folder.c_str(), W_OK) != 0)) {
    name = "file:";
    for (const char c : path) {
      if (c == '%' || c == '?' || c == '#') {
        char escaped[4];
        std::snprintf(escaped, sizeof escaped, "%%%02X",
                      static_cast<unsigned char>(c));
        name += escaped;
      } else {
        name += c;
      }
    }
    name += "?immutable=1";
    flags |= SQLITE_OPEN_URI;
  }
  int rc = sqlite3_open_v2(name.c_str(), &d->db_, flags | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  auto refuse = [&](int code, const std::string& why) {
    if (is_busy(code)) {
      *status = OpenStatus::kLocked;
      *error = "the index " + path + " is locked by another program";
    } else if (is_damage(code)) {
      *status = OpenStatus::kDamaged;
      *error = "the index " + path + " is damaged (" + why +
               "); rebuild it with packview --reindex DIR...";
    } else {
      *status = OpenStatus::kFailed;
      *error = "cannot open the index " + path + ": " + why;
    }
    return nullptr;
  };
  if (rc != SQLITE_OK) return refuse(rc, sqlite3_errstr(rc));
  sqlite3_extended_result_codes(d->db_, 1);
  sqlite3_busy_timeout(d->db_, 2000);
  // A search looks rows up all over the file; a cache of 32 MiB, filled
  // only as pages are read, keeps the indexes' pages between look-ups.
  sqlite3_exec(d->db_, "PRAGMA cache_size=-32768", nullptr, nullptr, nullptr);
  try {
    sqlite3_stmt* stmt = nullptr;
    rc = sqlite3_prepare_v2(d->db_, "PRAGMA user_version", -1, &stmt, nullptr);
    if (rc != SQLITE_OK) return refuse(rc, sqlite3_errmsg(d->db_));
    rc = sqlite3_step(stmt);
    const int version = rc == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW) return refuse(rc, sqlite3_errmsg(d->db_));
    if (version == 0) {
      int tables = 0;
      sqlite3_exec(
          d->db_, "SELECT count(*) FROM sqlite_schema",
          [](void* out, int, char** v, char**) {
            *static_cast<int*>(out) = v[0] ? std::atoi(v[0]) : 0;
            return 0;
          },
          &tables, nullptr);
      if (tables > 0)
        return refuse(SQLITE_NOTADB, "it holds tables of another program");
      if (!write) return refuse(SQLITE_NOTADB, "it is empty");
      rc = sqlite3_exec(d->db_, "PRAGMA journal_mode=WAL", nullptr, nullptr,
                        nullptr);
      if (rc != SQLITE_OK) return refuse(rc, sqlite3_errmsg(d->db_));
      exec(d->db_, "BEGIN IMMEDIATE");
      exec(d->db_, kSchema);
      make_indexes(d->db_);
      exec(d->db_,
           ("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str());
      exec(d->db_, "COMMIT");
    } else if (version != kSchemaVersion) {
      return refuse(SQLITE_NOTADB,
                    "it was made by another version of "
                    "packview");
    }
    if (write) {
      // A commit is not synced, a checkpoint is: a crash or a power cut may
      // lose the last transactions, never the file's soundness (and the
      // files they held are read again by the next update). The log may
      // grow to 64 MiB before it is copied into the file, so that the pages
      // written by one batch after another are copied about once.
      exec(d->db_, "PRAGMA synchronous=NORMAL");
      exec(d->db_, "PRAGMA wal_autocheckpoint=16384");
      // A damaged file is found before anything is written into it; one
      // that nothing has written since an update closed it is as sound as
      // it was then.
      if (check) {
        sqlite3_stmt* quick = nullptr;
        rc = sqlite3_prepare_v2(d->db_, "PRAGMA quick_check(1)", -1, &quick,
                                nullptr);
        if (rc != SQLITE_OK) return refuse(rc, sqlite3_errmsg(d->db_));
        rc = sqlite3_step(quick);
        const std::string verdict =
            rc == SQLITE_ROW
                ? reinterpret_cast<const char*>(sqlite3_column_text(quick, 0))
                : sqlite3_errmsg(d->db_);
        sqlite3_finalize(quick);
        if (rc != SQLITE_ROW && !is_damage(rc)) return refuse(rc, verdict);
        if (rc != SQLITE_ROW || verdict != "ok")
          return refuse(SQLITE_CORRUPT, verdict);
      }
      d->checked_ = check;
      exec(d->db_, kReadingTable);
      // An update that stopped before it made them again.
      make_indexes(d->db_);
      d->statements_ = std::make_unique<Statements>(d->db_);
    }
  } catch (const DatabaseError& e) {
    return refuse(e.damaged ? SQLITE_CORRUPT
                  : e.busy  ? SQLITE_BUSY
                            : SQLITE_ERROR,
                  e.what());
  }
  d->sound_ = write;
  *status = OpenStatus::kOpen;
  return d;
}

Database::~Database() {
  statements_.reset();
  // An update that ends by an error (damage found, say) leaves no record,
  // and nor does one whose log another connection keeps open.
  const bool closed = !db_ || sqlite3_close(db_) == SQLITE_OK;
  if (lock_fd_ >= 0) {
    if (sound_ && closed && std::uncaught_exceptions() == 0)
      record_closed(path_, lock_fd_);
    ::close(lock_fd_);
  }
}

std::unordered_map<std::string, StoredFile> Database::stored_files() {
  std::unordered_map<std::string, StoredFile> files;
  Statement s(db_, "SELECT path, id, size, mtime_ns FROM files");
  while (s.step())
    files.emplace(s.bytes(0),
                  StoredFile{s.integer(1), s.integer(2), s.integer(3)});
  return files;
}

bool Database::read_by_current_rules() {
  int64_t rules = 1;
  Statement s(db_, "SELECT rules FROM reading");
  if (s.step()) rules = s.integer(0);
  return rules == kReadingRules;
}

void Database::mark_read_by_current_rules() {
  exec(db_, "DELETE FROM reading");
  exec(db_, ("INSERT INTO reading(rules) VALUES (" +
             std::to_string(kReadingRules) + ")")
                .c_str());
}

// A root that is already recorded is left as it is, so repeated runs over the same folder add no
// row.
void Database::add_root(const std::string& root) {
  Statement(db_, "INSERT OR IGNORE INTO roots(path) VALUES (?)")
      .blob(1, root)
      .run();
}

void Database::drop_indexes() {
  for (const auto& [name, columns] : kIndexes)
    exec(db_, (std::string("DROP INDEX IF EXISTS ") + name).c_str());
}

void Database::restore_indexes() { make_indexes(db_); }

// IMMEDIATE takes the write lock now, so a busy database fails here and not halfway through a
// batch.
void Database::begin() { exec(db_, "BEGIN IMMEDIATE"); }
void Database::commit() { exec(db_, "COMMIT"); }

// Looks in the cache, then in the table, and inserts only when both miss, so the many pieces of
// one pack cost one query. is_zip counts only for a new row; a known pack keeps its kind.
int64_t Database::pack_id(const std::string& path, bool is_zip) {
  const auto it = pack_ids_.find(path);
  if (it != pack_ids_.end()) return it->second;
  Statements& s = *statements_;
  int64_t id = 0;
  s.find_pack.blob(1, path);
  if (s.find_pack.step()) {
    id = s.find_pack.integer(0);
    s.find_pack.done();
  } else {
    s.insert_pack.blob(1, path).text(2, is_zip ? "zip" : "folder").run();
    id = sqlite3_last_insert_rowid(db_);
  }
  pack_ids_.emplace(path, id);
  return id;
}

// Rows that are found through pieces and infos go before those tables' own rows, and the file's
// row goes last.
void Database::remove_file(int64_t id) {
  Statements& s = *statements_;
  s.delete_piece_keys.bind(1, id).run();
  s.delete_piece_text.bind(1, id).run();
  s.delete_pieces.bind(1, id).run();
  s.delete_info_text.bind(1, id).run();
  s.delete_infos.bind(1, id).run();
  s.delete_problems.bind(1, id).run();
  s.delete_file.bind(1, id).run();
}

void Database::store(const FileResult& r) {
  Statements& s = *statements_;
  int64_t file_id = 0;
  s.find_file.blob(1, r.path);
  if (s.find_file.step()) {
    file_id = s.find_file.integer(0);
    s.find_file.done();
    s.delete_piece_keys.bind(1, file_id).run();
    s.delete_piece_text.bind(1, file_id).run();
    s.delete_pieces.bind(1, file_id).run();
    s.delete_info_text.bind(1, file_id).run();
    s.delete_infos.bind(1, file_id).run();
    s.delete_problems.bind(1, file_id).run();
    s.update_file.text(1, kind_name(r.kind))
        .bind(2, r.size)
        .bind(3, r.mtime_ns);
    if (r.damage.empty()) {
      s.update_file.null(4);
    } else {
      s.update_file.text(4, r.damage);
    }
    s.update_file.bind(5, file_id).run();
  } else {
    s.insert_file.blob(1, r.path)
        .text(2, kind_name(r.kind))
        .bind(3, r.size)
        .bind(4, r.mtime_ns);
    if (r.damage.empty()) {
      s.insert_file.null(5);
    } else {
      s.insert_file.text(5, r.damage);
    }
    s.insert_file.run();
    file_id = sqlite3_last_insert_rowid(db_);
  }
  const bool in_zip = r.kind == FileKind::kZip;
  for (const PieceRecord& p : r.pieces) {
    Statement& q = s.insert_piece;
    q.bind(1, file_id)
        .bind(2, pack_id(p.pack, p.pack_is_zip))
        .blob(3, p.path)
        .text(4, p.facts.format)
        .bind(5, p.size)
        .bind(6, p.mtime);
    if (in_zip) {
      q.bind(7, r.size).bind(8, r.mtime_ns / 1'000'000'000);
    } else {
      q.null(7).null(8);
    }
    const SauceFields* f = p.facts.sauce ? &*p.facts.sauce : nullptr;
    // The menu's rule: the record's year, else a year folder on the path.
    const int year = art::piece_year(f ? f->date : "", p.path);
    q.bind(9, f ? 1 : 0);
    if (year != 0) {
      q.bind(14, year);
    } else {
      q.null(14);
    }
    if (f) {
      q.text(10, f->title).text(11, f->author).text(12, f->group);
      q.text(13, f->date);
      q.bind(15, f->data_type).bind(16, f->file_type).bind(17, f->tinfo1);
      q.bind(18, f->tinfo2).bind(19, f->flags).text(20, f->font);
      q.text(21, f->comments);
    } else {
      for (int i = 10; i <= 21; ++i)
        if (i != 14) q.null(i);
    }
    if (p.facts.width) {
      q.bind(22, *p.facts.width).bind(23, *p.facts.height);
    } else {
      q.null(22).null(23);
    }
    q.run();
    const int64_t piece_id = sqlite3_last_insert_rowid(db_);
    KeyRow key{piece_id,
               pack_id(p.pack, p.pack_is_zip),
               0,
               p.facts.format,
               year,
               p.facts.width,
               p.facts.height};
    if (keys_later_) {
      later_keys_.push_back(std::move(key));
      later_paths_.push_back(p.path);
    } else {
      store_key(key);
    }
    s.insert_piece_text.bind(1, piece_id);
    if (f) {
      s.insert_piece_text.text(2, f->title)
          .text(3, f->author)
          .text(4, f->group)
          .text(5, f->comments);
    } else {
      s.insert_piece_text.null(2).null(3).null(4).null(5);
    }
    s.insert_piece_text.text(6, name_text(p.path)).run();
  }
  for (const InfoRecord& info : r.infos) {
    s.insert_info.bind(1, file_id)
        .bind(2, pack_id(info.pack, info.pack_is_zip))
        .blob(3, info.path)
        .text(4, info.text)
        .run();
    s.insert_info_text.bind(1, sqlite3_last_insert_rowid(db_))
        .text(2, info.text)
        .run();
  }
  std::vector<Problem> problems = r.problems;
  if (!r.damage.empty()) problems.insert(problems.begin(), {r.path, r.damage});
  for (const Problem& p : problems)
    s.insert_problem.bind(1, file_id).blob(2, p.path).text(3, p.reason).run();
}

// Numbers all pieces from 1 in path order, with the id settling equal paths. IS NOT also holds for
// a NULL rank, so new pieces are included while unchanged rows are not rewritten: adding b to a
// and c, ranked 1 and 2, writes b as 2 and c as 3 and leaves a alone.
void Database::rank_paths() {
  exec(db_,
       "UPDATE piece_keys SET path_rank = r.n FROM (SELECT id, row_number() "
       "OVER (ORDER BY path, id) AS n FROM pieces) AS r WHERE "
       "piece_keys.id = r.id AND piece_keys.path_rank IS NOT r.n");
}

void Database::store_key(const KeyRow& key) {
  Statement& k = statements_->insert_piece_keys;
  k.bind(1, key.id).bind(2, key.pack_id).text(4, key.format);
  if (key.rank != 0) {
    k.bind(3, key.rank);
  } else {
    k.null(3);
  }
  if (key.year != 0) {
    k.bind(5, key.year);
  } else {
    k.null(5);
  }
  if (key.width) {
    k.bind(6, *key.width).bind(7, *key.height);
  } else {
    k.null(6).null(7);
  }
  k.run();
}

void Database::make_ranked_keys() {
  // The pieces were stored in id order; their ranks are their places in
  // the order of (path, id).
  std::vector<uint32_t> order(later_keys_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    const int c = later_paths_[a].compare(later_paths_[b]);
    return c != 0 ? c < 0 : later_keys_[a].id < later_keys_[b].id;
  });
  for (size_t place = 0; place < order.size(); ++place)
    later_keys_[order[place]].rank = static_cast<int64_t>(place) + 1;
  exec(db_, "DELETE FROM piece_keys");
  for (const KeyRow& key : later_keys_) store_key(key);
  keys_later_ = false;
  later_keys_ = {};
  later_paths_ = {};
  // Pieces stored otherwise (none, as a rule) get theirs as an update's do.
  if (count("piece_keys") != count("pieces")) {
    exec(db_,
         "INSERT INTO piece_keys(id, pack_id, format, year, width, height) "
         "SELECT id, pack_id, format, year, width, height FROM pieces WHERE "
         "id NOT IN (SELECT id FROM piece_keys)");
    rank_paths();
  }
}

void Database::drop_empty_packs() {
  exec(db_,
       "DELETE FROM packs WHERE id NOT IN (SELECT pack_id FROM pieces) AND "
       "id NOT IN (SELECT pack_id FROM infos)");
  // The cache may hold ids that were just deleted; kept, they would be given to new pieces whose
  // pack row no longer exists.
  pack_ids_.clear();
}

int64_t Database::count(const char* table) {
  // A table name cannot be a bound parameter, so it is joined into the SQL and must be a fixed
  // name from the code.
  Statement s(db_, (std::string("SELECT count(*) FROM ") + table).c_str());
  int64_t n = 0;
  if (s.step()) {
    n = s.integer(0);
    s.done();
  }
  return n;
}

std::vector<Problem> Database::problems() {
  std::vector<Problem> out;
  // Sorting by path and then reason makes the list independent of the order in which files were
  // stored.
  Statement s(db_, "SELECT path, reason FROM problems ORDER BY path, reason");
  while (s.step()) out.push_back({s.bytes(0), s.bytes(1)});
  return out;
}

}  // namespace collection
