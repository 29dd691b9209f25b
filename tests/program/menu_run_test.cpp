// The whole program on the headless back-end: the menu's keys and clamping,
// the colour-mode key, start-up and shut-down.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/headless_run.h"
#include "tests/support/menu_helpers.h"

namespace headless_run {
namespace {

// The slide-in takes 80 frames; the first key comes well after it.
constexpr int kMenuReady = 100;
// Retraces between keys; the menu is read two retraces before the next one.
constexpr int kGap = 8;

struct Step {
  const char* command;  // "tap" or "type"
  const char* key;
  Shown after;
};

// Plays `steps` on a pack and checks the menu after each of them, then Esc:
// the saved screen back, the cursor where it was, visible again.
void play(const TempDir& pack, const std::vector<Step>& steps) {
  const std::vector<Listed> cat = expected_catalogue(pack.path());
  TempDir work;
  write_bytes(work / "screen.bin", start_screen());

  Script script;
  script.wait(kMenuReady);
  std::vector<int> sample_at;
  for (const Step& s : steps) {
    if (std::string(s.command) == "type") {
      script.type(s.key);
    } else {
      script.tap(s.key);
    }
    script.wait(kGap);
    sample_at.push_back(script.now() - 2);
  }
  script.tap("esc").wait(300);

  const RunResult run = run_packview(
      pack.path(), script.text(),
      {"--screen", (work / "screen.bin").string(), "--cursor", "8,3"});
  ASSERT_EQ(run.status, 0) << run.stderr_text;
  ASSERT_GE(static_cast<int>(run.frames.size()), sample_at.back());

  std::string why;
  const auto first = read_menu(run.frame(kMenuReady - 2), cat, &why);
  ASSERT_TRUE(first) << why;
  EXPECT_EQ(*first, (Shown{0, 0})) << "before any key";
  for (size_t i = 0; i < steps.size(); ++i) {
    const auto shown = read_menu(run.frame(sample_at[i]), cat, &why);
    ASSERT_TRUE(shown) << "after step " << i << " (" << steps[i].key
                       << "): " << why;
    EXPECT_EQ(*shown, steps[i].after)
        << "after step " << i << " (" << steps[i].command << " " << steps[i].key
        << "): shown " << describe(*shown) << ", expected "
        << describe(steps[i].after);
  }

  for (const Frame& f : run.frames) {
    ASSERT_FALSE(f.cursor) << "cursor shown in frame " << f.number;
  }
  ASSERT_TRUE(run.final);
  EXPECT_EQ(run.final->status, 0);
  EXPECT_TRUE(run.final->cursor_visible);
  EXPECT_EQ(run.final->cursor, std::make_pair(8, 3));
  const std::string screen = start_screen();
  EXPECT_EQ(run.final->cells,
            std::vector<uint8_t>(screen.begin(), screen.end()))
      << "the saved screen is not back";
  EXPECT_EQ(run.frames.back().screen(), run.final->cells);
}

TEST(MenuRun, TwentyEntriesMoveAsTheClampingSays) {
  TempDir pack;
  make_pack_of_twenty(pack);
  ASSERT_EQ(expected_catalogue(pack.path()).size(), 20u);
  // clang-format off
  play(pack, {
      {"tap", "up",    {0, 0}},    // Up on the first entry: nothing
      {"tap", "down",  {0, 1}},
      {"tap", "down",  {0, 2}},
      {"tap", "down",  {0, 3}},
      {"tap", "down",  {0, 4}},
      {"tap", "down",  {0, 5}},
      {"tap", "down",  {0, 6}},
      {"tap", "down",  {0, 7}},
      {"tap", "down",  {1, 7}},    // Down on the bottom row scrolls by one
      {"tap", "down",  {2, 7}},
      {"tap", "up",    {2, 6}},
      {"tap", "up",    {2, 5}},
      {"tap", "up",    {2, 4}},
      {"tap", "up",    {2, 3}},
      {"tap", "pgdn",  {10, 3}},
      {"tap", "pgdn",  {12, 7}},   // PgDn past the end: the last entry
      {"tap", "down",  {12, 7}},   // Down on the last entry: nothing
      {"tap", "up",    {12, 6}},
      {"tap", "up",    {12, 5}},
      {"tap", "up",    {12, 4}},
      {"tap", "up",    {12, 3}},
      {"tap", "up",    {12, 2}},
      {"tap", "up",    {12, 1}},
      {"tap", "up",    {12, 0}},
      {"tap", "pgdn",  {12, 7}},   // PgDn on the last page: the last entry
      {"tap", "pgup",  {4, 7}},
      {"tap", "up",    {4, 6}},
      {"tap", "up",    {4, 5}},
      {"tap", "up",    {4, 4}},
      {"tap", "up",    {4, 3}},
      {"tap", "up",    {4, 2}},
      {"tap", "up",    {4, 1}},
      {"tap", "pgdn",  {12, 1}},   // exactly onto the last page
      {"tap", "pgup",  {4, 1}},
      {"tap", "down",  {4, 2}},
      {"tap", "down",  {4, 3}},
      {"tap", "down",  {4, 4}},
      {"tap", "down",  {4, 5}},
      {"tap", "pgup",  {0, 0}},    // PgUp past the start: the first entry
      {"tap", "down",  {0, 1}},
      {"tap", "down",  {0, 2}},
      {"tap", "down",  {0, 3}},
      {"tap", "pgdn",  {8, 3}},
      {"tap", "pgup",  {0, 3}},
      {"tap", "up",    {0, 2}},
      {"tap", "up",    {0, 1}},
      {"tap", "up",    {0, 0}},
      {"tap", "up",    {0, 0}},    // Up on the first entry again
      {"type", "P",    {0, 1}},    // plain characters sharing the key codes
      {"type", "P",    {0, 2}},
      {"type", "H",    {0, 1}},
      {"type", "Q",    {8, 1}},
      {"type", "I",    {0, 1}},
      {"tap", "h",     {0, 1}},    // lower case: no key of the menu
      {"tap", "x",     {0, 1}},
      {"tap", "home",  {0, 1}},    // extended keys without a meaning
      {"tap", "end",   {0, 1}},
      {"tap", "left",  {0, 1}},
      {"tap", "f6",    {0, 1}},    // the colour mode does not show
      {"type", "@",    {0, 1}},
  });
  // clang-format on
}

TEST(MenuRun, EightEntriesNeverScroll) {
  TempDir pack;
  for (int i = 0; i < 8; ++i) {
    write_bytes(pack / ("P" + std::to_string(i) + ".BIN"), bin_picture(4000));
  }
  // clang-format off
  play(pack, {
      {"tap", "pgdn", {0, 7}},
      {"tap", "down", {0, 7}},
      {"tap", "up",   {0, 6}},
      {"tap", "pgup", {0, 0}},
      {"tap", "up",   {0, 0}},
  });
  // clang-format on
}

TEST(MenuRun, FiveEntriesStopOnTheLast) {
  TempDir pack;
  for (const char* name :
       {"ONE.ANS", "TWO.ANS", "THREE.ANS", "FOUR.BIN", "FIVE.BIN"}) {
    write_bytes(pack / name, "x");
  }
  // clang-format off
  play(pack, {
      {"tap", "down", {0, 1}},
      {"tap", "down", {0, 2}},
      {"tap", "pgdn", {0, 2}},   // PgDn changes nothing
      {"tap", "pgup", {0, 0}},   // PgUp selects the first
      {"tap", "down", {0, 1}},
      {"tap", "down", {0, 2}},
      {"tap", "down", {0, 3}},
      {"tap", "down", {0, 4}},
      {"tap", "down", {0, 4}},   // Down stops on the last entry
      {"tap", "up",   {0, 3}},
  });
  // clang-format on
}

TEST(MenuRun, SevenEntriesStopOnTheLast) {
  TempDir pack;
  for (int i = 0; i < 7; ++i) {
    write_bytes(pack / ("S" + std::to_string(i) + ".ANS"), "x");
  }
  std::vector<Step> steps;
  for (int i = 1; i <= 6; ++i) steps.push_back({"tap", "down", {0, i}});
  steps.push_back({"tap", "down", {0, 6}});
  steps.push_back({"tap", "pgdn", {0, 6}});
  play(pack, steps);
}

TEST(MenuRun, AnEmptyFolderShowsAnEmptyList) {
  TempDir pack;
  write_bytes(pack / "README.TXT", "no art here");
  // clang-format off
  play(pack, {
      {"tap", "down", {0, 0}},
      {"tap", "pgdn", {0, 0}},
      {"tap", "up",   {0, 0}},
      {"tap", "pgup", {0, 0}},
  });
  // clang-format on
}

// F6 and the at sign cycle the colour mode, which nothing on the menu
// shows: every frame, colours included, stays as it was.
TEST(MenuRun, ColourModeKeyChangesNothingOnScreen) {
  TempDir pack;
  make_pack_of_twenty(pack);
  Script script;
  script.wait(kMenuReady).tap("down").wait(kGap);
  const int steady = script.now() - 2;
  script.tap("f6").wait(kGap).tap("f6").wait(kGap).tap("f6").wait(kGap);
  script.type("@").wait(kGap).tap("f6").wait(kGap);
  const int last = script.now() - 1;
  script.tap("esc").wait(300);

  const RunResult run = run_packview(pack.path(), script.text());
  ASSERT_EQ(run.status, 0) << run.stderr_text;
  const Frame& before = run.frame(steady);
  for (int n = steady; n <= last; ++n) {
    ASSERT_EQ(run.frame(n).cells, before.cells) << "frame " << n;
    ASSERT_EQ(run.frame(n).dac, before.dac) << "frame " << n;
  }
}

// Keys typed while the menu slides in wait for the menu loop.
TEST(MenuRun, EscTypedDuringTheSlideInEndsTheProgram) {
  TempDir pack;
  make_pack_of_twenty(pack);
  TempDir work;
  write_bytes(work / "screen.bin", start_screen());
  Script script;
  script.wait(10).tap("esc").wait(400);

  const RunResult run = run_packview(
      pack.path(), script.text(),
      {"--screen", (work / "screen.bin").string(), "--cursor", "80,25"});
  ASSERT_EQ(run.status, 0) << run.stderr_text;
  ASSERT_TRUE(run.final);
  // The slide in, straight away the slide out, and no frame waiting for a
  // key between them.
  EXPECT_LE(run.frames.size(), 170u);
  EXPECT_GE(run.frames.size(), 160u);
  const std::string screen = start_screen();
  EXPECT_EQ(run.final->cells,
            std::vector<uint8_t>(screen.begin(), screen.end()));
  EXPECT_EQ(run.final->cursor, std::make_pair(80, 25));
  EXPECT_TRUE(run.final->cursor_visible);
}

// A failed allocation at start-up ends the program at once: status 0,
// nothing drawn, the cursor still hidden.
TEST(MenuRun, FailedAllocationEndsSilently) {
  TempDir pack;  // empty: the scan allocates nothing
  TempDir work;
  write_bytes(work / "screen.bin", start_screen());
  const std::string screen = start_screen();
  for (const char* n : {"1", "2", "3"}) {
    SCOPED_TRACE(std::string("allocation ") + n);
    const RunResult run = run_packview(
        pack.path(), "tap esc\nwait 400\n",
        {"--screen", (work / "screen.bin").string(), "--fail-alloc", n});
    EXPECT_EQ(run.status, 0) << run.stderr_text;
    ASSERT_TRUE(run.final);
    EXPECT_FALSE(run.final->cursor_visible);
    EXPECT_EQ(run.final->cells,
              std::vector<uint8_t>(screen.begin(), screen.end()));
    for (const Frame& f : run.frames) {
      ASSERT_EQ(f.screen(), run.final->cells) << "frame " << f.number;
    }
  }
}

}  // namespace
}  // namespace headless_run
