/*
 * Turns a typed search into SQL and full-text phrases, runs them on the index and returns the
 * matching pieces in path order. compile_query only translates, without touching the database;
 * search_ids runs the result and gives ids, and hits_of loads the rows behind them. search joins
 * the two under a single read transaction, so that both see the same state of the index. A mistake
 * in the typed text comes back as false with a message, while a failure of SQLite is thrown as
 * DatabaseError.
 */
#include "collection/query.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <iterator>
#include <unordered_map>
#include <unordered_set>

namespace collection {

namespace {

// Bounds the work of a search, as each free word can cost two full-text queries.
constexpr size_t kMostWords = 64;

struct Word {
  std::string field;  // empty for a free word
  std::string value;
};

// Splits at blanks; double quotes keep blanks inside a value
// (title:"dark dragon"), and a field name is letters before a colon.
bool split_words(const std::string& text, std::vector<Word>* words,
                 std::string* error) {
  // For example, title:"dark dragon" 1997 gives the field "title" with the value "dark dragon",
  // then a free word "1997".
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
      ++i;
    if (i == text.size()) break;
    Word w;
    size_t j = i;
    while (j < text.size() && std::isalpha(static_cast<unsigned char>(text[j])))
      ++j;
    // Without a colon right after the letters, i has not moved and they are read again as the
    // value. A word that starts with a quote has no field, so "title:x" in quotes is a free word.
    if (j > i && j < text.size() && text[j] == ':') {
      w.field = text.substr(i, j - i);
      for (char& c : w.field) c = static_cast<char>(std::tolower(c));
      i = j + 1;
    }
    bool quoted = false;
    while (i < text.size() &&
           (quoted || !std::isspace(static_cast<unsigned char>(text[i])))) {
      if (text[i] == '"') {
        // Quotes are dropped from the value and may open in its middle: da"rk dr"agon is the one
        // value "dark dragon".
        quoted = !quoted;
      } else {
        w.value += text[i];
      }
      ++i;
    }
    if (quoted) {
      *error = "a quote is not closed";
      return false;
    }
    // A blank ends an unquoted value, so "title: dark" stops here with an empty value instead of
    // taking the next word.
    if (w.value.empty()) {
      *error = w.field.empty() ? "an empty word"
                               : "'" + w.field + ":' wants a value";
      return false;
    }
    words->push_back(std::move(w));
  }
  if (words->empty()) {
    *error = "an empty search";
    return false;
  }
  if (words->size() > kMostWords) {
    *error = "more than " + std::to_string(kMostWords) + " words";
    return false;
  }
  return true;
}

// A value as one FTS5 phrase matching at the beginning of its last word:
// quoted, so that nothing in it is read as FTS5 syntax.
bool phrase(const std::string& value, std::string* out) {
  // At least one ASCII letter or digit, or a byte of a non-ASCII character, is needed. The caller
  // words the error, as it knows the field.
  bool word = false;
  for (unsigned char c : value)
    if (std::isalnum(c) || c >= 0x80) word = true;
  if (!word) return false;
  // The value dark dra becomes "dark dra"* with its quotes, which matches "dark dragon". A quote
  // inside an FTS5 string is written twice.
  std::string p = "\"";
  for (char c : value) {
    if (c == '"') p += '"';
    p += c;
  }
  *out = p + "\"*";
  return true;
}

// Takes digits only, nine at most, so std::stoll can neither overflow nor meet a sign. A result is
// thus never negative, which lets compile_query use -1 as its mark for a bad number.
bool number(const std::string& s, int64_t* out) {
  if (s.empty() || s.size() > 9) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  *out = std::stoll(s);
  return true;
}

}  // namespace

// All the words must hold together. On failure the free words may already have been replaced while
// the SQL is still the old one, so the query is usable only after true.
bool compile_query(const std::string& text, CompiledQuery* query,
                   std::string* error) {
  std::vector<Word> words;
  if (!split_words(text, &words, error)) return false;
  std::string fields_match;  // one FTS5 expression for all field words
  std::string where;
  std::vector<std::variant<int64_t, std::string>> values;
  CompiledQuery::Favourites favourites = CompiledQuery::Favourites::kAny;
  query->free_words.clear();
  for (const Word& w : words) {
    std::string p;
    if (w.field.empty()) {
      if (!phrase(w.value, &p)) {
        *error = "'" + w.value + "' has no letters or digits to search for";
        return false;
      }
      query->free_words.push_back(p);
    } else if (w.field == "author" || w.field == "group" ||
               w.field == "title") {
      if (!phrase(w.value, &p)) {
        *error =
            "'" + w.field + ":' wants letters or digits, not '" + w.value + "'";
        return false;
      }
      if (!fields_match.empty()) fields_match += " AND ";
      // author:ace group:fire becomes author : "ace"* AND grp : "fire"*, a single expression that
      // needs a single MATCH.
      fields_match += (w.field == "group" ? "grp" : w.field) + " : " + p;
    } else if (w.field == "format") {
      std::string f = w.value;
      // Formats are in lower case, as format_of_name gives them, so format:ANS must be lowered to
      // match.
      for (char& c : f) c = static_cast<char>(std::tolower(c));
      where += " AND k.format = ?";
      values.emplace_back(f);
    } else if (w.field == "year" || w.field == "width" || w.field == "height") {
      // The column is one of the three names tested above and the operator must pass good_op; the
      // numbers are bound. No typed text enters the SQL itself.
      const std::string column = "k." + w.field;
      const std::string& v = w.value;
      int64_t low = 0, high = 0;
      // The search starts at the second character, so "-5" is not taken as a range and fails as a
      // number. In "1994-1996" the dash is at 4, giving low 1994 and high 1996.
      const size_t dash = v.find('-', 1);
      std::string op;
      if (dash != std::string::npos) {
        if (!number(v.substr(0, dash), &low) ||
            !number(v.substr(dash + 1), &high)) {
          low = -1;
        }
        op = "range";
      } else {
        size_t digits = 0;
        // Takes the whole run of signs: ">=80" gives the operator ">=" and 80, while "=>80" gives
        // "=>", which good_op refuses.
        while (digits < v.size() &&
               (v[digits] == '<' || v[digits] == '>' || v[digits] == '='))
          ++digits;
        op = v.substr(0, digits);
        if (!number(v.substr(digits), &low)) low = -1;
      }
      const bool good_op = op == "range" || op.empty() || op == "=" ||
                           op == ">" || op == ">=" || op == "<" || op == "<=";
      if (low < 0 || !good_op || (op == "range" && high < low)) {
        *error = "'" + w.field +
                 ":' wants a number N, N-M, >N, >=N, <N or "
                 "<=N, not '" +
                 v + "'";
        return false;
      }
      // Both ends are included. A NULL column meets none of these comparisons, so a piece without
      // a year is not found by year:<1990 either.
      if (op == "range") {
        where += " AND " + column + " BETWEEN ? AND ?";
        values.emplace_back(low);
        values.emplace_back(high);
      } else {
        where += " AND " + column + " " + (op.empty() ? "=" : op) + " ?";
        values.emplace_back(low);
      }
    } else if (w.field == "fav") {
      std::string v = w.value;
      for (char& c : v) c = static_cast<char>(std::tolower(c));
      if (v != "yes" && v != "no") {
        *error = "'fav:' wants yes or no, not '" + w.value + "'";
        return false;
      }
      // When fav: is given more than once, the last one counts.
      favourites = v == "yes" ? CompiledQuery::Favourites::kYes
                              : CompiledQuery::Favourites::kNo;
    } else {
      *error = "no field '" + w.field +
               ":' (author, group, title, year, format, width, height, fav)";
      return false;
    }
  }
  // The constant condition lets each clause begin with AND. Without field words the statement
  // selects every piece, which is what fav: alone starts from.
  query->sql = "SELECT k.id, k.path_rank FROM piece_keys k WHERE 1";
  query->values.clear();
  if (!fields_match.empty()) {
    query->sql +=
        " AND k.id IN (SELECT rowid FROM piece_text WHERE piece_text MATCH ?)";
    // Its placeholder comes before those of the other clauses in the SQL, so its value must be the
    // first in the list.
    query->values.emplace_back(fields_match);
  }
  query->sql += where;
  // Tells search_ids whether the SQL narrows anything; the favourites do not count, as they are
  // applied after it.
  query->filtered = !fields_match.empty() || !where.empty();
  query->favourites = favourites;
  query->values.insert(query->values.end(), values.begin(), values.end());
  return true;
}

namespace {

void bind_values(sqlite3_stmt* stmt, const CompiledQuery& q) {
  for (size_t i = 0; i < q.values.size(); ++i) {
    // SQLite numbers its parameters from 1, the vector from 0.
    const int at = static_cast<int>(i) + 1;
    if (const int64_t* n = std::get_if<int64_t>(&q.values[i])) {
      sqlite3_bind_int64(stmt, at, *n);
    } else {
      const std::string& s = std::get<std::string>(q.values[i]);
      sqlite3_bind_text(stmt, at, s.data(), static_cast<int>(s.size()),
                        SQLITE_TRANSIENT);
    }
  }
}

// Never returns, and the callers count on it: after a failed prepare there is no statement to go
// on with.
[[noreturn]] void search_failed(sqlite3* h, int rc) {
  throw DatabaseError(
      std::string("cannot search the index: ") + sqlite3_errmsg(h), rc);
}

}  // namespace

namespace {

// Runs `sql` with `value` bound (when not empty), calling `row` for each
// row.
template <typename Row>
void each_row(sqlite3* h, const char* sql, const CompiledQuery* bound,
              const std::string& value, Row row) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(h, sql, -1, &stmt, nullptr);
  if (rc != SQLITE_OK) search_failed(h, rc);
  if (bound) bind_values(stmt, *bound);
  // This is parameter 1, which bind_values fills as well, so a caller passes either a query or a
  // value, not both.
  if (!value.empty())
    sqlite3_bind_text(stmt, 1, value.data(), static_cast<int>(value.size()),
                      SQLITE_TRANSIENT);
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) row(stmt);
  // Finalized before the result is checked, so that the statement is released when search_failed
  // throws.
  sqlite3_finalize(stmt);
  if (rc != SQLITE_DONE) search_failed(h, rc);
}

// One read transaction for all the statements of a search, not one each
// (each would take and drop the file's lock). Nothing is written, so it
// always ends by a rollback.
class ReadTransaction {
 public:
  // Autocommit is off when a transaction is already open, and then this object does nothing. That
  // is how those in search_ids and hits_of nest inside the one that search opens.
  explicit ReadTransaction(sqlite3* h)
      : h_(h), own_(sqlite3_get_autocommit(h) != 0) {
    if (own_) sqlite3_exec(h_, "BEGIN", nullptr, nullptr, nullptr);
  }
  ~ReadTransaction() {
    // Only the object that began the transaction ends it; an inner one rolling back would cut the
    // outer one short.
    if (own_) sqlite3_exec(h_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  ReadTransaction(const ReadTransaction&) = delete;
  ReadTransaction& operator=(const ReadTransaction&) = delete;

 private:
  sqlite3* h_;
  bool own_;
};

// SQLite reads NULL as 0, which would put unranked pieces first; the largest value puts them last.
int64_t rank_of(sqlite3_stmt* stmt, int col) {
  return sqlite3_column_type(stmt, col) == SQLITE_NULL
             ? INT64_MAX
             : sqlite3_column_int64(stmt, col);
}

}  // namespace

namespace {

// The ids of the pieces at the collection paths `favourites` or inside
// them (a pack or folder marked holds its pieces).
std::unordered_set<int64_t> favourite_ids(
    sqlite3* h, const std::vector<std::string>& favourites) {
  // A set, so favourites that overlap, such as a folder and a pack inside it, count a piece once.
  std::unordered_set<int64_t> ids;
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(h,
                              "SELECT id FROM pieces WHERE path = ?1 OR "
                              "(path > ?2 AND path < ?3)",
                              -1, &stmt, nullptr);
  if (rc != SQLITE_OK) search_failed(h, rc);
  for (const std::string& path : favourites) {
    // The paths below `path` sort between "path/" and "path0" ('0' follows
    // '/').
    const std::string below = path + "/", after = path + "0";
    // Bound as blobs, which SQLite compares byte by byte; it never finds a text equal to a blob.
    sqlite3_bind_blob(stmt, 1, path.data(), static_cast<int>(path.size()),
                      SQLITE_TRANSIENT);
    sqlite3_bind_blob(stmt, 2, below.data(), static_cast<int>(below.size()),
                      SQLITE_TRANSIENT);
    sqlite3_bind_blob(stmt, 3, after.data(), static_cast<int>(after.size()),
                      SQLITE_TRANSIENT);
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
      ids.insert(sqlite3_column_int64(stmt, 0));
    // The statement must be reset before the next path can be bound. The result of the last step
    // stays in rc for the check below.
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE) {
      sqlite3_finalize(stmt);
      search_failed(h, rc);
    }
  }
  sqlite3_finalize(stmt);
  return ids;
}

}  // namespace

// Returns false only for a mistake in the text, and then leaves `ids` as it was.
bool search_ids(const Database& db, const std::string& text,
                std::vector<int64_t>* ids, std::string* error,
                const std::vector<std::string>& favourites) {
  CompiledQuery q;
  if (!compile_query(text, &q, error)) return false;
  sqlite3* h = db.handle();
  const ReadTransaction transaction(h);
  // The rank is the piece's place in path order; pieces stored since the
  // last ranking (a run cut short) have none and come last.
  std::vector<std::pair<int64_t, int64_t>> ranked;
  if (q.free_words.empty()) {
    each_row(h, q.sql.c_str(), &q, {}, [&](sqlite3_stmt* s) {
      ranked.emplace_back(rank_of(s, 1), sqlite3_column_int64(s, 0));
    });
  } else {
    // A free word matches a piece's own text or its pack's: the pieces of
    // each word, with their ranks, are kept in id order, and only those of
    // every word stay. This costs what the words match, where SQL's OR of
    // two subqueries would test every piece.
    using Ranked = std::pair<int64_t, int64_t>;  // id, rank
    // Compares ids alone, so the intersection ignores ranks and a lookup can use any rank.
    const auto by_id = [](const Ranked& a, const Ranked& b) {
      return a.first < b.first;
    };
    std::vector<Ranked> kept;
    for (size_t w = 0; w < q.free_words.size(); ++w) {
      std::vector<Ranked> matched;
      const auto add = [&](sqlite3_stmt* s) {
        matched.emplace_back(sqlite3_column_int64(s, 0), rank_of(s, 1));
      };
      each_row(h,
               "SELECT id, path_rank FROM piece_keys WHERE id IN (SELECT "
               "rowid FROM piece_text WHERE piece_text MATCH ?)",
               nullptr, q.free_words[w], add);
      // Goes from the matching info texts to their packs, and from there to all the pieces of
      // those packs.
      each_row(h,
               "SELECT id, path_rank FROM piece_keys WHERE pack_id IN (SELECT "
               "pack_id FROM infos WHERE id IN (SELECT rowid FROM info_text "
               "WHERE info_text MATCH ?))",
               nullptr, q.free_words[w], add);
      // A piece can match by its own text and by its pack's. Sorting puts the two entries side by
      // side for unique, which removes only neighbours: ids 7, 3, 7 become 3, 7.
      std::sort(matched.begin(), matched.end(), by_id);
      matched.erase(std::unique(matched.begin(), matched.end(),
                                [](const Ranked& a, const Ranked& b) {
                                  return a.first == b.first;
                                }),
                    matched.end());
      // The first word fills the list; intersecting with the empty list it starts as would leave
      // nothing.
      if (w == 0) {
        kept = std::move(matched);
      } else {
        std::vector<Ranked> both;
        // Both inputs must be in id order, and the result is again: 3, 7, 9 with 7, 9, 12 gives 7,
        // 9. The next word and the binary search below depend on it.
        std::set_intersection(kept.begin(), kept.end(), matched.begin(),
                              matched.end(), std::back_inserter(both), by_id);
        kept = std::move(both);
      }
      // Later words can only remove pieces, so an empty list is final.
      if (kept.empty()) break;
    }
    if (q.filtered && !kept.empty()) {
      // The field words narrow the pieces down in SQL.
      each_row(h, q.sql.c_str(), &q, {}, [&](sqlite3_stmt* s) {
        const int64_t id = sqlite3_column_int64(s, 0);
        // The rank of 0 is a filler that by_id does not look at.
        if (std::binary_search(kept.begin(), kept.end(), Ranked{id, 0}, by_id))
          ranked.emplace_back(rank_of(s, 1), id);
      });
    } else if (!q.filtered) {
      // Without field words the SQL would return every piece, so the kept ones are taken as they
      // are, turned round to have the rank first.
      for (const auto& [id, rank] : kept) ranked.emplace_back(rank, id);
    }
  }
  if (q.favourites != CompiledQuery::Favourites::kAny) {
    const std::unordered_set<int64_t> marked = favourite_ids(h, favourites);
    const bool keep = q.favourites == CompiledQuery::Favourites::kYes;
    // Drops the pieces whose mark differs from what was asked. With no favourites, fav:yes leaves
    // nothing and fav:no leaves everything.
    std::erase_if(ranked, [&](const std::pair<int64_t, int64_t>& r) {
      return (marked.count(r.second) != 0) != keep;
    });
  }
  // Orders by rank, then by id, so the unranked pieces, which share one rank, come last in id
  // order.
  std::sort(ranked.begin(), ranked.end());
  ids->clear();
  ids->reserve(ranked.size());
  for (const auto& [rank, id] : ranked) ids->push_back(id);
  return true;
}

// The result follows the order of `ids` but can be shorter than `count`, so a hit's position need
// not be that of its id.
std::vector<SearchHit> hits_of(const Database& db, const int64_t* ids,
                               size_t count) {
  sqlite3* h = db.handle();
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(
      h,
      "SELECT path, author, grp, title, year, format FROM pieces WHERE id = ?",
      -1, &stmt, nullptr);
  if (rc != SQLITE_OK) search_failed(h, rc);
  const auto column_text = [&](int col) {
    const unsigned char* t = sqlite3_column_text(stmt, col);
    // The length is asked for after the text, so that it is the length of the UTF-8 form just
    // returned. NULL becomes an empty string.
    return t ? std::string(reinterpret_cast<const char*>(t),
                           sqlite3_column_bytes(stmt, col))
             : std::string();
  };
  const ReadTransaction transaction(h);
  // The rows are looked up in the order they are stored, which reads each
  // page of the table once, and put back in the order asked for.
  std::vector<size_t> order(count);
  for (size_t i = 0; i < count; ++i) order[i] = i;
  // Sorts positions, not ids: for ids 40, 5, 12 the order is 1, 2, 0, and each row still goes to
  // hits[i], its place in the request.
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return ids[a] < ids[b]; });
  std::vector<SearchHit> hits(count);
  std::vector<bool> found(count, false);
  for (size_t i : order) {
    sqlite3_bind_int64(stmt, 1, ids[i]);
    rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
      SearchHit& hit = hits[i];
      found[i] = true;
      const void* path = sqlite3_column_blob(stmt, 0);
      // SQLite gives a null pointer for an empty blob as well as for NULL; the path then stays
      // empty.
      if (path)
        hit.path.assign(static_cast<const char*>(path),
                        sqlite3_column_bytes(stmt, 0));
      hit.author = column_text(1);
      hit.group = column_text(2);
      hit.title = column_text(3);
      // NULL would be read as the year 0, so the field is left alone instead.
      if (sqlite3_column_type(stmt, 4) != SQLITE_NULL)
        hit.year = sqlite3_column_int(stmt, 4);
      hit.format = column_text(5);
    } else if (rc != SQLITE_DONE) {
      sqlite3_finalize(stmt);
      search_failed(h, rc);
    }
    sqlite3_reset(stmt);
  }
  sqlite3_finalize(stmt);
  // An id that is not there (gone since the ids were found) has no row.
  size_t kept = 0;
  for (size_t i = 0; i < count; ++i)
    if (found[i]) {
      // Closes the gaps in place. `kept` never passes i, so no hit is overwritten before it has
      // been moved: with the second of three missing, the third moves to place 1 and the list
      // shrinks to two. The test avoids moving a hit onto itself.
      if (kept != i) hits[kept] = std::move(hits[i]);
      ++kept;
    }
  hits.resize(kept);
  return hits;
}

bool search(const Database& db, const std::string& text,
            std::vector<SearchHit>* hits, std::string* error,
            const std::vector<std::string>& favourites) {
  // Held over both steps, so that a commit from another connection cannot remove or change pieces
  // between finding the ids and reading their rows.
  const ReadTransaction transaction(db.handle());
  std::vector<int64_t> ids;
  if (!search_ids(db, text, &ids, error, favourites)) return false;
  *hits = hits_of(db, ids.data(), ids.size());
  return true;
}

}  // namespace collection
