// The headless back-end driving a machine: start screen, key script timing,
// frame log, and the ends that keep a test from hanging.
#include "platform/headless/headless_backend.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/pc.h"
#include "services/host_files.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Starts the back-end from files written beforehand, then drives the machine through the calls a
// program makes, such as kbhit, getch and vgastatus. HeadlessMachine sets things up in a fixed
// order: back-end, machine, make_current, attach. The calls let retraces pass, which bring the
// script's bytes to the handler on vector 9 and put frames in the log. Once a script is spent, a
// program that goes on waiting or polling is ended by a ProgramExit with status 3, which the tests
// catch.
fs::path TempDir(const std::string& name) {
  return test_support::empty_folder(fs::path(testing::TempDir()) /
                                    ("headless_" + name));
}

// A reference to the support function itself, so calls go straight to it with no wrapper.
constexpr auto& Lines = test_support::read_lines;

// A machine on a headless back-end, made current for the test's length.
class HeadlessMachine {
 public:
  // The back-end comes first because the machine takes a pointer to it. A gtest ASSERT cannot be
  // used in a constructor, so a failed start is only recorded here, and the check before attach
  // keeps it from going through a null pointer.
  explicit HeadlessMachine(const pc::BackendSettings& settings) {
    std::string why;
    backend_ = pc::make_headless_backend(settings, &why);
    EXPECT_NE(backend_, nullptr) << why;
    machine_ = std::make_unique<pc::Machine>(backend_.get());
    pc::Machine::make_current(machine_.get());
    if (backend_) backend_->attach(*machine_);
  }
  // Runs before the members are destroyed, so the current machine is cleared while machine_ still
  // exists.
  ~HeadlessMachine() { pc::Machine::make_current(nullptr); }
  pc::Machine& machine() { return *machine_; }
  pc::Backend& backend() { return *backend_; }

 private:
  // Declared before machine_ and so destroyed after it: the machine's pointer to the back-end
  // holds for its whole life.
  std::unique_ptr<pc::Backend> backend_;
  std::unique_ptr<pc::Machine> machine_;
};

struct StartCase {
  const char* name;
  std::string keys;    // written to a file when not empty
  std::string screen;  // likewise
  bool screen_is_folder;
  std::string want_error;  // a part of the reason; empty: starts
};

// Found by gtest through argument-dependent lookup; a failure then shows the case's name instead
// of its raw contents.
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class Start : public testing::TestWithParam<StartCase> {};

TEST_P(Start, RefusesWhatCannotBeUsed) {
  const StartCase& c = GetParam();
  const fs::path dir = TempDir(c.name);
  pc::BackendSettings settings;
  settings.files = &pc::posix_host_files();
  if (!c.keys.empty()) {
    settings.keys_file = (dir / "keys.txt").string();
    // The stream is a temporary that closes at the end of the statement, so the script is on disk
    // before the back-end opens it.
    std::ofstream(settings.keys_file) << c.keys;
  }
  if (c.screen_is_folder) {
    settings.screen_file = dir.string();
  } else if (!c.screen.empty()) {
    settings.screen_file = (dir / "screen.bin").string();
    // Binary mode keeps the byte count exact, which the cases of 3999 and 4001 bytes around the
    // wanted 4000 depend on.
    std::ofstream(settings.screen_file, std::ios::binary) << c.screen;
  }
  std::string why;
  const auto backend = pc::make_headless_backend(settings, &why);
  if (c.want_error.empty()) {
    EXPECT_NE(backend, nullptr) << why;
  } else {
    EXPECT_EQ(backend, nullptr);
    // Only a part is compared, as the full reason may hold a folder path that differs between
    // machines.
    EXPECT_NE(why.find(c.want_error), std::string::npos) << why;
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, Start,
    testing::Values(
        StartCase{"Good", "tap esc\n", std::string(4000, 'x'), false, ""},
        StartCase{"BadScriptLine", "wait 1\nhop\n", "", false,
                  "keys.txt, line 2: unknown command 'hop'"},
        StartCase{"ShortScreen", "", std::string(3999, 'x'), false,
                  "holds 3999 bytes, not 4000"},
        StartCase{"LongScreen", "", std::string(4001, 'x'), false,
                  "more than 4000 bytes"},
        StartCase{"ScreenIsAFolder", "", "", true, "is a folder"}),
    [](const testing::TestParamInfo<StartCase>& info) {
      // gtest makes this part of the test's name, so it must be unique in the table and hold only
      // letters, digits and underscores.
      return std::string(info.param.name);
    });
// clang-format on

TEST(Start, MissingFilesAndUnwritableLog) {
  pc::BackendSettings settings;
  settings.files = &pc::posix_host_files();
  std::string why;
  settings.keys_file = "/nonexistent/keys.txt";
  EXPECT_EQ(pc::make_headless_backend(settings, &why), nullptr);
  EXPECT_NE(why.find("cannot read key script /nonexistent/keys.txt"),
            std::string::npos)
      << why;
  // Clears the bad key script, which would otherwise still be there to fail, so that the log is
  // the only thing wrong. The reset drops files as well, hence the next line.
  settings = {};
  settings.files = &pc::posix_host_files();
  settings.frame_log = "/nonexistent/frames.jsonl";
  EXPECT_EQ(pc::make_headless_backend(settings, &why), nullptr);
  EXPECT_NE(why.find("cannot write frame log"), std::string::npos) << why;
}

TEST(Attach, DefaultShellScreenOrTheGivenOne) {
  {
    // The inner block ends this machine before the second one starts. Its destructor leaves no
    // machine current, which would break the second if it ran later.
    HeadlessMachine hm({});
    EXPECT_EQ(std::string(pc::txtscr, pc::txtscr + 2), "u\x07");
    EXPECT_EQ(pc::wherex(), 1);
    EXPECT_EQ(pc::wherey(), 2);
  }
  const fs::path dir = TempDir("attach");
  pc::BackendSettings settings;
  settings.files = &pc::posix_host_files();
  settings.screen_file = (dir / "screen.bin").string();
  // 80 columns by 25 rows at two bytes a cell make 4000. The first and last bytes are checked
  // below to show that the whole screen was copied.
  std::string screen(4000, '\x1F');
  screen[0] = 'S';
  std::ofstream(settings.screen_file, std::ios::binary) << screen;
  settings.cursor_given = true;
  // One-based, as wherex and wherey report it; 80 and 25 are the last cell.
  settings.cursor_col = 80;
  settings.cursor_row = 25;
  HeadlessMachine hm(settings);
  EXPECT_EQ(pc::txtscr[0], 'S');
  EXPECT_EQ(pc::txtscr[3999], 0x1F);
  EXPECT_EQ(pc::wherex(), 80);
  EXPECT_EQ(pc::wherey(), 25);
}

// The order in which bytes reach vector 9, and at which frame.
std::vector<std::pair<uint8_t, uint64_t>>* arrivals = nullptr;
// An interrupt vector takes a plain function, so the list is reached through a global pointer,
// which must be set before any byte arrives. Each call reads one byte from the port and notes the
// frame count at that moment.
void RecordArrival() {
  arrivals->push_back(
      {pc::inportb(pc::kKeyboardData), pc::Machine::current().frames});
}

TEST(Script, BytesReachTheProgramAtItsNextCallAfterTheirRetrace) {
  const fs::path dir = TempDir("timing");
  pc::BackendSettings settings;
  settings.files = &pc::posix_host_files();
  settings.keys_file = (dir / "keys.txt").string();
  std::ofstream(settings.keys_file) << "bytes 11\ntap a\nwait 2\nbytes 22\n";
  HeadlessMachine hm(settings);
  std::vector<std::pair<uint8_t, uint64_t>> got;
  arrivals = &got;
  pc::setvect(pc::kKeyboardInterrupt, RecordArrival);

  // Brings both bytes due at retrace 0, the raw 0x11 and the press of "a", while the frame count
  // is still 0.
  pc::kbhit();  // retrace 0's bytes, before any frame
  EXPECT_EQ(got,
            (std::vector<std::pair<uint8_t, uint64_t>>{{0x11, 0}, {0x1E, 0}}));
  EXPECT_FALSE(hm.backend().input_exhausted());
  // Two calls make one retrace, so four calls reach frame 2. The release 0x9E, which is 0x1E +
  // 0x80, comes at frame 1, and the raw 0x22 after "wait 2" at frame 2.
  for (int i = 0; i < 4; ++i) pc::vgastatus();  // two whole retraces
  EXPECT_EQ(got, (std::vector<std::pair<uint8_t, uint64_t>>{
                     {0x11, 0}, {0x1E, 0}, {0x9E, 1}, {0x22, 2}}));
  EXPECT_TRUE(hm.backend().input_exhausted());
  // got is destroyed before hm, so the pointer must not outlive it.
  arrivals = nullptr;
}

TEST(Script, GetchEndsTheRunOnceTheScriptIsSpent) {
  const fs::path dir = TempDir("spent");
  pc::BackendSettings settings;
  settings.files = &pc::posix_host_files();
  settings.keys_file = (dir / "keys.txt").string();
  settings.frame_log = (dir / "frames.jsonl").string();
  std::ofstream(settings.keys_file) << "wait 5\ntap x\nwait 3\n";
  {
    HeadlessMachine hm(settings);
    EXPECT_EQ(pc::getch(), 'x');
    EXPECT_EQ(hm.machine().frames, 5u);
    try {
      // No key is left, so this call lets the last three retraces pass, from frame 5 to 8, and
      // then throws instead of returning.
      pc::getch();
      FAIL() << "getch returned";
    } catch (const pc::ProgramExit& exit) {
      EXPECT_EQ(exit.status, 3);
    }
    // The script's last wait still ran its course, frame by frame.
    EXPECT_EQ(hm.machine().frames, 8u);
    // Adds the exit line, the ninth after eight frames.
    hm.backend().finish(hm.machine().final_state(3));
  }
  const std::vector<std::string> lines = Lines(dir / "frames.jsonl");
  ASSERT_EQ(lines.size(), 9u);
  for (int n = 1; n <= 8; ++n)
    EXPECT_EQ(lines[n - 1].rfind("{\"frame\":" + std::to_string(n) + ",", 0),
              0u);
  EXPECT_EQ(lines[8].rfind("{\"exit\":3,\"cursor\":[1,2],", 0), 0u);
}

TEST(Script, RetraceClockEndsARunLeftGoing) {
  const fs::path dir = TempDir("clock");
  pc::BackendSettings settings;
  settings.files = &pc::posix_host_files();
  settings.keys_file = (dir / "keys.txt").string();
  settings.frame_log = (dir / "frames.jsonl").string();
  std::ofstream(settings.keys_file) << "wait 30\n";
  {
    HeadlessMachine hm(settings);
    int status = 0;
    try {
      // Polls without asking for a key, so only the exception can leave the loop. It comes at
      // frame 730, 700 past the script's end at 30.
      for (;;) pc::vgastatus();
    } catch (const pc::ProgramExit& exit) {
      status = exit.status;
    }
    EXPECT_EQ(status, 3);
    EXPECT_EQ(hm.machine().frames, 730u);
  }
  // Without finish, the log still holds every frame shown.
  EXPECT_EQ(Lines(dir / "frames.jsonl").size(), 730u);
}

}  // namespace
