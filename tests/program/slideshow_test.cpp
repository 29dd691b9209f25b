// Modern mode's slideshow end to end: --slideshow over a folder with a
// folder and a pack in it, in list order and shuffled by a seed, and its
// keys (Space pauses, Right skips, Esc ends).
#include "program/slideshow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/art_fixtures.h"
#include "tests/support/headless_run.h"
#include "tests/support/menu_helpers.h"

namespace {

namespace fs = std::filesystem;
using headless_run::Frame;
using headless_run::row_text;
using headless_run::RunResult;
using headless_run::Script;
using headless_run::shows_modern_menu;
using headless_run::trimmed;
using test_support::TempDir;
using test_support::write_bytes;
using test_support::zip_of;

constexpr uint8_t kBannerAttribute = 0x70;

// The banner of a frame that shows one, else "".
std::string Banner(const Frame& f) {
  if (f.attr(0, 0) != kBannerAttribute || shows_modern_menu(f)) return "";
  return trimmed(row_text(f, 0, 0, 79));
}

// The banners in the order they came, with the frame each came at, until
// the menu shows.
std::vector<std::pair<std::string, int>> Banners(const RunResult& run) {
  std::vector<std::pair<std::string, int>> seen;
  std::string last;
  for (const Frame& f : run.frames) {
    if (shows_modern_menu(f)) break;
    const std::string banner = Banner(f);
    if (!banner.empty() && banner != last) seen.emplace_back(banner, f.number);
    last = banner;
  }
  return seen;
}

std::vector<std::string> Names(const RunResult& run) {
  std::vector<std::string> names;
  for (const auto& [banner, frame] : Banners(run)) names.push_back(banner);
  return names;
}

class Slideshow : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path top = dir_.path();
    fs::create_directories(top / "sub");
    test_support::FullSauce sauce;
    sauce.title = "First Light";
    sauce.author = "Somebody";
    sauce.group = "Grand Group";
    write_bytes(top / "a.ans",
                "\x1b[1;31ma\r\n\x1a" + test_support::sauce_trailer(sauce));
    write_bytes(top / "b.ans", "b\r\n");
    write_bytes(top / "sub" / "c.ans", "c\r\n");
    write_bytes(top / "pack.zip",
                zip_of({{"p1.ans", "p1\r\n"}, {"p2.ans", "p2\r\n"}}));
  }

  RunResult Run(Script& script, std::vector<std::string> extra = {}) {
    extra.insert(extra.begin(), {"--modern", "--slideshow"});
    return headless_run::run_packview(dir_.path(), script.text(), extra);
  }

  TempDir dir_{"slideshow"};
};

TEST_F(Slideshow, StartsAtOnceAndGoesDownInOrderOrShuffledBySeed) {
  const std::vector<std::string> in_order = {
      "p1.ans", "p2.ans", "c.ans", "First Light by Somebody / Grand Group",
      "b.ans"};
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> shown;
  };
  const std::vector<Case> cases = {
      {{}, in_order},
      {{"--shuffle", "--seed", "7"},
       {"c.ans", "First Light by Somebody / Grand Group", "p2.ans", "b.ans",
        "p1.ans"}},
      {{"--shuffle", "--seed", "8"},
       {"c.ans", "p2.ans", "b.ans", "p1.ans",
        "First Light by Somebody / Grand Group"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.empty() ? "in order" : c.options.back());
    Script script;
    script.wait(1400).tap("esc").wait(100);
    const RunResult run = Run(script, c.options);
    ASSERT_EQ(run.status, 0) << run.stderr_text;
    // The first frames already show the first piece, not the menu.
    const auto banners = Banners(run);
    ASSERT_FALSE(banners.empty());
    EXPECT_LT(banners.front().second, 10);
    EXPECT_EQ(Names(run), c.shown);
    std::vector<std::string> sorted = Names(run), expected = in_order;
    std::sort(sorted.begin(), sorted.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected);
    // Each piece about three seconds; the menu after the last.
    for (size_t i = 1; i < banners.size(); ++i) {
      EXPECT_GE(banners[i].second - banners[i - 1].second, 200);
      EXPECT_LE(banners[i].second - banners[i - 1].second, 240);
    }
    EXPECT_TRUE(shows_modern_menu(run.frame(1350)));
  }
}

TEST_F(Slideshow, SpacePausesRightSkipsEscEnds) {
  Script script;
  // Right at frame 50 skips p1; Space at 100 holds p2 past its three
  // seconds; Space again at 600 lets it go; Esc in c ends the show.
  script.wait(50).tap("right").wait(50).tap("space").wait(500).tap("space");
  script.wait(300).tap("esc").wait(150).tap("esc").wait(100);
  const RunResult run = Run(script);
  ASSERT_EQ(run.status, 0) << run.stderr_text;
  const auto banners = Banners(run);
  ASSERT_EQ(banners.size(), 3u);
  EXPECT_EQ(banners[0].first, "p1.ans");
  EXPECT_EQ(banners[1].first, "p2.ans");
  EXPECT_LT(banners[1].second, 60);
  EXPECT_EQ(banners[2].first, "c.ans");
  EXPECT_GT(banners[2].second, 600);
  const Frame& menu = run.frame(script.now() - 120);
  EXPECT_TRUE(shows_modern_menu(menu));
  EXPECT_NE(row_text(menu, 23, 0, 79).find("slideshow: 3 of 5 pieces shown"),
            std::string::npos)
      << row_text(menu, 23, 0, 79);
}

TEST_F(Slideshow, RShufflesTheRestAndGoesOn) {
  Script script;
  script.wait(50).tap("r").wait(1300).tap("esc").wait(100);
  const RunResult run = Run(script, {"--seed", "7"});
  ASSERT_EQ(run.status, 0) << run.stderr_text;
  const auto banners = Banners(run);
  ASSERT_EQ(banners.size(), 5u);
  EXPECT_EQ(banners[0].first, "p1.ans");
  EXPECT_LT(banners[1].second, 60);  // r went on to the next at once
  EXPECT_EQ(Names(run),
            (std::vector<std::string>{"p1.ans", "p2.ans",
                                      "First Light by Somebody / Grand Group",
                                      "c.ans", "b.ans"}));
}

TEST_F(Slideshow, SOnAFolderShowsWhatIsBelowIt) {
  Script script;
  // The menu: pack.zip, sub, a, b; s on sub.
  script.wait(100).tap("down").wait(10).tap("s").wait(400);
  script.tap("esc").wait(100);
  const RunResult run =
      headless_run::run_packview(dir_.path(), script.text(), {"--modern"});
  ASSERT_EQ(run.status, 0) << run.stderr_text;
  std::vector<std::string> shown;
  std::string last;
  for (const Frame& f : run.frames) {
    const std::string banner = Banner(f);
    if (!banner.empty() && banner != last) shown.push_back(banner);
    last = banner;
  }
  EXPECT_EQ(shown, std::vector<std::string>{"c.ans"});
  const Frame& menu = run.frame(500);  // back in the menu, before Esc
  EXPECT_TRUE(shows_modern_menu(menu));
  EXPECT_NE(row_text(menu, 23, 0, 79).find("slideshow: 1 of 1 piece shown"),
            std::string::npos)
      << row_text(menu, 23, 0, 79);
}

// Folders sixteen deep are gone into, the seventeenth is not.
TEST(SlideshowDepth, SixteenFoldersDownAndNoFurther) {
  TempDir dir{"deep"};
  fs::path at = dir.path();
  for (int level = 1; level <= 17; ++level) {
    at /= "d" + std::to_string(level);
    fs::create_directories(at);
    if (level >= 16)
      write_bytes(at / ("deep" + std::to_string(level) + ".ans"), "deep\r\n");
  }
  Script script;
  script.wait(500).tap("esc").wait(100);
  const RunResult run = headless_run::run_packview(dir.path(), script.text(),
                                                   {"--modern", "--slideshow"});
  ASSERT_EQ(run.status, 0) << run.stderr_text;
  EXPECT_EQ(Names(run), std::vector<std::string>{"deep16.ans"});
}

TEST(SlideBanner, TitleAuthorAndGroupWhereTheRecordGivesThem) {
  struct Case {
    std::string name, title, author, group, banner;
  };
  const std::vector<Case> cases = {
      {"a.ans", "Title", "Author", "Group", "Title by Author / Group"},
      {"a.ans", "", "Author", "", "a.ans by Author"},
      {"a.ans", "Title", "", "Group", "Title / Group"},
      {"a.ans", "", "", "", "a.ans"},
      // A UTF-8 name in code page 437's glyphs; one that is not UTF-8 as is.
      {"D\xc3\xa9j\xc3\xa0.ans", "", "", "", "D\x82j\x85.ans"},
      {"D\x82j\x85.ans", "", "", "", "D\x82j\x85.ans"},
  };
  for (const Case& c : cases) {
    art::SauceInfo sauce;
    sauce.title = c.title;
    sauce.author = c.author;
    sauce.group = c.group;
    EXPECT_EQ(program::slide_banner(c.name, sauce), c.banner) << c.banner;
  }
}

}  // namespace
