// The settings file: where it lies, what a line may hold, and how it meets
// the command line in a real run.
#include "host/settings_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/command_line.h"
#include "tests/support/headless_run.h"

namespace host {
namespace {

using headless_run::RunResult;
using test_support::TempDir;
using test_support::write_bytes;

// Exercises the settings file at two levels. The earlier tests call settings_path, read_settings
// and parse_command_line directly and check the CommandLine they fill or the error text they
// leave. The SettingsRun tests start the whole program with XDG_CONFIG_HOME redirected and judge
// it by its exit status, stderr and frames. Order matters in both: the file is read into a
// CommandLine first and the arguments are parsed into the same object afterwards, so the arguments
// can override it.
TEST(SettingsPath, PrefersXdgConfigHomeThenHome) {
  struct Case {
    const char* xdg;
    const char* home;
    std::string path;
  };
  // An empty or relative XDG value counts as unset, so "relative" with home /home/u still gives
  // the path under /home/u/.config. With neither variable the path is empty.
  const Case cases[] = {
      {"/cfg", "/home/u", "/cfg/packview/packview.conf"},
      {nullptr, "/home/u", "/home/u/.config/packview/packview.conf"},
      {"", "/home/u", "/home/u/.config/packview/packview.conf"},
      {"relative", "/home/u", "/home/u/.config/packview/packview.conf"},
      {nullptr, nullptr, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(settings_path(c.xdg, c.home), c.path)
        << (c.xdg ? c.xdg : "(unset)");
}

TEST(ReadSettings, TakesLongOptionsWithCommentsAndBlankLines) {
  TempDir dir("settings");
  const auto file = dir / "packview.conf";
  // One file mixes the accepted forms: a comment line, a blank line, indentation, a trailing
  // comment, a value after a space and a value after an equals sign. The last line ends in CR LF,
  // and the CR must not spoil the value.
  write_bytes(file,
              "# my defaults\n\n  --modern   # browse\n--decoder standard\n"
              "--cursor=3,4\r\n");
  CommandLine cl;
  std::string error;
  ASSERT_TRUE(read_settings(file.string(), &cl, &error)) << error;
  EXPECT_TRUE(cl.modern);
  EXPECT_EQ(cl.decoder, art::DecoderMode::kStandard);
  EXPECT_EQ(cl.settings.cursor_col, 3);
  // A missing file is no error: reading succeeds and a fresh CommandLine keeps its defaults.
  CommandLine untouched;
  EXPECT_TRUE(
      read_settings((dir / "absent.conf").string(), &untouched, &error));
  EXPECT_FALSE(untouched.modern);
}

// The cell width and shape: the piece's unless the file or the command line
// chose, the command line's last word winning.
TEST(ReadSettings, LetterSpacingAndAspectFollowThePieceUnlessChosen) {
  struct Case {
    const char* file;
    std::vector<std::string> args;
    int width_for_nine, width_for_eight;  // a piece asking 9 dots, or 8
    bool stretched_for_legacy, stretched_for_square;
  };
  // Width and aspect are settled separately. In the fourth case the file says --8dot and
  // --no-aspect and the arguments only --9dot, so the width becomes 9 while the aspect stays off.
  const Case cases[] = {
      {"", {}, 9, 8, true, false},
      {"--9dot\n--aspect\n", {}, 9, 9, true, true},
      {"--9dot\n--aspect\n", {"--8dot", "--no-aspect"}, 8, 8, false, false},
      {"--8dot\n--no-aspect\n", {"--9dot"}, 9, 9, false, false},
      {"", {"--9dot", "--8dot", "--no-aspect", "--aspect"}, 8, 8, true, true},
  };
  TempDir dir("settings");
  const auto file = dir / "packview.conf";
  for (const Case& c : cases) {
    // The argument count tells apart cases with the same file text, such as the two whose file is
    // empty.
    SCOPED_TRACE(std::string(c.file) + " then " +
                 std::to_string(c.args.size()));
    write_bytes(file, c.file);
    CommandLine cl;
    std::string error;
    ASSERT_TRUE(read_settings(file.string(), &cl, &error)) << error;
    ASSERT_TRUE(parse_command_line(c.args, &cl, &error)) << error;
    EXPECT_EQ(pc::cell_width_for(cl.settings, 9), c.width_for_nine);
    EXPECT_EQ(pc::cell_width_for(cl.settings, 8), c.width_for_eight);
    EXPECT_EQ(pc::stretched_for(cl.settings, true), c.stretched_for_legacy);
    EXPECT_EQ(pc::stretched_for(cl.settings, false), c.stretched_for_square);
  }
}

TEST(ReadSettings, ABadLineIsReportedWithItsNumber) {
  const char* bad_lines[] = {
      "modern",
      "--no-such-option",
      "--decoder=weird",
      "--export a b.png",
      "--help",
      "--",
      "--modern=yes",
      "--keys",
      // Actions, which belong on the command line, and a folder.
      "--export=FILE",
      "--search sky",
      "--search=sky",
      "--index",
      "--reindex",
      "--report",
      "--fail-alloc 3",
      "--modern /tmp",
  };
  TempDir dir("bad");
  const auto file = dir / "packview.conf";
  for (const char* bad : bad_lines) {
    write_bytes(file, std::string("# fine\n--modern\n") + bad + "\n");
    CommandLine cl;
    std::string error;
    EXPECT_FALSE(read_settings(file.string(), &cl, &error)) << bad;
    EXPECT_EQ(error.find(file.string() + ":3: "), 0u) << error;
  }
}

// Runs packview headless with XDG_CONFIG_HOME pointing at a folder whose
// settings file holds `settings`.
class SettingsRun : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    had_old_ = old != nullptr;
    if (had_old_) old_ = old;
    std::filesystem::create_directories(config_.path() / "packview");
    ::setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
    write_bytes(art_ / "piece.ans", "hello");
  }
  void TearDown() override {
    if (had_old_) {
      ::setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
    } else {
      ::unsetenv("XDG_CONFIG_HOME");
    }
  }
  RunResult Run(const std::string& settings,
                const std::vector<std::string>& extra) {
    write_bytes(config_.path() / "packview" / "packview.conf", settings);
    return headless_run::run_packview(art_.path(), "wait 90\ntap esc\n", extra);
  }
  // Modern mode's status line names the folder and the place in it.
  static bool ShowsModernMenu(const RunResult& run) {
    if (run.frames.size() < 90) return false;
    const auto& f = run.frame(90);
    std::string row;
    for (int c = 0; c < 80; ++c) row += static_cast<char>(f.ch(23, c));
    return row.find("1 of 1") != std::string::npos;
  }

  // Separate folders keep the configuration out of the browsed folder, whose single piece gives
  // the "1 of 1" looked for above.
  TempDir config_{"config"};
  TempDir art_{"art"};
  bool had_old_ = false;
  std::string old_;
};

TEST_F(SettingsRun, TheFileSetsTheDefaultAndTheCommandLineWins) {
  RunResult run = Run("--modern\n", {});
  EXPECT_EQ(run.status, 0) << run.stderr_text;
  EXPECT_TRUE(ShowsModernMenu(run));

  run = Run("--modern\n", {"--classic"});
  EXPECT_EQ(run.status, 0) << run.stderr_text;
  EXPECT_FALSE(ShowsModernMenu(run)) << "--classic undoes the file";

  // A key script in the file gives way to the command line's.
  run = Run("--modern\n--keys /nonexistent/keys\n", {});
  EXPECT_EQ(run.status, 0) << run.stderr_text;
  EXPECT_TRUE(ShowsModernMenu(run));
}

TEST_F(SettingsRun, ABadLineStopsTheRunWithStatus2) {
  const RunResult run = Run("--modern\n\n--frobnicate\n", {});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(
      run.stderr_text.find("packview.conf:3: unknown option '--frobnicate'"),
      std::string::npos)
      << run.stderr_text;
  EXPECT_TRUE(run.frames.empty());
  // --classic leaves the file unread, bad line and all.
  EXPECT_EQ(Run("--frobnicate\n", {"--classic"}).status, 0);
}

// A settings file of 1 MiB is read; one byte more is refused with a
// message, before any of it is read.
TEST(ReadSettings, AFileBeyondOneMebibyteIsRefused) {
  TempDir dir("large");
  const auto file = dir / "packview.conf";
  for (const size_t extra : {size_t{0}, size_t{1}}) {
    SCOPED_TRACE(extra);
    std::string text = "--modern\n";
    const std::string comment = "# " + std::string(97, 'x') + "\n";
    while (text.size() + comment.size() <= (size_t{1} << 20)) text += comment;
    text += std::string((size_t{1} << 20) - text.size() - 1, '#') + "\n";
    text += std::string(extra, '\n');
    ASSERT_EQ(text.size(), (size_t{1} << 20) + extra);
    write_bytes(file, text);
    CommandLine cl;
    std::string error;
    EXPECT_EQ(read_settings(file.string(), &cl, &error), extra == 0) << error;
    if (extra > 0) {
      EXPECT_NE(error.find("larger than 1 MiB"), std::string::npos) << error;
    }
  }
}

}  // namespace
}  // namespace host
