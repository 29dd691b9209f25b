// The user's cache and data folders, as the XDG base directories give
// them: the index, packview's own pictures and the shared thumbnail cache
// live under the first, the favourites under the second.
#pragma once

#include <string>

namespace pc {

// $XDG_CACHE_HOME when it is an absolute path, else $HOME/.cache; empty
// when neither is set. Either argument may be null.
std::string cache_home(const char* xdg_cache_home, const char* home);

// The same for the user's data folder, where the favourites live:
// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share.
std::string data_home(const char* xdg_data_home, const char* home);

}  // namespace pc
