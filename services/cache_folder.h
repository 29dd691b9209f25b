// packview's folder of caches: $XDG_CACHE_HOME/packview, else
// ~/.cache/packview, for the index and what other libraries keep for it.
#pragma once

#include <string>

namespace pc {

// The folder from the values of XDG_CACHE_HOME and HOME (either may be
// null; a relative XDG_CACHE_HOME counts as unset); empty when neither
// gives one.
std::string packview_cache_folder(const char* xdg_cache_home, const char* home);

}  // namespace pc
