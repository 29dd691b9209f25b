/*
 * Decides from environment values where libX11 should cache its parsed Compose table and which
 * table it should read, then sets the variables that say so. In both halves a function makes the
 * choice from values passed in, and an empty string from it leaves the environment alone. The
 * cache variable stays set; the table's is taken back by a destructor.
 */
#include "host/compose_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "services/cache_home.h"

namespace host {

namespace {

bool is_folder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string compose_cache_folder(const char* xcomposecache,
                                 const char* xdg_cache_home, const char* home) {
  if (xcomposecache && *xcomposecache) return {};
  if (home && *home && is_folder(std::string(home) + "/.compose-cache"))
    return {};
  const std::string cache = pc::cache_home(xdg_cache_home, home);
  return cache.empty() ? cache : cache + "/packview/compose";
}

void use_compose_cache() {
  const std::string folder =
      compose_cache_folder(std::getenv("XCOMPOSECACHE"),
                           std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"));
  if (folder.empty()) return;
  // The folders above it as the index makes them; the last for the user
  // alone.
  std::error_code ignored;
  std::filesystem::create_directories(
      std::filesystem::path(folder).parent_path(), ignored);
  ::mkdir(folder.c_str(), 0700);
  // mkdir also fails when the folder already exists, so this check decides rather than its result.
  if (is_folder(folder)) ::setenv("XCOMPOSECACHE", folder.c_str(), 0);
}

std::string compose_table_stand_in(const char* xcomposefile, const char* home) {
  // Set but empty counts as the user's choice here, unlike XCOMPOSECACHE above.
  if (xcomposefile) return {};
  if (home) {
    // libX11 takes ~/.XCompose when it opens for reading.
    const int fd = ::open((std::string(home) + "/.XCompose").c_str(),
                          O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      ::close(fd);
      return {};
    }
  }
  return "/dev/null";
}

WindowComposeTable::WindowComposeTable() {
  const std::string stand_in =
      compose_table_stand_in(std::getenv("XCOMPOSEFILE"), std::getenv("HOME"));
  named_ =
      !stand_in.empty() && ::setenv("XCOMPOSEFILE", stand_in.c_str(), 0) == 0;
}

WindowComposeTable::~WindowComposeTable() {
  if (named_) ::unsetenv("XCOMPOSEFILE");
}

}  // namespace host
