// The folder that libX11 keeps the window's parsed Compose table in: the
// user's choice stands, else packview's cache folder.
#include "host/compose_cache.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace host {
namespace {

TEST(ComposeCache, TheUsersChoiceStandsElsePackviewsCacheFolderServes) {
  test_support::TempDir dir("compose");
  const std::string home = (dir / "home").string();
  const std::string other = (dir / "other").string();
  std::filesystem::create_directories(dir / "home");
  std::filesystem::create_directories(dir / "other" / ".compose-cache");
  struct Case {
    const char* xcomposecache;
    const char* xdg_cache_home;
    const std::string* home;
    std::string folder;
  };
  const Case cases[] = {
      {nullptr, "/cache", &home, "/cache/packview/compose"},
      {nullptr, nullptr, &home, home + "/.cache/packview/compose"},
      // A relative XDG_CACHE_HOME counts as unset.
      {nullptr, "cache", &home, home + "/.cache/packview/compose"},
      {"", "/cache", &home, "/cache/packview/compose"},
      {"/mine", "/cache", &home, ""},
      // libX11's own default folder, when the user made it.
      {nullptr, "/cache", &other, ""},
      {nullptr, nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(compose_cache_folder(c.xcomposecache, c.xdg_cache_home,
                                   c.home ? c.home->c_str() : nullptr),
              c.folder);
  }
}

}  // namespace
}  // namespace host
