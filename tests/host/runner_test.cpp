// The runner and the command line: stub programs run through
// run_packview on the headless back-end, and packview itself for the
// command line's exit statuses.
#include "host/runner.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "host/command_line.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Runs small stub programs inside the test process through host::run_packview on the headless
// back-end, and the built packview through the shell where its own exit status or choice of
// back-end matters. A stub reports through its return value, the text it leaves on the screen and
// program_calls; the tests read these back as the run's status, the frame log's lines and captured
// stderr. program_calls and the interrupt vectors outlive a run, so each test that reads the
// counter sets it to zero first. Each test that needs files works in a folder named for it.
fs::path TempDir(const std::string& name) {
  return test_support::empty_folder(fs::path(testing::TempDir()) /
                                    ("runner_" + name));
}

// A reference to the function itself, so Lines(path) calls read_lines directly without a wrapper.
constexpr auto& Lines = test_support::read_lines;

// Takes the arguments without the program's name and by value, since it puts "packview" in front.
// The insertion comes before argv_of because it moves the strings, and args has to stay alive
// until the run returns.
int RunPackview(std::vector<std::string> args, int (*program)()) {
  args.insert(args.begin(), "packview");
  std::vector<char*> argv = test_support::argv_of(args);
  return host::run_packview(static_cast<int>(args.size()), argv.data(),
                            program);
}

// ---------------------------------------------------------------------------
// Stub programs.

int program_calls = 0;

// Writes a line, waits three frames, then returns the key it reads.
int WriteWaitAndRead() {
  ++program_calls;
  // A hidden cursor is what makes the frames log "cursor":null.
  pc::_setcursortype(pc::NOCURSOR);
  const char* text = "STUB";
  // A row is 80 cells of two bytes, so 160 * 5 is the start of the sixth row: S goes to byte 800,
  // T to 802. The odd bytes, the attributes, stay as they were.
  for (int i = 0; text[i]; ++i) pc::txtscr[160 * 5 + 2 * i] = text[i];
  for (int i = 0; i < 3; ++i) {
    // Waits for a retrace to begin, and the loop after it for that retrace to end. With the first
    // wait alone, all three passes could fall within one retrace and count as a single frame.
    while (!(pc::vgastatus() & pc::kRetraceBit)) {
    }
    while (pc::vgastatus() & pc::kRetraceBit) {
    }
  }
  const int key = pc::getch();
  // The cursor comes back and moves only after the last frame, so column 7, row 9 shows up in the
  // log's final line and not in the frames.
  pc::_setcursortype(pc::NORMALCURSOR);
  pc::gotoxy(7, 9);
  // The expected key gives status 0; another key becomes the status itself, so a wrong key shows
  // in the failure.
  return key == 'q' ? 0 : key;
}

// Puts its own routine on vector 9 and waits for keys that never come.
void SwallowingRoutine() {}
int LeavesItsRoutineAndWaits() {
  // The routine is not put back here: the test checks that the run does so when it ends inside
  // getch.
  pc::setvect(pc::kKeyboardInterrupt, SwallowingRoutine);
  return pc::getch();
}

// Reports the first file of its folder and whether allocations succeed.
int ListsAndAllocates() {
  pc::ffblk blk;
  // Status 10 stands apart from the 20 to 23 below, so a folder without a match is not taken for a
  // failed allocation.
  if (pc::findfirst("*.ANS", &blk, pc::FA_NORMAL) != 0) return 10;
  pc::clrscr();
  // Written from the top left of the cleared screen, so the name opens the first text row of the
  // final log line.
  for (int i = 0; blk.ff_name[i]; ++i) pc::txtscr[2 * i] = blk.ff_name[i];
  void* a = pc::malloc(64000);
  void* b = pc::malloc(4000);
  // One bit for each block: 1 when the first fails, 2 when the second does. With only the second
  // refused the program returns 20 + 0 + 2 = 22.
  const int status = (a ? 0 : 1) + (b ? 0 : 2);
  pc::farfree(a);
  pc::farfree(b);
  return 20 + status;
}

// Counts its calls so that a test can tell a run refused at the start from one that reached the
// program. Its status 0 also differs from the 1 or 2 of a refusal.
int NeverRuns() {
  ++program_calls;
  return 0;
}

// ---------------------------------------------------------------------------

TEST(Runner, HeadlessRunWritesTheFrameLog) {
  const fs::path dir = TempDir("log");
  // The stream is a temporary, closed at the end of this statement, so the script is wholly on
  // disk before the run reads it.
  std::ofstream(dir / "keys.txt") << "wait 1\ntype q\n";
  const fs::path log = dir / "frames.jsonl";
  program_calls = 0;
  const int status =
      RunPackview({"--backend=headless", "--keys", (dir / "keys.txt").string(),
                   "--frame-log", log.string()},
                  WriteWaitAndRead);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(program_calls, 1);

  const std::vector<std::string> lines = Lines(log);
  ASSERT_EQ(lines.size(), 4u) << "three frames and the final line";
  // A frame has 16 palette entries of six hex digits and 26 rows, one more than the 25 of the
  // final line. A row of cells is 320 hex digits: 80 cells of two bytes, two digits a byte.
  const std::regex frame(R"(\{"frame":(\d+),"start":0,"scan":0,"cursor":null,)"
                         R"("dac":\[("[0-9a-f]{6}",){15}"[0-9a-f]{6}"\],)"
                         R"("text":\[(".{80}",){25}".{80}"\],)"
                         R"("cells":\[("[0-9a-f]{320}",){25}"[0-9a-f]{320}"\],)"
                         R"("blink":true\})");
  // Frames are numbered from 1 and the lines from 0, so frame n is lines[n - 1].
  for (int n = 1; n <= 3; ++n) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[n - 1], m, frame)) << lines[n - 1];
    EXPECT_EQ(m[1], std::to_string(n));
  }
  // The stub does not clear the screen, so the prompt that stood there before it is still in the
  // first frame. The quote in front ties the match to the start of a row.
  EXPECT_NE(lines[0].find("\"user@packview:~/art$ packview "),
            std::string::npos);
  EXPECT_NE(lines[0].find("\"STUB    "), std::string::npos);
  const std::regex last(
      R"(\{"exit":0,"cursor":\[7,9\],"cursor_visible":true,)"
      R"("text":\[(".{80}",){24}".{80}"\],)"
      R"("cells":\[("[0-9a-f]{320}",){24}"[0-9a-f]{320}"\]\})");
  // The final line has its own form: the exit status, and the cursor as the stub left it, shown at
  // column 7, row 9.
  EXPECT_TRUE(std::regex_match(lines[3], last)) << lines[3];
}

TEST(Runner, ExhaustedScriptEndsWithStatusThreeAndTheRoutineBack) {
  const fs::path dir = TempDir("exhausted");
  const fs::path log = dir / "frames.jsonl";
  testing::internal::CaptureStderr();
  // No --keys is given, so the stub's first wait for a key already finds the script at its end.
  const int status =
      RunPackview({"--backend", "headless", "--frame-log", log.string()},
                  LeavesItsRoutineAndWaits);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 3);
  EXPECT_EQ(err, "packview: key script exhausted\n");
  const std::vector<std::string> lines = Lines(log);
  // The stub waits for no retrace before its getch, so the log holds the final line and no frame.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("{\"exit\":3,", 0), 0u);
  // Read after the run has returned: the stub's routine must be gone from the vector although the
  // stub never restored it.
  EXPECT_EQ(pc::getvect(pc::kKeyboardInterrupt),
            &pc::Machine::bios_keyboard_routine);
}

TEST(Runner, FolderAndFailedAllocation) {
  const fs::path dir = TempDir("folder");
  // The name is in mixed case on purpose: the stub searches for *.ANS and must get it back as
  // ART.ANS.
  std::ofstream(dir / "Art.ans") << "x";
  const fs::path log = dir / "frames.jsonl";
  EXPECT_EQ(RunPackview({"--backend=headless", "--frame-log", log.string(),
                         dir.string()},
                        ListsAndAllocates),
            20);
  const std::vector<std::string> lines = Lines(log);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("\"text\":[\"ART.ANS "), std::string::npos);
  // The same folder with the second allocation made to fail: the first block still succeeds, so
  // the status is 22 and not 21 or 23.
  EXPECT_EQ(RunPackview({"--backend=headless", "--fail-alloc=2", dir.string()},
                        ListsAndAllocates),
            22);
}

TEST(Runner, ScreenSizesAtTheEdgesAreTaken) {
  const fs::path dir = TempDir("edges");
  // Without a matching file the stub would return 10; with it, 20 shows that the size was taken
  // and the program ran to its end.
  std::ofstream(dir / "Art.ans") << "x";
  for (const char* size : {"256x120", "80x25"}) {
    EXPECT_EQ(
        RunPackview({"--backend=headless", "--screen-size", size, dir.string()},
                    ListsAndAllocates),
        20)
        << size;
  }
}

// The slideshow's seed from 0 to 4294967295 (SeedPastItsEdgesIsRefused).
TEST(Runner, SeedsAtTheEdgesAreTaken) {
  const fs::path dir = TempDir("seeds");
  std::ofstream(dir / "Art.ans") << "x";
  // 4294967295 is the largest value of 32 bits; one more is a row of the refusal table.
  for (const char* seed : {"0", "4294967295"}) {
    EXPECT_EQ(RunPackview({"--backend=headless", "--shuffle", "--seed", seed,
                           dir.string()},
                          ListsAndAllocates),
              20)
        << seed;
  }
}

// One refused command line. The arguments leave out the program's name, which RunPackview adds,
// and name also becomes part of the test's name.
struct RefusalCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string err;  // the start of stderr
};

// googletest finds this by the argument's type and prints the row's name in its messages instead
// of the bytes of the struct.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

// Holds no state of its own; it only carries the row to the test body.
class Refusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, StatusAndMessageWithoutRunning) {
  const RefusalCase& c = GetParam();
  program_calls = 0;
  testing::internal::CaptureStderr();
  const int status = RunPackview(c.args, NeverRuns);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, c.status);
  // Finding the text at position 0 means that the message starts with it, so a row may leave out
  // the tail, such as the list of options after "usage: packview".
  EXPECT_EQ(err.rfind(c.err, 0), 0u) << err;
  // Exactly one newline: the whole refusal is a single line, also the part the row does not spell
  // out.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(program_calls, 0);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, Refusal,
    testing::Values(
        RefusalCase{"UnknownOption", {"--colour"}, 2,
                    "packview: unknown option '--colour'; usage: packview"},
        RefusalCase{"ShortOption", {"-x"}, 2, "packview: unknown option '-x'"},
        RefusalCase{"BadBackend", {"--backend=vga"}, 2,
                    "packview: --backend wants headless, window or "
                    "terminal, not 'vga'"},
        RefusalCase{"MissingValue", {"--keys"}, 2,
                    "packview: --keys needs FILE"},
        RefusalCase{"SwitchWithValue", {"--9dot=yes"}, 2,
                    "packview: --9dot takes no value"},
        RefusalCase{"CursorOffScreen", {"--cursor", "81,1"}, 2,
                    "packview: --cursor wants COL,ROW"},
        // The largest and smallest screens are 256x120 and 80x25
        // (ScreenSizesAtTheEdgesAreTaken): one past either edge is refused.
        RefusalCase{"ScreenTooWide", {"--screen-size", "257x120"}, 2,
                    "packview: --screen-size wants COLSxROWS"},
        RefusalCase{"ScreenTooTall", {"--screen-size", "256x121"}, 2,
                    "packview: --screen-size wants COLSxROWS"},
        RefusalCase{"ScreenTooNarrow", {"--screen-size", "79x25"}, 2,
                    "packview: --screen-size wants COLSxROWS"},
        RefusalCase{"ScreenTooShort", {"--screen-size", "80x24"}, 2,
                    "packview: --screen-size wants COLSxROWS"},
        RefusalCase{"SeedPastItsEdgesIsRefused",
                    {"--seed", "4294967296"}, 2,
                    "packview: --seed wants N"},
        RefusalCase{"NegativeSeed", {"--seed", "-1"}, 2,
                    "packview: --seed wants N"},
        RefusalCase{"TwoFolders", {"a", "b"}, 2,
                    "packview: one folder, pack or file only"},
        RefusalCase{"NoSuchFolder",
                    {"--backend=headless", "/nonexistent/art"}, 1,
                    "packview: /nonexistent/art is not a readable folder"},
        RefusalCase{"BadKeyScript",
                    {"--backend=headless", "--keys", "/nonexistent/k"}, 1,
                    "packview: cannot read key script /nonexistent/k"}),
    [](const testing::TestParamInfo<RefusalCase>& info) {
      // googletest takes only letters, digits and underscores in these names and wants them
      // unique, which is why the rows are named without spaces.
      return std::string(info.param.name);
    });
// clang-format on

// The current folder is refused as a folder named on the command line is:
// deleted while current, or without the right to list it.
TEST(Runner, UnreadableCurrentFolderCannotStart) {
  // Kept before the loop, since the current folder can no longer be asked for once it has been
  // deleted.
  const fs::path home = fs::current_path();
  struct Case {
    const char* name;
    void (*spoil)(const fs::path& dir);
  };
  const Case cases[] = {
      {"deleted", [](const fs::path& dir) { fs::remove(dir); }},
      {"unlistable",
       [](const fs::path& dir) { fs::permissions(dir, fs::perms::none); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Root may list a folder whatever its permissions say, so this row could not fail as it
    // should.
    if (std::string(c.name) == "unlistable" && ::geteuid() == 0) continue;
    const fs::path dir = TempDir(c.name);
    fs::current_path(dir);
    // Spoiled only after it has become the current folder: a folder that is deleted or has no
    // permissions could not be entered.
    c.spoil(dir);
    program_calls = 0;
    testing::internal::CaptureStderr();
    const int status = RunPackview({"--backend=headless"}, NeverRuns);
    const std::string err = testing::internal::GetCapturedStderr();
    // Back home before the checks, so that the next row and later tests do not start in a spoiled
    // folder.
    fs::current_path(home);
    std::error_code ignored;
    // Gives the rights back so the folder can be emptied again. The deleted folder is no longer
    // there, and the error code keeps that from throwing.
    fs::permissions(dir, fs::perms::owner_all, ignored);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err, "packview: the current folder is not a readable folder\n");
    EXPECT_EQ(program_calls, 0);
  }
}

TEST(CommandLine, EveryOptionBothWays) {
  host::CommandLine a, b;
  std::string error;
  // Every value is joined to its option with an equals sign here and is a separate argument in the
  // second call; both must fill the same fields.
  ASSERT_TRUE(host::parse_command_line(
      {"--backend=terminal", "--keys=k", "--screen=s", "--cursor=3,4",
       "--frame-log=f", "--snap=5:x.png", "--snap=9:y.png", "--font=v.otb",
       "--9dot", "--aspect", "--fullscreen", "--fail-alloc=2", "art"},
      &a, &error))
      << error;
  ASSERT_TRUE(host::parse_command_line(
      {"--backend",   "terminal", "--keys",       "k",
       "--screen",    "s",        "--cursor",     "3,4",
       "--frame-log", "f",        "--snap",       "5:x.png",
       "--snap",      "9:y.png",  "--font",       "v.otb",
       "--9dot",      "--aspect", "--fullscreen", "--fail-alloc",
       "2",           "--",       "art"},
      &b, &error))
      << error;
  // Both results go through one set of checks, so the two spellings cannot drift apart unnoticed.
  for (const host::CommandLine* cl : {&a, &b}) {
    EXPECT_EQ(cl->backend, "terminal");
    EXPECT_EQ(cl->settings.keys_file, "k");
    EXPECT_EQ(cl->settings.screen_file, "s");
    EXPECT_TRUE(cl->settings.cursor_given);
    EXPECT_EQ(cl->settings.cursor_col, 3);
    EXPECT_EQ(cl->settings.cursor_row, 4);
    EXPECT_EQ(cl->settings.frame_log, "f");
    // A repeated --snap adds to the list in the order given, and each value is split at the colon:
    // 5:x.png becomes frame 5 and the file x.png.
    EXPECT_EQ(cl->settings.snaps,
              (std::vector<std::pair<uint64_t, std::string>>{{5, "x.png"},
                                                             {9, "y.png"}}));
    EXPECT_EQ(cl->settings.font_file, "v.otb");
    EXPECT_TRUE(cl->settings.nine_dot);
    EXPECT_TRUE(cl->settings.aspect);
    EXPECT_TRUE(cl->settings.fullscreen);
    EXPECT_EQ(cl->settings.fail_allocation, 2);
    EXPECT_EQ(cl->dir, "art");
  }
}

TEST(CommandLine, HelpNamesEveryOption) {
  const std::string help = host::help_text();
  // The newline and two spaces in front demand an entry of the option's own; a mention within
  // another option's text does not count.
  for (const char* option :
       {"--backend", "--keys", "--screen", "--cursor", "--frame-log", "--snap",
        "--font", "--9dot", "--8dot", "--aspect", "--no-aspect", "--fullscreen",
        "--fail-alloc", "--modern", "--classic", "--help", "--version"})
    EXPECT_NE(help.find(std::string("\n  ") + option), std::string::npos)
        << option;
}

// packview itself: what the command line alone decides.
int Shell(const std::string& args) {
  // Both output streams are thrown away, as only the exit status is of interest.
  const std::string command =
      std::string(PACKVIEW_BINARY) + " " + args + " >/dev/null 2>&1";
  const int raw = std::system(command.c_str());
  // The result of std::system is a wait status that holds an exit status only after a normal exit.
  // A run ended by a signal gives -1, which no exit status can equal.
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(Executable, ExitStatusesOfTheCommandLine) {
  // The statuses tell the outcomes apart: 0 for a question answered, 2 for a command line refused,
  // 1 for a run that cannot start, 3 for a key script at its end.
  EXPECT_EQ(Shell("--version"), 0);
  EXPECT_EQ(Shell("--help"), 0);
  EXPECT_EQ(Shell("--no-such-option"), 2);
  EXPECT_EQ(Shell("--backend=headless /nonexistent/folder"), 1);
  // No key ever comes: the menu's wait for one ends the run.
  EXPECT_EQ(Shell("--backend=headless " + TempDir("exe").string()), 3);
}

// Without --backend the window is tried first, then the terminal; when
// neither can run, the message says why each could not.
TEST(Executable, SaysWhyNoBackEndCouldBeChosen) {
#if defined(PACKVIEW_HAVE_WINDOW) && defined(PACKVIEW_HAVE_TERMINAL)
  struct Case {
    const char* environment;
    const char* window_reason;
  };
  // Each row breaks the window at another point: no display named, no module to load, and a
  // display named that does not answer. The last one counts on nothing serving display :99.
  const Case cases[] = {
      {"env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER",
       "no display for a window"},
      {"env DISPLAY=:99 PACKVIEW_MODULE_DIR=/nonexistent",
       "the window back-end cannot be loaded (/nonexistent/"},
      // The system's session bus keeps a block to the end once SDL has
      // looked for a display: not packview's leak.
      {"env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:99 "
       "ASAN_OPTIONS=detect_leaks=0",
       "no display answers at DISPLAY=:99, and"},
  };
  // One file serves all the rows, because the shell's 2> empties it before each run.
  const fs::path err = TempDir("choice") / "err.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment);
    // Input and output are /dev/null so that the terminal back-end has to refuse too, even when
    // the tests are started from a terminal.
    const std::string command = std::string(c.environment) + " " +
                                PACKVIEW_BINARY +
                                " . </dev/null >/dev/null 2>" + err.string();
    const int raw = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1);
    const std::vector<std::string> lines = Lines(err);
    ASSERT_EQ(lines.size(), 1u);
    // Only the start and the end of the line are checked; what stands between them, such as the
    // rest of the module's path, is left open.
    EXPECT_EQ(lines[0].rfind(std::string("packview: nowhere to show the "
                                         "screen: ") +
                                 c.window_reason,
                             0),
              0u)
        << lines[0];
    EXPECT_TRUE(
        lines[0].ends_with(", and standard input and output are not a terminal "
                           "(--backend=headless runs without one)"))
        << lines[0];
  }
#else
  GTEST_SKIP() << "this build lacks the window or the terminal back-end";
#endif
}

// Asked for by name, the window fails with what was really tried.
TEST(Executable, AWindowAskedForSaysWhichDisplayIsGone) {
#if defined(PACKVIEW_HAVE_WINDOW)
  const fs::path err = TempDir("window") / "err.txt";
  // ASAN_OPTIONS matters only to a build with AddressSanitizer, where a leak report would add
  // lines to stderr and change the exit status.
  const std::string command =
      std::string(
          "env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:99 "
          "ASAN_OPTIONS=detect_leaks=0 ") +
      PACKVIEW_BINARY + " --backend=window . </dev/null >/dev/null 2>" +
      err.string();
  const int raw = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1);
  // The whole of stderr is compared, so the message must be this one line, without the words about
  // the terminal that the automatic choice adds.
  EXPECT_EQ(Lines(err), std::vector<std::string>{
                            "packview: cannot open a window: no display "
                            "answers at DISPLAY=:99"});
#else
  GTEST_SKIP() << "this build lacks the window back-end";
#endif
}

}  // namespace
