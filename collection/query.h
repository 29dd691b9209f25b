// The search language of the index: field words (author:, group:, title:,
// year:, format:, width:, height:, fav:) and free words, all of which must
// match.
// Text matches whole words or their beginnings, ignoring case and accents.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "collection/database.h"

namespace collection {

struct CompiledQuery {
  // Selects the ids and path ranks of the pieces that the field words
  // allow, with `values` bound in order.
  std::string sql;
  std::vector<std::variant<int64_t, std::string>> values;
  bool filtered = false;  // there are field words
  // The free words as FTS5 phrases, matched against a piece's text and its
  // pack's.
  std::vector<std::string> free_words;
  // fav:yes keeps only the favourites (a piece marked, or one inside a
  // pack or folder marked), fav:no only the others.
  enum class Favourites { kAny, kYes, kNo } favourites = Favourites::kAny;
};

// False with the reason when `text` is not a query.
bool compile_query(const std::string& text, CompiledQuery* query,
                   std::string* error);

struct SearchHit {
  std::string path;
  std::string author, group, title;
  std::optional<int> year;
  std::string format;
};

// The ids of the pieces matching `text`, in path order: what a list of
// results needs first, the fields of its rows coming a page at a time from
// hits_of. False with the reason for a bad query; throws DatabaseError when
// the database fails.
// `favourites` are the collection paths the user marked (the favourites
// file's), for fav:.
bool search_ids(const Database& db, const std::string& text,
                std::vector<int64_t>* ids, std::string* error,
                const std::vector<std::string>& favourites = {});
// The fields shown of the pieces `ids[0]` to `ids[count - 1]`, in that order.
std::vector<SearchHit> hits_of(const Database& db, const int64_t* ids,
                               size_t count);
// Both: every piece matching `text`, in path order.
bool search(const Database& db, const std::string& text,
            std::vector<SearchHit>* hits, std::string* error,
            const std::vector<std::string>& favourites = {});

}  // namespace collection
