// The index as the machine's collection search: what the host hands the
// machine so that modern mode's menu can search the whole collection.
#pragma once

#include <memory>
#include <string>

#include "platform/collection_search.h"

namespace collection {

// A search of the index at `database`, opened for reading at the first
// search (and again after one that found no index), so that an index built
// while packview runs is found. Each search reads the favourites file at
// `favourites` (services/favourites_file.h) for fav:, so that the marks
// made in this run count.
std::unique_ptr<pc::CollectionSearch> make_search_service(
    std::string database, std::string favourites = {});

}  // namespace collection
