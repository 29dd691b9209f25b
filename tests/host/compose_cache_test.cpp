// The folder that libX11 keeps the window's parsed Compose table in: the
// user's choice stands, else packview's cache folder.
#include "host/compose_cache.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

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

// The window takes no text: the locale's table is left unread unless the
// user named a table of their own.
TEST(ComposeCache, TheLocalesTableIsLeftUnreadUnlessTheUserNamedOne) {
  test_support::TempDir dir("compose");
  const std::string plain = (dir / "plain").string();
  const std::string own = (dir / "own").string();
  std::filesystem::create_directories(dir / "plain");
  std::filesystem::create_directories(dir / "own");
  std::ofstream(dir / "own" / ".XCompose") << "include \"%L\"\n";
  struct Case {
    const char* xcomposefile;
    const std::string* home;
    std::string stand_in;
  };
  const Case cases[] = {
      {nullptr, &plain, "/dev/null"},
      {nullptr, nullptr, "/dev/null"},
      {nullptr, &own, ""},
      {"/mine", &plain, ""},
      // Set but empty: libX11 reads no table then either.
      {"", &plain, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.xcomposefile ? c.xcomposefile : "unset") + " " +
                 (c.home ? *c.home : "no home"));
    EXPECT_EQ(compose_table_stand_in(c.xcomposefile,
                                     c.home ? c.home->c_str() : nullptr),
              c.stand_in);
  }
}

// A variable of the environment, put back as it was when this goes.
class SavedVariable {
 public:
  explicit SavedVariable(const char* name) : name_(name) {
    const char* value = std::getenv(name);
    if (value) value_ = value;
  }
  ~SavedVariable() {
    if (value_) {
      ::setenv(name_, value_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> value_;
};

// The stand-in is named while the window's video starts, and the
// environment is as it was afterwards; a table the user named stays.
TEST(ComposeCache, TheStandInLastsAsLongAsTheWindowsStart) {
  test_support::TempDir dir("compose");
  const SavedVariable home("HOME"), file("XCOMPOSEFILE");
  ::setenv("HOME", dir.path().c_str(), 1);
  ::unsetenv("XCOMPOSEFILE");
  {
    const WindowComposeTable table;
    ASSERT_NE(std::getenv("XCOMPOSEFILE"), nullptr);
    EXPECT_STREQ(std::getenv("XCOMPOSEFILE"), "/dev/null");
  }
  EXPECT_EQ(std::getenv("XCOMPOSEFILE"), nullptr);
  ::setenv("XCOMPOSEFILE", "/mine", 1);
  {
    const WindowComposeTable table;
    EXPECT_STREQ(std::getenv("XCOMPOSEFILE"), "/mine");
  }
  EXPECT_STREQ(std::getenv("XCOMPOSEFILE"), "/mine");
}

}  // namespace
}  // namespace host
