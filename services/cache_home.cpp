#include "services/cache_home.h"

namespace pc {

std::string cache_home(const char* xdg_cache_home, const char* home) {
  // A relative path is no base directory: it is passed over.
  if (xdg_cache_home && xdg_cache_home[0] == '/') return xdg_cache_home;
  if (home && *home) return std::string(home) + "/.cache";
  return {};
}

}  // namespace pc
