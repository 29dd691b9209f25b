// The collection index on an archive of 200,000 real pieces in 2,000 zips
// (the art files of the corpus, round-robin, deflated, 100 a zip and a
// FILE_ID.DIZ each), each figure beside its yardstick in the same run:
//   - building the index from nothing, against a bulk insert of the same
//     rows (read beforehand) through the same writer in one transaction;
//   - an update with nothing changed, against the same update made to check
//     the whole file as it opens it;
//   - searches, against the same questions written by hand in SQL on a plain
//     connection, as typed into the sqlite3 shell.
// PACKVIEW_CORPUS names the corpus (else ../shared/corpus, else
// /work/shared/corpus); PACKVIEW_BENCH_ZIPS=N makes N zips.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_common.h"
#include "bench/process_support.h"
#include "collection/database.h"
#include "collection/indexer.h"
#include "collection/query.h"
#include "collection/reader.h"
#include "tests/support/pack_writer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPiecesPerZip = 100;

const char* const kWords[] = {"dragon", "skull",   "logo",   "city",   "night",
                              "storm",  "tribute", "wizard", "castle", "ocean"};

struct CorpusFile {
  std::string name;
  std::string bytes;
};

// The corpus's art files (what the index counts as pieces), in path order.
std::vector<CorpusFile> corpus_pieces(const fs::path& corpus) {
  std::vector<fs::path> paths;
  for (const auto& entry : fs::recursive_directory_iterator(corpus))
    if (entry.is_regular_file() &&
        collection::kind_of_name(entry.path().filename().string()) ==
            collection::FileKind::kPiece)
      paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  std::vector<CorpusFile> pieces;
  for (const fs::path& path : paths)
    pieces.push_back({path.filename().string(), bench::read_text(path)});
  return pieces;
}

// One zip of the archive: the corpus's pieces from zip * 100 on, round the
// corpus, in a folder of the zip's name, and a FILE_ID.DIZ.
std::string make_zip(const std::vector<CorpusFile>& corpus, int zip) {
  std::vector<std::pair<std::string, std::string>> members;
  for (int i = 0; i < kPiecesPerZip; ++i) {
    const CorpusFile& piece =
        corpus[static_cast<size_t>(zip * kPiecesPerZip + i) % corpus.size()];
    char folder[32];
    std::snprintf(folder, sizeof folder, "PACK%04d/%03d-", zip, i);
    members.emplace_back(folder + piece.name, piece.bytes);
  }
  members.emplace_back("FILE_ID.DIZ", "Pack " + std::to_string(zip) +
                                          " of the generated archive, with a " +
                                          kWords[zip % 10] + " or two");
  return test_support::zip_bytes(members);
}

void make_archive(const std::vector<CorpusFile>& corpus,
                  const std::string& root, int zips) {
  const int threads = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (int z = t; z < zips; z += threads) {
        const std::string dir = root + "/" + std::to_string(1990 + z % 21);
        ::mkdir(dir.c_str(), 0755);
        char name[32];
        std::snprintf(name, sizeof name, "/pack%04d.zip", z);
        bench::write_file(dir + name, make_zip(corpus, z));
      }
    });
  }
  for (std::thread& w : workers) w.join();
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Ends the program with the error on stderr if the index can't be opened, so callers use the
// pointer without a check.
std::unique_ptr<collection::Database> open(const std::string& path,
                                           collection::Database::Mode mode) {
  collection::OpenStatus status;
  std::string error;
  auto db = collection::Database::open(path, mode, &status, &error);
  if (!db) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(1);
  }
  return db;
}

// Every zip of the archive read as the index reads it, on all cores.
std::vector<collection::FileResult> read_all(const std::string& root) {
  std::vector<fs::path> zips;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) zips.push_back(entry.path());
  std::sort(zips.begin(), zips.end());
  std::vector<collection::FileResult> results(zips.size());
  std::atomic<size_t> next{0};
  std::vector<std::thread> readers;
  for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency());
       ++t)
    readers.emplace_back([&] {
      for (size_t i; (i = next.fetch_add(1)) < zips.size();) {
        struct stat st;
        ::stat(zips[i].c_str(), &st);
        results[i] = collection::read_collection_file(
            zips[i].string(), collection::FileKind::kZip, st.st_size,
            static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 +
                st.st_mtim.tv_nsec);
      }
    });
  for (std::thread& r : readers) r.join();
  return results;
}

// The same rows put in a new index in one transaction by the same writer,
// its indexes and the pieces' ranked keys made at the end, as a run from
// nothing makes them.
double bulk_insert(const std::string& database,
                   const std::vector<collection::FileResult>& results,
                   const std::string& root) {
  const Clock::time_point start = Clock::now();
  auto db = open(database, collection::Database::Mode::kRebuild);
  db->begin();
  db->mark_read_by_current_rules();
  db->add_root(root);
  db->drop_indexes();
  db->store_keys_later();
  for (const collection::FileResult& r : results) db->store(r);
  db->make_ranked_keys();
  db->restore_indexes();
  db->drop_empty_packs();
  db->commit();
  db.reset();
  return seconds_since(start);
}

// A search as a list of results wants it: the matching pieces in path
// order, and the fields of a first page of them.
constexpr size_t kPage = 100;

// The same question in SQL, as one would type it into the sqlite3 shell:
// `ids` gives the matching pieces in path order; the fields of the first
// 100 of them come from the ids it gave, as one would paste them in.
struct HandQuery {
  const char* query;
  std::string ids;
};

std::string page_sql(const std::vector<int64_t>& ids) {
  std::string list;
  for (size_t i = 0; i < ids.size() && i < kPage; ++i)
    list += (i ? "," : "") + std::to_string(ids[i]);
  return "SELECT p.path, p.author, p.grp, p.title, p.year, p.format FROM "
         "pieces p JOIN piece_keys k ON k.id = p.id WHERE p.id IN (" +
         list + ") ORDER BY k.path_rank";
}

// Pieces whose own text or whose pack's text matches `word` (an FTS5
// phrase).
std::string free_word(const std::string& word) {
  return "(k.id IN (SELECT rowid FROM piece_text WHERE piece_text MATCH '" +
         word +
         "') OR k.pack_id IN (SELECT pack_id FROM infos WHERE id IN "
         "(SELECT rowid FROM info_text WHERE info_text MATCH '" +
         word + "')))";
}

std::string by_rank(const std::string& where) {
  return "SELECT k.id FROM piece_keys k WHERE " + where +
         " ORDER BY k.path_rank";
}

std::vector<HandQuery> hand_queries() {
  const std::string text =
      "k.id IN (SELECT rowid FROM piece_text WHERE piece_text MATCH ";
  return {
      {"author:shadow", by_rank(text + "'author : \"shadow\"*')")},
      {"group:galza", by_rank(text + "'grp : \"galza\"*')")},
      {"group:blocktronics year:2015-2018",
       by_rank(text + "'grp : \"blocktronics\"*') AND k.year BETWEEN 2015 AND "
                      "2018")},
      {"title:\"last callers\"",
       by_rank(text + "'title : \"last callers\"*')")},
      {"year:2014-2016", by_rank("k.year BETWEEN 2014 AND 2016")},
      {"width:>80", by_rank("k.width > 80")},
      {"format:xb", by_rank("k.format = 'xb'")},
      {"tutorial", by_rank(free_word("\"tutorial\"*"))},
      {"dragon", by_rank(free_word("\"dragon\"*"))},
      {"dragon tutorial", by_rank(free_word("\"dragon\"*") + " AND " +
                                  free_word("\"tutorial\"*"))},
      {"nosuchword", by_rank(free_word("\"nosuchword\"*"))},
  };
}

// Runs `sql` on `h` to its end; the number of rows.
size_t run_sql(sqlite3* h, const std::string& sql,
               std::vector<int64_t>* ids = nullptr) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(h, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "%s\n%s\n", sqlite3_errmsg(h), sql.c_str());
    std::exit(1);
  }
  size_t rows = 0;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    if (ids) ids->push_back(sqlite3_column_int64(stmt, 0));
    ++rows;
  }
  sqlite3_finalize(stmt);
  return rows;
}

// The processor time of this process so far, all its threads.
double cpu_seconds() {
  rusage use;
  ::getrusage(RUSAGE_SELF, &use);
  return static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
         (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

double median_of(std::vector<double> v) { return bench::median(v); }

}  // namespace

int main() {
  const char* env = std::getenv("PACKVIEW_CORPUS");
  const fs::path corpus = env ? env
                          : fs::is_directory("../shared/corpus")
                              ? "../shared/corpus"
                              : "/work/shared/corpus";
  if (!fs::is_directory(corpus)) {
    std::fprintf(stderr, "no corpus at %s\n", corpus.c_str());
    return 1;
  }
  const std::vector<CorpusFile> pieces = corpus_pieces(corpus);
  if (pieces.empty()) {
    std::fprintf(stderr, "no art in %s\n", corpus.c_str());
    return 1;
  }
  const char* scale = std::getenv("PACKVIEW_BENCH_ZIPS");
  const int zips = scale && std::atoi(scale) > 0 ? std::atoi(scale) : 2000;
  const bench::TempDir dir("index");
  const std::string root = dir.file("archive");
  const std::string database = dir.file("index.sqlite");
  const std::string bulk = dir.file("bulk.sqlite");
  ::mkdir(root.c_str(), 0755);
  auto start = Clock::now();
  make_archive(pieces, root, zips);
  std::printf(
      "made %d zips of %d pieces (%zu corpus files round-robin) in "
      "%.1f s\n",
      zips, kPiecesPerZip, pieces.size(), seconds_since(start));
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) > 0)
    std::printf("load average %.2f %.2f %.2f, %u cores\n", load[0], load[1],
                load[2], std::thread::hardware_concurrency());

  // The zips are read back from the page cache, as every run after the
  // first would read them; the index and the bulk insert take turns.
  start = Clock::now();
  const double cpu_before = cpu_seconds();
  const std::vector<collection::FileResult> rows = read_all(root);
  const double reading = seconds_since(start);
  const double reading_cpu = cpu_seconds() - cpu_before;
  std::vector<double> builds, inserts;
  collection::IndexSummary built;
  for (int i = 0; i < 3; ++i) {
    // From the opening of the file to its closing, the log folded in.
    start = Clock::now();
    {
      auto db = open(database, collection::Database::Mode::kRebuild);
      built = collection::update_index(*db, {root});
    }
    builds.push_back(seconds_since(start));
    inserts.push_back(bulk_insert(bulk, rows, root));
  }
  const double build = median_of(builds), insert = median_of(inserts);
  const double rate = built.pieces_read / build;

  // An update with nothing changed, and the same update checking the whole
  // file first, as it does when the index may have changed since it was
  // last written (its record of the file, kept in the lock file, lost).
  std::vector<double> updates, checked;
  for (int i = 0; i < 5; ++i) {
    for (const bool check : {false, true}) {
      if (check) ::truncate((database + ".lock").c_str(), 0);
      start = Clock::now();
      auto db = open(database, collection::Database::Mode::kWrite);
      const collection::IndexSummary s = collection::update_index(*db, {root});
      db.reset();
      (check ? checked : updates).push_back(seconds_since(start));
      if (!s.files_read.empty()) std::fprintf(stderr, "an update read files\n");
    }
  }

  // PACKVIEW_BENCH_KEEP=FILE keeps a copy of the index, to study its plans.
  if (const char* keep = std::getenv("PACKVIEW_BENCH_KEEP"))
    bench::write_file(keep, bench::read_text(database));
  auto db = open(database, collection::Database::Mode::kRead);
  sqlite3* hand = nullptr;
  if (sqlite3_open_v2(database.c_str(), &hand, SQLITE_OPEN_READONLY, nullptr) !=
      SQLITE_OK) {
    std::fprintf(stderr, "cannot open %s\n", database.c_str());
    return 1;
  }
  std::printf("\n%-36s %8s %10s %10s %7s %14s\n", "query", "hits", "ours ms",
              "by hand ms", "ratio", "all fields ms");
  double slowest = 0, worst_ratio = 0, ours_total = 0, hand_total = 0;
  for (const HandQuery& q : hand_queries()) {
    std::vector<double> ours, by_hand, whole;
    size_t hits = 0, hand_hits = 0;
    for (int i = 0; i < 21; ++i) {
      std::vector<int64_t> ids;
      std::string error;
      start = Clock::now();
      collection::search_ids(*db, q.query, &ids, &error);
      const auto page =
          collection::hits_of(*db, ids.data(), std::min(ids.size(), kPage));
      ours.push_back(seconds_since(start));
      hits = ids.size();

      std::vector<int64_t> hand_ids;
      start = Clock::now();
      sqlite3_exec(hand, "BEGIN", nullptr, nullptr, nullptr);
      hand_hits = run_sql(hand, q.ids, &hand_ids);
      run_sql(hand, page_sql(hand_ids));
      sqlite3_exec(hand, "COMMIT", nullptr, nullptr, nullptr);
      by_hand.push_back(seconds_since(start));
      if (i == 0 && hand_ids != ids)
        std::fprintf(stderr, "%s: the SQL by hand finds other pieces\n",
                     q.query);
      if (i < 3) {
        std::vector<collection::SearchHit> found;
        start = Clock::now();
        collection::search(*db, q.query, &found, &error);
        whole.push_back(seconds_since(start));
      }
    }
    const double ms = median_of(ours) * 1e3, hand_ms = median_of(by_hand) * 1e3;
    slowest = std::max(slowest, ms);
    ours_total += ms;
    hand_total += hand_ms;
    // Queries under a millisecond are timed, not judged: their ratio is
    // mostly the cost of a prepare.
    if (hand_ms >= 1) worst_ratio = std::max(worst_ratio, ms / hand_ms);
    std::printf("%-36s %8zu %10.2f %10.2f %6.2fx %14.2f%s\n", q.query, hits, ms,
                hand_ms, ms / hand_ms, median_of(whole) * 1e3,
                hand_hits == hits ? "" : "  (by hand: other hits)");
  }
  sqlite3_close(hand);
  std::printf("\n");
  const int pieces_made = zips * kPiecesPerZip;
  const std::string label = std::to_string(pieces_made) + " pieces in " +
                            std::to_string(zips) + " zips";
  bench::figure("index from nothing, " + label + " (median of 3)", build, "s");
  bench::figure("bulk insert of the same rows (median of 3)", insert, "s");
  bench::figure("the zips read alone, all cores, no database", reading, "s");
  bench::figure("processor time of the reading, a piece",
                reading_cpu / pieces_made * 1e6, "us");
  bench::figure("index / bulk insert", build / insert, "x");
  bench::figure("pieces indexed a second", rate, "/s", ">= 100000",
                rate >= 100000);
  const double update = median_of(updates), full = median_of(checked);
  bench::figure("update, nothing changed (median of 5)", update * 1e3, "ms",
                "< 100 ms", update < 0.1);
  bench::figure("the same, checking the whole file", full * 1e3, "ms");
  bench::figure("update / update with the check", update / full, "x");
  bench::figure("slowest query, ordered hits + a page (median of 21)", slowest,
                "ms", "< 50 ms", slowest < 50);
  bench::figure("all queries, ours / by hand", ours_total / hand_total, "x",
                "<= 1.2", ours_total / hand_total <= 1.2);
  bench::figure("worst query of 1 ms or more, ours / by hand", worst_ratio, "x",
                "<= 1.2", worst_ratio <= 1.2);
  return 0;
}
