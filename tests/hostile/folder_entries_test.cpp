// Folders that hold more than ordinary files: FIFOs, sockets, folders and
// links named like art. packview runs over each on the headless back-end;
// only the ordinary files may be listed, and nothing may hold the run up.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/hostile_support.h"

namespace hostile {
namespace {

// Each case builds a folder in a temporary directory, and the one parameterized test runs packview
// on it as a child process with scripted keys. The builder runs first, because the child scans
// what it leaves behind; a builder that returns false skips the case instead of failing it. The
// menu is then compared with the expected list twice, once when it is ready and once after the
// Enter and Esc, so opening an entry must leave list and position unchanged.
struct FolderCase {
  const char* label;
  std::function<bool(const fs::path&)> make;  // false: cannot be made here
  std::vector<Listed> listed;                 // the menu, in order
};

bool fifo(const fs::path& p) { return mkfifo(p.c_str(), 0644) == 0; }
// The target need not exist, and a relative one resolves from the folder that holds the link, not
// from the test's working directory. Failure comes back as false rather than as an exception.
bool link_to(const fs::path& p, const std::string& target) {
  std::error_code ec;
  fs::create_symlink(target, p, ec);
  return !ec;
}
void art(const fs::path& p, const std::string& text) {
  write_bytes(p, "\x1b[1;32m" + text + "\r\n");
}

// In the expected lists the number is 0 for .ANS files and 1 for .BIN files.
const FolderCase kCases[] = {
    {"Fifos",
     [](const fs::path& d) {
       art(d / "A.ANS", "plain art");
       return fifo(d / "X.ANS") && fifo(d / "X.BIN") && fifo(d / "y.ans");
     },
     {{"A.ANS", 0}}},
    {"Sockets",
     [](const fs::path& d) {
       write_bytes(d / "B.BIN", bin_picture(4000));
       return make_socket(d / "S.ANS") && make_socket(d / "T.BIN");
     },
     {{"B.BIN", 1}}},
    {"FoldersNamedLikeArt",
     [](const fs::path& d) {
       art(d / "A.ANS", "plain art");
       fs::create_directory(d / "X.ANS");
       fs::create_directory(d / "D.BIN");
       // Would show up in the menu if the scan descended into folders.
       art(d / "X.ANS" / "INSIDE.ANS", "not in this folder");
       return true;
     },
     {{"A.ANS", 0}}},
    {"LinksToDevices",
     [](const fs::path& d) {
       art(d / "A.ANS", "plain art");
       // Reads of /dev/zero and /dev/urandom never reach an end, while /dev/null is empty at once.
       return link_to(d / "Z.ANS", "/dev/zero") &&
              link_to(d / "U.BIN", "/dev/urandom") &&
              link_to(d / "N.ANS", "/dev/null") &&
              link_to(d / "R.ANS", "/dev/urandom");
     },
     {{"A.ANS", 0}}},
    {"BrokenLinks",
     [](const fs::path& d) {
       art(d / "A.ANS", "plain art");
       // One missing target, a link to itself and a two-link cycle; HERE.BIN and UP.ANS do
       // resolve, but to folders.
       return link_to(d / "GONE.ANS", "nothing-here.ans") &&
              link_to(d / "SELF.ANS", "SELF.ANS") &&
              link_to(d / "P.ANS", "Q.ANS") && link_to(d / "Q.ANS", "P.ANS") &&
              link_to(d / "HERE.BIN", ".") && link_to(d / "UP.ANS", "..");
     },
     {{"A.ANS", 0}}},
    {"LinkToArtIsArt",
     [](const fs::path& d) {
       art(d / "A.ANS", "plain art");
       return link_to(d / "LINKED.ANS", "A.ANS");
     },
     {{"A.ANS", 0}, {"LINKED.ANS", 0}}},
    {"DotFilesAreHidden",
     [](const fs::path& d) {
       art(d / "A.ANS", "plain art");
       art(d / ".HIDDEN.ANS", "hidden");
       // A name that is nothing but an extension would pass a test of its ending alone.
       art(d / ".ANS", "hidden");
       write_bytes(d / ".BIN", bin_picture(4000));
       return true;
     },
     {{"A.ANS", 0}}},
    {"NothingButOddThings",
     [](const fs::path& d) {
       // With an empty list, Enter has nothing to open, yet the same two menu checks apply.
       fs::create_directory(d / "D.ANS");
       return fifo(d / "F.ANS") && make_socket(d / "S.BIN") &&
              link_to(d / "Z.BIN", "/dev/zero") &&
              link_to(d / "L.ANS", "L.ANS");
     },
     {}},
};

// Names the case in test names and messages.
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.label; }

class FolderEntries : public testing::TestWithParam<FolderCase> {};

// The menu lists exactly the ordinary files; the first entry opens and
// closes; Esc ends the run cleanly.
TEST_P(FolderEntries, OnlyOrdinaryFilesAreListed) {
  const FolderCase& c = GetParam();
  TempDir pack;
  if (!c.make(pack.path()))
    GTEST_SKIP() << "cannot make " << c.label << " here";

  Script script;
  script.wait(kMenuReady).tap("enter").wait(30).tap("esc").wait(30);
  const int back_in_menu = script.now();
  script.tap("esc").wait(kSlideOut);

  const std::string screen = busy_screen();
  write_bytes(pack / ".screen", screen);
  const RunResult run = run_child(pack.path(), script.text(),
                                  with_screen(pack / ".screen", "7,3"));
  expect_clean_end(run, screen, {7, 3});
  // Stops here if the run ended early, before the loop asks for a frame that was not recorded.
  ASSERT_GE(static_cast<int>(run.frames.size()), back_in_menu);
  for (int frame : {kMenuReady, back_in_menu}) {
    std::string why;
    const auto shown = read_menu(run.frame(frame), c.listed, &why);
    ASSERT_TRUE(shown.has_value()) << why;
    EXPECT_EQ(shown->off, 0);
    EXPECT_EQ(shown->y, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Hostile, FolderEntries, testing::ValuesIn(kCases),
                         [](const auto& info) {
                           // Becomes part of the test's name, so labels must be unique and hold
                           // only letters and digits.
                           return std::string(info.param.label);
                         });

}  // namespace
}  // namespace hostile
