// A small collection on disk for the index tests: folders, zips and a zip in
// a zip, long and UTF-8 names, a name that is not UTF-8, a damaged zip, and
// pieces with and without SAUCE.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

#include "tests/support/pack_writer.h"
#include "tests/support/temp_dir.h"

namespace collection_tree {

namespace fs = std::filesystem;
using test_support::sauce_tail;
using test_support::SauceFields;
using test_support::write_bytes;

// Builds the files and reads back the rows that the index tests compare. `make` writes fixed
// contents under a root, taking the zip from `acid_zip`, whose title parameter lets a test write
// the same zip changed. `column` opens the finished database on its own SQLite connection, so
// expectations do not pass through the indexer's reading code. The tests spell out sizes, counts
// and paths from these contents, so a change here changes their numbers.
inline SauceFields fields(const char* title, const char* author,
                          const char* group, const char* date) {
  SauceFields s;
  s.title = title;
  s.author = author;
  s.group = group;
  s.date = date;
  return s;
}

// The literal is split after \xB6 because a hex escape takes in as many hex digits as follow, and
// the "c" of "cken" is one.
inline const std::string kLongName =
    "ein sehr langer Name f\xC3\xBCr ein Bild aus dem Jahr 1995 \xE2\x80\x94 "
    "Kunst in Bl\xC3\xB6"
    "cken.ans";
inline const std::string kOddName = "bytes\xFF.bin";

inline std::string acid_zip(const std::string& dragon_title = "Dragon") {
  SauceFields deep = fields("Deep", "Lord Jazz", "iCE", "19941231");
  const std::string inner = test_support::zip_bytes(
      {{"DEEP.ANS", "\x1b[5Bdeep\r\n" + sauce_tail(deep)}});
  SauceFields zii = fields(dragon_title.c_str(), "Zii", "ACiD", "19960401");
  // One comment line adds a block of 5 + 64 bytes before the 128-byte record.
  zii.comments = {"drawn in one night"};
  return test_support::zip_bytes({
      {"ACID-ANS/ZII-1.ANS",
       "\x1b[1;31mfire\r\nand smoke\r\n" + sauce_tail(zii)},
      {"ACID-ANS/NOSAUCE.ANS", std::string(20, 'x') + "\r\n"},
      {"FILE_ID.DIZ",
       "ACiD Productions \x9A"
       "berpack for dragon lovers"},
      {"README.TXT", "not art"},
      {"INNER.ZIP", inner},
  });
}

// Makes the collection in `root`.
inline void make(const fs::path& root) {
  fs::create_directories(root / "1996");
  fs::create_directories(root / "1995" / "loose");
  write_bytes(root / "1996" / "acid-0496.zip", acid_zip());
  // Title and author are in code page 437: \x90 is É and \x82 is é.
  SauceFields wide = fields("\x90lan", "Ren\x82", "Blocktronics", "19950704");
  wide.tinfo1 = 132;
  write_bytes(root / "1995" / "loose" / kLongName,
              std::string(140, '#') + sauce_tail(wide));
  write_bytes(root / "1995" / "loose" / "file_id.diz", "Loose pieces of 1995");
  // A cell is two bytes, so 160 bytes make a row of 80 cells and the piece has 30 rows.
  write_bytes(root / "1996" / kOddName, std::string(160 * 30, 'b'));
  write_bytes(root / "bad.zip", std::string("PK\x03\x04", 4) + "garbage");
  write_bytes(root / "notes.txt", "no art here");
}

// Every piece's path below `root`, with one column of its row, in path
// order.
inline std::vector<std::pair<std::string, std::string>> column(
    const std::string& database, const fs::path& root, const char* name) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  // A column name cannot be bound as a parameter, so it is pasted into the SQL. NULL reads as "-",
  // which keeps it apart from an empty string.
  const std::string sql = std::string("SELECT path, ifnull(") + name +
                          ", '-') FROM pieces ORDER BY path";
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
  std::vector<std::pair<std::string, std::string>> rows;
  const std::string prefix = root.string() + "/";
  while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
    std::string path(static_cast<const char*>(sqlite3_column_blob(stmt, 0)),
                     sqlite3_column_bytes(stmt, 0));
    if (path.rfind(prefix, 0) == 0) path.erase(0, prefix.size());
    rows.emplace_back(
        path, reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)));
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return rows;
}

}  // namespace collection_tree
