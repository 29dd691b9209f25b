// The machine's favourites kept in the favourites file
// (services/favourites_file.h).
#pragma once

#include <memory>
#include <string>

#include "platform/favourite_list.h"

namespace host {

// The list in the file at `path`, read now. Each change reads the file
// again and writes it back with the change, so that marks another packview
// stored meanwhile stay. A damaged file is never written: its problem is
// told, the marks it holds count, and new ones last for the run only.
std::unique_ptr<pc::FavouriteList> make_favourites(std::string path);

}  // namespace host
