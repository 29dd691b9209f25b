/*
 * Builds the cache folder's path from the two strings alone, without checking or making anything
 * on disk.
 */
#include "services/cache_folder.h"

namespace pc {

std::string packview_cache_folder(const char* xdg_cache_home,
                                  const char* home) {
  if (xdg_cache_home && xdg_cache_home[0] == '/')
    return std::string(xdg_cache_home) + "/packview";
  if (home && *home) return std::string(home) + "/.cache/packview";
  return {};
}

}  // namespace pc
