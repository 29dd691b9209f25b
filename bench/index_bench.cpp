// The collection index on a generated archive: 200,000 pieces in 2,000 zips
// (100 ANSI pieces and a FILE_ID.DIZ each), built from nothing, updated with
// nothing changed, and searched. PACKVIEW_BENCH_ZIPS=N makes a smaller one.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_common.h"
#include "bench/process_support.h"
#include "collection/database.h"
#include "collection/indexer.h"
#include "collection/query.h"
#include "tests/support/pack_writer.h"

namespace {

constexpr int kPiecesPerZip = 100;

// The draws in make_zip use the literal bounds 8, 8 and 10 for these three lists, so a change in a
// list's length needs the matching bound changed too, or the index runs past the end or leaves
// names out.
const char* const kAuthors[] = {"zii", "lord jazz", "rad man", "somms",
                                "jed", "misfit",    "napalm",  "cleaner"};
const char* const kGroups[] = {"ACiD",      "iCE", "Blocktronics", "Fire",
                               "Mistigris", "CiA", "Dark",         "Remorse"};
const char* const kWords[] = {"dragon", "skull",   "logo",   "city",   "night",
                              "storm",  "tribute", "wizard", "castle", "ocean"};

// One zip of the archive: its pieces' authors, groups, years and widths
// vary with the piece, a tenth of them 132 columns wide.
std::string make_zip(int zip) {
  std::vector<std::pair<std::string, std::string>> members;
  // Seeding from the zip's number makes its contents independent of which worker thread builds it
  // and in what order.
  bench::Random random(static_cast<uint32_t>(zip) + 1);
  for (int i = 0; i < kPiecesPerZip; ++i) {
    // A number unique across the archive: piece 5 of zip 3 is 305. It ends the title, so no two
    // titles are equal.
    const int n = zip * kPiecesPerZip + i;
    test_support::SauceFields s;
    s.author =
        std::string(kAuthors[random.below(8)]) + " " + std::to_string(n % 61);
    s.group = kGroups[random.below(8)];
    s.title = std::string(kWords[random.below(10)]) + " " +
              kWords[random.below(10)] + " " + std::to_string(n);
    // Years run from 1990 to 2010 and repeat every 21 zips: zip 25 gives 19940101. make_archive
    // picks the directory by the same formula, so the two must change together.
    s.date = std::to_string(1990 + zip % 21) + "0101";
    if (i % 10 == 0) s.tinfo1 = 132;
    char name[32];
    std::snprintf(name, sizeof name, "PACK%04d/P%03d.ANS", zip, i);
    // The SAUCE tail has to come after the art, because the record is looked for at the end of a
    // file.
    members.emplace_back(
        name, bench::escape_heavy_art(static_cast<uint32_t>(n), 2 + n % 4) +
                  test_support::sauce_tail(s));
  }
  members.emplace_back("FILE_ID.DIZ", "Pack " + std::to_string(zip) +
                                          " of the generated archive, with a " +
                                          kWords[zip % 10] + " or two");
  return test_support::zip_bytes(members);
}

void make_archive(const std::string& root, int zips) {
  // hardware_concurrency may return 0 when the count is not known; without the lower bound of 1 no
  // worker would start and the archive would stay empty.
  const int threads = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    // t is captured by value because the loop goes on changing it while the thread runs; the other
    // captures outlive the workers, which are joined before the return.
    workers.emplace_back([&, t] {
      // Workers share out the zips by stride: with 8 threads, worker 3 makes zips 3, 11, 19 and so
      // on. No zip is made twice, so no lock is needed.
      for (int z = t; z < zips; z += threads) {
        // Zips 0 and 21 share the directory 1990, so mkdir often finds it already there; its
        // result is ignored for that reason.
        const std::string dir = root + "/" + std::to_string(1990 + z % 21);
        ::mkdir(dir.c_str(), 0755);
        char name[32];
        std::snprintf(name, sizeof name, "/pack%04d.zip", z);
        bench::write_file(dir + name, make_zip(z));
      }
    });
  }
  for (std::thread& w : workers) w.join();
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
      .count();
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

}  // namespace

int main() {
  const char* scale = std::getenv("PACKVIEW_BENCH_ZIPS");
  // atoi gives 0 for text that is not a number, so such a value, like a negative one, falls back
  // to 2000 zips.
  const int zips = scale && std::atoi(scale) > 0 ? std::atoi(scale) : 2000;
  const bench::TempDir dir("index");
  const std::string root = dir.file("archive");
  const std::string database = dir.file("index.sqlite");
  ::mkdir(root.c_str(), 0755);
  auto start = std::chrono::steady_clock::now();
  make_archive(root, zips);
  std::printf("made %d zips of %d pieces in %.1f s\n", zips, kPiecesPerZip,
              seconds_since(start));

  // The first run reads the zips back from the page cache, as every run
  // after it would.
  collection::IndexSummary built;
  {
    // The inner scope closes the rebuilt index before the update runs open it again.
    auto db = open(database, collection::Database::Mode::kRebuild);
    built = collection::update_index(*db, {root});
  }
  const double rate = built.pieces_read / built.seconds;
  std::vector<double> updates;
  for (int i = 0; i < 5; ++i) {
    // Each update's time includes opening the index, but not closing it, which happens at the end
    // of the loop body.
    start = std::chrono::steady_clock::now();
    auto db = open(database, collection::Database::Mode::kWrite);
    const collection::IndexSummary s = collection::update_index(*db, {root});
    updates.push_back(seconds_since(start));
    // A run that read files would not measure the unchanged case; the message warns of it, but the
    // time still counts.
    if (!s.files_read.empty()) std::fprintf(stderr, "an update read files\n");
  }

  // PACKVIEW_BENCH_KEEP=FILE keeps a copy of the index, to study its plans.
  if (const char* keep = std::getenv("PACKVIEW_BENCH_KEEP"))
    bench::write_file(keep, bench::read_text(database));
  auto db = open(database, collection::Database::Mode::kRead);
  const char* const queries[] = {
      "author:zii",     "author:zii group:acid year:1996 dragon",
      "group:acid",     "title:\"dragon skull\"",
      "year:1994-1996", "width:>80",
      "dragon",         "dragon skull night",
      "nosuchword",     "format:ans",
  };
  // A query gives the matching pieces in path order and the fields of a
  // first page of them, what a list of results shows at once; the fields of
  // every hit, as --search prints them, are timed beside.
  constexpr size_t kPage = 100;
  std::printf("\n%-42s %8s %14s %14s\n", "query", "hits", "page ms",
              "all fields ms");
  double slowest = 0;
  for (const char* q : queries) {
    std::vector<double> times, whole;
    size_t hits = 0;
    for (int i = 0; i < 21; ++i) {
      std::vector<int64_t> ids;
      std::string error;
      start = std::chrono::steady_clock::now();
      collection::search_ids(*db, q, &ids, &error);
      // At most 100 hits are fetched: 250 matches ask for the first 100, and a query without
      // matches asks for none.
      const auto page =
          collection::hits_of(*db, ids.data(), std::min(ids.size(), kPage));
      times.push_back(seconds_since(start));
      hits = ids.size();
      // Fetching every hit's fields is timed in the first three rounds only, after the page time
      // has been taken, so it adds nothing to that round's figure.
      if (i < 3) {
        std::vector<collection::SearchHit> found;
        start = std::chrono::steady_clock::now();
        collection::search(*db, q, &found, &error);
        whole.push_back(seconds_since(start));
      }
    }
    const double ms = bench::median(times) * 1e3;
    // Only the page times compete for the slowest query; the all-fields times are printed but held
    // against no aim.
    slowest = std::max(slowest, ms);
    std::printf("%-42s %8zu %14.2f %14.2f\n", q, hits, ms,
                bench::median(whole) * 1e3);
  }
  std::printf("\n");
  const int pieces = zips * kPiecesPerZip;
  const std::string label =
      std::to_string(pieces) + " pieces in " + std::to_string(zips) + " zips";
  bench::figure("index from nothing, " + label, built.seconds, "s");
  bench::figure("pieces indexed a second", rate, "/s", ">= 20000",
                rate >= 20000);
  bench::figure("update, nothing changed (median of 5)", bench::median(updates),
                "s", "< 2 s", bench::median(updates) < 2);
  bench::figure("slowest query, ordered hits + a page (median of 21)", slowest,
                "ms", "< 50 ms", slowest < 50);
  return 0;
}
