/*
 * Runs the menu's searches against the index database in two stages. A search fills a list with
 * the ids of the matching pieces, and the rows to show are then fetched from that list a page at a
 * time, by position. Both stages share the open database and the id list, so a page belongs to the
 * latest search and is empty before the first.
 */
#include "collection/search_service.h"

#include <algorithm>
#include <vector>

#include "collection/database.h"
#include "collection/query.h"
#include "platform/cp437.h"
#include "services/favourites_file.h"

namespace collection {

namespace {

const char* const kMissing =
    "no index yet: build one with packview --index DIR";
const char* const kDamaged =
    "the index is damaged: rebuild it with packview --reindex DIR...";
const char* const kLocked = "the index is locked by another program";

class SearchService : public pc::CollectionSearch {
 public:
  SearchService(std::string database, std::string favourites)
      : database_(std::move(database)), favourites_(std::move(favourites)) {}

  // Returns the number of matches, 0 included, or -1 with the reason in `why`.
  int64_t run(const std::string& query, std::string* why) override {
    // Cleared before the index is opened, so that after a failed opening hits() gives an empty
    // page, not rows of the search before.
    ids_.clear();
    try {
      if (!db_) {
        OpenStatus status;
        std::string error;
        db_ = Database::open(database_, Database::Mode::kRead, &status, &error);
        if (!db_) {
          // The status line has no room for the index's whole path.
          *why = status == OpenStatus::kMissing   ? kMissing
                 : status == OpenStatus::kDamaged ? kDamaged
                 : status == OpenStatus::kLocked  ? kLocked
                                                  : error;
          return -1;
        }
      }
      std::string error;
      const pc::FavouritesRead marked = pc::read_favourites(favourites_);
      if (!search_ids(*db_, query, &ids_, &error, marked.paths)) {
        *why = "bad search: " + error;
        return -1;
      }
    } catch (const DatabaseError& e) {
      // Dropping the connection makes the next run() open the index afresh; until then hits()
      // returns empty pages.
      db_.reset();
      *why = e.damaged ? kDamaged
             : e.busy  ? kLocked
                       : std::string("the index failed: ") + e.what();
      return -1;
    }
    return static_cast<int64_t>(ids_.size());
  }

  std::vector<pc::CollectionHit> hits(int64_t first, size_t count) override {
    std::vector<pc::CollectionHit> page;
    if (!db_ || first < 0 || static_cast<size_t>(first) >= ids_.size())
      return page;
    // The check above keeps `first` below the size, so the subtraction cannot wrap: with 45 ids,
    // first 40 and count 20 give 5 rows.
    count = std::min(count, ids_.size() - static_cast<size_t>(first));
    std::vector<SearchHit> found;
    try {
      found = hits_of(*db_, ids_.data() + first, count);
    } catch (const DatabaseError&) {
      return page;
    }
    for (SearchHit& hit : found) {
      pc::CollectionHit h;
      h.path = std::move(hit.path);
      h.author = pc::cp437_of_utf8(hit.author, '?');
      h.group = pc::cp437_of_utf8(hit.group, '?');
      h.title = pc::cp437_of_utf8(hit.title, '?');
      h.format = std::move(hit.format);
      // 0 stands for a piece without a year.
      h.year = hit.year.value_or(0);
      page.push_back(std::move(h));
    }
    return page;
  }

 private:
  std::string database_;
  std::string favourites_;
  // Null until a search opens the index, and again after a DatabaseError in run().
  std::unique_ptr<Database> db_;
  std::vector<int64_t> ids_;
};

}  // namespace

std::unique_ptr<pc::CollectionSearch> make_search_service(
    std::string database, std::string favourites) {
  return std::make_unique<SearchService>(std::move(database),
                                         std::move(favourites));
}

}  // namespace collection
