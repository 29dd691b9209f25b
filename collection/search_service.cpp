#include "collection/search_service.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "collection/database.h"
#include "collection/query.h"
#include "platform/cp437.h"

namespace collection {

namespace {

const char* const kMissing =
    "no index yet: build one with packview --index DIR";
const char* const kDamaged =
    "the index is damaged: rebuild it with packview --reindex DIR...";
const char* const kLocked = "the index is locked by another program";

class SearchService : public pc::CollectionSearch {
 public:
  explicit SearchService(std::string database)
      : database_(std::move(database)) {}

  int64_t run(const std::string& query, std::string* why) override {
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
      if (!search_ids(*db_, query, &ids_, &error)) {
        *why = "bad search: " + error;
        return -1;
      }
    } catch (const DatabaseError& e) {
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
      h.author = cp437_of_utf8(hit.author);
      h.group = cp437_of_utf8(hit.group);
      h.title = cp437_of_utf8(hit.title);
      h.format = std::move(hit.format);
      h.year = hit.year.value_or(0);
      page.push_back(std::move(h));
    }
    return page;
  }

 private:
  std::string database_;
  std::unique_ptr<Database> db_;
  std::vector<int64_t> ids_;
};

}  // namespace

std::unique_ptr<pc::CollectionSearch> make_search_service(
    std::string database) {
  return std::make_unique<SearchService>(std::move(database));
}

std::string cp437_of_utf8(const std::string& text) {
  // ASCII stands for itself, as the index keeps it; the other code points
  // are the glyphs of the bytes the index turned into them.
  static const std::unordered_map<char32_t, char> byte_of = [] {
    std::unordered_map<char32_t, char> table;
    for (int b = 1; b < 256; ++b) {
      const char32_t code = pc::cp437_unicode(static_cast<uint8_t>(b));
      if (code >= 0x80) table.emplace(code, static_cast<char>(b));
    }
    return table;
  }();
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t code = length == 1   ? c
                    : length == 2 ? (c & 0x1F)
                    : length == 3 ? (c & 0x0F)
                                  : (c & 0x07);
    for (size_t k = 1; k < length && i + k < text.size(); ++k)
      code = code << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    const auto found = byte_of.find(code);
    out += code < 0x80              ? static_cast<char>(code)
           : found != byte_of.end() ? found->second
                                    : '?';
    i += length;
  }
  return out;
}

}  // namespace collection
