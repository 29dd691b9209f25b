// The search language of the index: field words (author:, group:, title:,
// year:, format:, width:, height:) and free words, all of which must match.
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
  std::string sql;  // selects path, author, grp, title, year, format
  std::vector<std::variant<int64_t, std::string>> values;  // bound in order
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

// The pieces matching `text`, by path. False with the reason for a bad
// query; throws DatabaseError when the database fails.
bool search(const Database& db, const std::string& text,
            std::vector<SearchHit>* hits, std::string* error);

}  // namespace collection
