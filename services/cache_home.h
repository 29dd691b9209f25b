// The user's cache folder, as the XDG base directories give it: the index,
// packview's own pictures and the shared thumbnail cache live under it.
#pragma once

#include <string>

namespace pc {

// $XDG_CACHE_HOME when it is an absolute path, else $HOME/.cache; empty
// when neither is set. Either argument may be null.
std::string cache_home(const char* xdg_cache_home, const char* home);

}  // namespace pc
