// Files that are not what the scan found by the time they are opened, files
// that cannot be read, and files of several GiB. packview runs inside the
// test on the headless back-end, so that the folder can change at a given
// frame and the bytes the program reads can be counted.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/hostile_support.h"

namespace hostile {
namespace {

constexpr uint64_t kChangeFrame = 50;  // during the slide-in, after the scan
constexpr int kViewFrames = 30;

enum class Change { kNone, kDelete, kEmpty, kFifo, kFolder, kLock, kZero };
enum class Shows { kBlank, kOwnText };

struct Entry {
  const char* name;
  Change change;
  bool sealed;  // mode 000 from the start: no SAUCE record can be read
  Shows shows;
};

// In search order: the ANSI files, then the BIN files, each sorted by name.
// clang-format off
const Entry kEntries[] = {
    {"DELETED.ANS", Change::kDelete, false, Shows::kBlank},
    {"EMPTIED.ANS", Change::kEmpty,  false, Shows::kBlank},
    {"FIFO.ANS",    Change::kFifo,   false, Shows::kBlank},
    {"FOLDER.ANS",  Change::kFolder, false, Shows::kBlank},
    {"LOCKED.ANS",  Change::kLock,   false, Shows::kBlank},
    {"OK.ANS",      Change::kNone,   false, Shows::kOwnText},
    {"SEALED.ANS",  Change::kNone,   true,  Shows::kBlank},
    {"ZERO.ANS",    Change::kZero,   false, Shows::kBlank},
    {"DELETED.BIN", Change::kDelete, false, Shows::kBlank},
    {"EMPTIED.BIN", Change::kEmpty,  false, Shows::kBlank},
    {"FIFO.BIN",    Change::kFifo,   false, Shows::kBlank},
    {"LOCKED.BIN",  Change::kLock,   false, Shows::kBlank},
    {"OK.BIN",      Change::kNone,   false, Shows::kOwnText},
    {"SEALED.BIN",  Change::kNone,   true,  Shows::kBlank},
};
// clang-format on

bool is_bin(const std::string& name) {
  return name.size() > 4 && name.substr(name.size() - 4) == ".BIN";
}

// Each file's own text, on its first row.
std::string own_text(const std::string& name) { return "TEXT OF " + name; }

std::string body_of(const std::string& name) {
  if (is_bin(name)) {
    std::string cells(4000, '\0');
    const std::string text = own_text(name);
    for (size_t i = 0; i < text.size(); ++i) {
      cells[2 * i] = text[i];
      cells[2 * i + 1] = 0x1E;
    }
    return cells;
  }
  return "\x1b[0;33m" + own_text(name) + "\r\n\x1a" +
         sauce_record("Title of " + name, "someone");
}

void apply(Change change, const fs::path& p) {
  std::error_code ec;
  switch (change) {
    case Change::kNone:
      break;
    case Change::kDelete:
      fs::remove(p, ec);
      break;
    case Change::kEmpty:
      fs::resize_file(p, 0, ec);
      break;
    case Change::kFifo:
      fs::remove(p, ec);
      mkfifo(p.c_str(), 0644);
      break;
    case Change::kFolder:
      fs::remove(p, ec);
      fs::create_directory(p, ec);
      break;
    case Change::kLock:
      chmod(p.c_str(), 0);
      break;
    case Change::kZero:
      fs::remove(p, ec);
      fs::create_symlink("/dev/zero", p, ec);
      break;
  }
}

// The frames of the viewer that an Enter at retrace `enter` opened: those
// after it that do not show the menu, up to the first menu frame.
std::vector<const Frame*> viewer_frames(const RunResult& run, int enter) {
  std::vector<const Frame*> frames;
  for (int n = enter + 2; n <= static_cast<int>(run.frames.size()); ++n) {
    if (is_menu(run.frame(n))) break;
    frames.push_back(&run.frame(n));
  }
  return frames;
}

// Every entry is opened in turn, after the folder has changed under the
// program: what cannot be read shows as a blank view, the menu keeps what
// the scan found, and each time the menu comes back.
TEST(ChangingFiles, VanishedEmptiedAndUnreadableFilesShowBlank) {
  TempDir pack;
  for (const Entry& e : kEntries) write_bytes(pack / e.name, body_of(e.name));
  WithoutReadOverride no_override;
  for (const Entry& e : kEntries) {
    if (!e.sealed) continue;
    chmod((pack / e.name).c_str(), 0);
    if (!WithoutReadOverride::unreadable(pack / e.name)) {
      GTEST_SKIP() << "this process reads files of mode 000";
    }
  }

  Script script;
  script.wait(kMenuReady);
  std::vector<int> enters;
  for (size_t i = 0; i < std::size(kEntries); ++i) {
    if (i > 0) script.tap("down").wait(4);
    enters.push_back(script.now());
    script.tap("enter").wait(kViewFrames).tap("esc").wait(10);
  }
  script.tap("esc").wait(kSlideOut);

  const std::string screen = busy_screen();
  write_bytes(pack / ".screen", screen);
  const InProcessRun run = run_in_process(
      pack.path(), script.text(),
      [&](uint64_t frame, pc::Machine&) {
        if (frame != kChangeFrame) return;
        for (const Entry& e : kEntries) apply(e.change, pack / e.name);
      },
      {"--screen", (pack / ".screen").string(), "--cursor", "80,25"});
  expect_clean_end(run, screen, {80, 25});

  for (size_t i = 0; i < std::size(kEntries); ++i) {
    const Entry& e = kEntries[i];
    SCOPED_TRACE(e.name);
    // The menu as Enter found it: this entry highlighted, its title as the
    // scan read it.
    const Frame& before = run.frame(enters[i]);
    ASSERT_TRUE(is_menu(before));
    const Menu menu = read_rows(before);
    ASSERT_GE(menu.highlighted, 0);
    const Row& row = menu.rows[menu.highlighted];
    const std::string name(e.name);
    EXPECT_EQ(row.name, name.substr(0, name.find('.')));
    const std::string title = is_bin(name) ? std::string(32, '\0')
                              : e.sealed   ? placeholder_title()
                                           : shown_title("Title of " + name);
    EXPECT_EQ(row.title, title);

    const std::vector<const Frame*> view = viewer_frames(run, enters[i]);
    ASSERT_GE(view.size(), size_t{kViewFrames - 4}) << "the viewer did not run";
    for (const Frame* f : view) {
      if (e.shows == Shows::kBlank) {
        ASSERT_TRUE(is_blank(*f)) << "frame " << f->number << " is not blank";
      } else {
        ASSERT_EQ(row_text(*f, 0).substr(0, own_text(name).size()),
                  own_text(name))
            << "frame " << f->number;
      }
    }
  }
}

// Sparse files of 2 and 4 GiB and more, each with a SAUCE record in its last
// 128 bytes: the record is found at the true end, and opening one reads no
// more than the decoder can take.
TEST(ChangingFiles, HugeSparseFilesAreListedAndOpenedCheaply) {
  struct Huge {
    const char* name;
    int64_t size;
  };
  const Huge huge[] = {
      {"BIG.ANS", int64_t{1} << 32},
      {"BIGGER.ANS", (int64_t{1} << 32) + 4097},
      {"MID.ANS", (int64_t{1} << 31) + 1},
      {"HUGE.BIN", int64_t{1} << 32},
  };
  TempDir pack;
  for (const Huge& h : huge) {
    const std::string name(h.name);
    std::string head = body_of(name);
    if (!is_bin(name)) head = head.substr(0, head.find('\x1a'));
    if (!make_sparse(pack / h.name, h.size, head,
                     sauce_record("Title of " + name, "far away"))) {
      GTEST_SKIP() << "no room for a sparse file of " << h.size << " bytes";
    }
  }

  Script script;
  script.wait(kMenuReady);
  std::vector<int> enters;
  for (size_t i = 0; i < std::size(huge); ++i) {
    if (i > 0) script.tap("down").wait(4);
    enters.push_back(script.now());
    script.tap("enter").wait(kViewFrames).tap("esc").wait(10);
  }
  script.tap("esc").wait(kSlideOut);

  const InProcessRun run = run_in_process(pack.path(), script.text(), {});
  EXPECT_EQ(run.status, 0);
  ASSERT_TRUE(run.final.has_value());
  EXPECT_EQ(run.final->status, 0);
  // A hang guard only; how fast an opening is belongs to the benchmarks.
  EXPECT_LT(run.seconds, 60.0);

  const Menu menu = read_rows(run.frame(kMenuReady));
  for (size_t i = 0; i < std::size(huge); ++i) {
    const std::string name(huge[i].name);
    SCOPED_TRACE(name);
    EXPECT_EQ(menu.rows[i].name, name.substr(0, name.find('.')));
    EXPECT_EQ(menu.rows[i].title, is_bin(name)
                                      ? std::string(32, '\0')
                                      : shown_title("Title of " + name));
    const std::vector<const Frame*> view = viewer_frames(run, enters[i]);
    ASSERT_FALSE(view.empty());
    EXPECT_EQ(row_text(*view.front(), 0).substr(0, own_text(name).size()),
              own_text(name));
  }

  // The scan touches only the records; no frame's worth of work reads more
  // than 64 KiB.
  ASSERT_FALSE(run.bytes_read.empty());
  EXPECT_LE(run.bytes_read.front(), 128u * std::size(huge));
  uint64_t before = 0;
  for (size_t i = 0; i < run.bytes_read.size(); ++i) {
    EXPECT_LE(run.bytes_read[i] - before, 65536u) << "frame " << i + 1;
    before = run.bytes_read[i];
  }
  EXPECT_LE(run.total_bytes_read,
            128u * std::size(huge) + 65536u * std::size(huge));
}

}  // namespace
}  // namespace hostile
