// Helpers of the hostile-input tests: packview run as a child with a hang
// guard, packview run inside the test through the program runner with a hook
// on every displayed frame, the menu read off a frame without knowing what
// it should list, and the odd things a folder can hold. The includes are
// those the hostile suite's files build on.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "art/art.h"
#include "host/runner.h"
#include "palette/palette.h"
#include "platform/machine.h"
#include "program/program.h"
#include "tests/support/child_process.h"
#include "tests/support/headless_run.h"
#include "tests/support/menu_helpers.h"

namespace hostile {

using namespace headless_run;  // NOLINT: the shared run and log helpers

constexpr int kMenuReady = 100;  // retraces until the slide-in has settled
constexpr int kSlideOut = 120;   // enough retraces for the slide-out

// ---------------------------------------------------------------------------
// Screens and what a run must leave behind.

// A screen of every character and attribute, so that any cell the program
// fails to put back shows.
std::string busy_screen();

// The final line: status 0, the screen that was showing and the cursor where
// it was found, visible again.
void expect_clean_end(const RunResult& run, const std::string& screen,
                      std::pair<int, int> cursor);

// ---------------------------------------------------------------------------
// The menu read off a frame, with no catalogue to compare against.

struct Row {
  std::string name;   // the eight cells of the name column, spaces trimmed
  std::string title;  // the 32 cells of the title column, raw bytes
  uint8_t mark = 0;   // kind mark: 0x92 ANSI, 0xE1 BIN, space for none
};

struct Menu {
  std::vector<Row> rows;  // the eight list rows
  int highlighted = -1;
};

// True when the frame shows the menu at rest.
bool is_menu(const Frame& f);

Menu read_rows(const Frame& f);

// The text of a frame row as raw character bytes.
std::string row_text(const Frame& f, int row);

// True when all 26 rows of the frame are empty cells (character and
// attribute 0): a view of nothing.
bool is_blank(const Frame& f);

// ---------------------------------------------------------------------------
// packview as a child process.

struct ChildRun {
  std::vector<std::string> extra;  // options before the folder
  bool whole_log = true;  // false: only the final line and `pick` are read
  std::vector<int> pick;  // frames to read when not the whole log
  // A hang guard, not a speed check: the child gets SIGALRM after this long.
  unsigned guard_seconds = 120;
};

// The final line of the frame log and the frames in `pick`, read without
// parsing the rest: run.frames gets the picked frames in log order (so
// run.frame(n) does not apply; look them up by Frame::number).
void read_some_lines(const fs::path& path, const std::vector<int>& pick,
                     RunResult& run);

// Options that show `screen_file` at start, and the cursor at `cursor` when
// given ("COL,ROW").
ChildRun with_screen(const fs::path& screen_file,
                     const std::string& cursor = "");

RunResult run_child(const fs::path& pack, const std::string& keys,
                    const ChildRun& how = {});

// ---------------------------------------------------------------------------
// packview inside the test, through the program runner and the real program,
// with a hook called after every displayed frame.

using FrameHook = std::function<void(uint64_t frame, pc::Machine& machine)>;

struct InProcessRun : RunResult {
  // DosFiles::bytes_read() as each frame was shown: entry i is frame i + 1.
  std::vector<uint64_t> bytes_read;
  uint64_t total_bytes_read = 0;
  double seconds = 0;  // wall time of the whole run
};

InProcessRun run_in_process(const fs::path& pack, const std::string& keys,
                            FrameHook hook,
                            const std::vector<std::string>& extra = {});

// ---------------------------------------------------------------------------
// Root reads every file whatever its mode. While one of these lives, the
// process gives up the two capabilities that let it, so that a file of mode
// 000 cannot be opened; ok() is false when that could not be arranged.
class WithoutReadOverride {
 public:
  WithoutReadOverride();
  ~WithoutReadOverride();
  WithoutReadOverride(const WithoutReadOverride&) = delete;
  WithoutReadOverride& operator=(const WithoutReadOverride&) = delete;

  // True when `path`, made unreadable, really cannot be opened now.
  static bool unreadable(const fs::path& path);

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2] = {};
  bool changed_ = false;
};

// ---------------------------------------------------------------------------
// Odd things in a folder.

// A socket bound at `path`; the name stays after the descriptor is closed.
bool make_socket(const fs::path& path);

// A sparse file of `size` bytes that begins with `head` and ends with
// `tail`; false when the file system will not hold it.
bool make_sparse(const fs::path& path, int64_t size, const std::string& head,
                 const std::string& tail);

// The title column of a menu row for an entry whose SAUCE title is `title`:
// its first 25 bytes, then the zero bytes of the unused part.
std::string shown_title(const std::string& title);

// The title column of an entry that got the placeholder texts.
std::string placeholder_title();

}  // namespace hostile
