#include "services/cache_home.h"

namespace pc {
namespace {

// A relative path is no base directory: it is passed over.
std::string base_directory(const char* xdg, const char* home,
                           const char* under_home) {
  if (xdg && xdg[0] == '/') return xdg;
  if (home && *home) return std::string(home) + under_home;
  return {};
}

}  // namespace

std::string cache_home(const char* xdg_cache_home, const char* home) {
  return base_directory(xdg_cache_home, home, "/.cache");
}

std::string data_home(const char* xdg_data_home, const char* home) {
  return base_directory(xdg_data_home, home, "/.local/share");
}

}  // namespace pc
