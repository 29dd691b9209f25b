// What the one argument can name: a folder, a zipped pack, an art file (its
// folder, with the file highlighted), and --export's picture.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/headless_run.h"
#include "tests/support/menu_helpers.h"

namespace headless_run {
namespace {

// Runs the packview program with one path, or with --export, and checks what it does with it. The
// menu tests make their input in a temporary folder, run it under the script from look_and_quit,
// and have list_of read the screen two frames before this count, so ahead of esc. Runs that cannot
// start must give an exit status of 1 and no frames at all. The export test goes through the shell
// instead and judges exit codes and the picture file.
constexpr int kMenuReady = 100;

// The script of a run that looks at the menu and quits.
std::string look_and_quit() {
  Script script;
  script.wait(kMenuReady).tap("esc").wait(200);
  return script.text();
}

// The base names of the list rows of a menu frame, and the highlighted row.
std::pair<std::vector<std::string>, int> list_of(const Frame& f) {
  std::vector<std::string> names;
  int highlighted = -1;
  for (int i = 0; i < 8; ++i) {
    std::string name;
    for (int c = 4; c < 12; ++c) name += static_cast<char>(f.ch(15 + i, c));
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole name is
    // erased and the row is left out.
    name.erase(name.find_last_not_of(' ') + 1);
    if (!name.empty()) names.push_back(name);
    if (f.attr(15 + i, 4) == 0x30) highlighted = i;
  }
  return {names, highlighted};
}

// Members are stored in the order of `files`, which the stored-order test relies on. A failed
// ASSERT returns from this helper only, not from the calling test.
void write_zip(const fs::path& file,
               const std::vector<std::pair<std::string, std::string>>& files) {
  archive* a = archive_write_new();
  ASSERT_EQ(archive_write_set_format_zip(a), ARCHIVE_OK);
  ASSERT_EQ(archive_write_open_filename(a, file.c_str()), ARCHIVE_OK);
  for (const auto& [path, data] : files) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, path.c_str());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, static_cast<la_int64_t>(data.size()));
    // The header carries the size set above, and must be written before the member's data.
    ASSERT_EQ(archive_write_header(a, e), ARCHIVE_OK);
    ASSERT_EQ(archive_write_data(a, data.data(), data.size()),
              static_cast<la_ssize_t>(data.size()));
    archive_entry_free(e);
  }
  // Closing writes the zip's central directory, without which the file could not be read as a
  // pack.
  archive_write_close(a);
  archive_write_free(a);
}

TEST(Arguments, ZippedPackListsItsMembersInStoredOrder) {
  TempDir dir;
  const std::string ansi = "\x1b[1;33mZIPPED\r\n";
  // ZED comes before ALPHA, so a list sorted by name would fail the test.
  write_zip(dir / "pack.zip", {{"PACK/ZED.ANS", ansi},
                               {"PACK/ALPHA.ANS", ansi},
                               {"PACK/SHOT.BIN", bin_picture(4000)}});
  // Any letter case of the extension names a pack.
  fs::copy_file(dir / "pack.zip", dir / "UPPER.ZIP");
  for (const char* name : {"pack.zip", "UPPER.ZIP"}) {
    SCOPED_TRACE(name);
    const RunResult run = run_packview(dir / name, look_and_quit());
    EXPECT_EQ(run.status, 0) << run.stderr_text;
    const auto [names, highlighted] = list_of(run.frame(kMenuReady - 2));
    EXPECT_EQ(names, (std::vector<std::string>{"ZED", "ALPHA", "SHOT"}));
    EXPECT_EQ(highlighted, 0);
  }
}

TEST(Arguments, DamagedPackEndsBeforeTheScreenIsTouched) {
  TempDir dir;
  write_zip(dir / "good.zip", {{"A.ANS", std::string(5000, 'x')}});
  const std::string bytes = read_text(dir / "good.zip");
  // A zip's directory is at its end, so the first half has lost it.
  write_bytes(dir / "cut.zip", bytes.substr(0, bytes.size() / 2));
  const RunResult run = run_packview(dir / "cut.zip", look_and_quit());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.stderr_text.find("cut.zip"), std::string::npos)
      << run.stderr_text;
  EXPECT_TRUE(run.frames.empty());
}

TEST(Arguments, FileArgumentHighlightsThatFile) {
  TempDir dir;
  fs::create_directory(dir / "art");
  // Ten files, two more than the list can show at once.
  for (char c = 'A'; c <= 'J'; ++c)
    write_bytes(dir / "art" / (std::string(1, c) + ".ANS"), "x\r\n");
  // A folder of fewer files than the list has rows.
  fs::create_directory(dir / "few");
  for (char c = 'A'; c <= 'C'; ++c)
    write_bytes(dir / "few" / (std::string(1, c) + ".ANS"), "x\r\n");
  struct Case {
    const char* folder;
    const char* file;
    std::vector<std::string> first_rows;  // the page shown
    int highlighted;
  };
  // The page starts at the named file unless that would leave rows empty: J is index 9, but the
  // last full page starts at 10 - 8 = 2, so J is on row 9 - 2 = 7.
  const Case cases[] = {
      {"art", "C.ANS", {"C", "D", "E", "F", "G", "H", "I", "J"}, 0},
      {"art", "J.ANS", {"C", "D", "E", "F", "G", "H", "I", "J"}, 7},
      {"art", "A.ANS", {"A", "B", "C", "D", "E", "F", "G", "H"}, 0},
      {"few", "B.ANS", {"A", "B", "C"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + "/" + c.file);
    const RunResult run =
        run_packview(dir / c.folder / c.file, look_and_quit());
    EXPECT_EQ(run.status, 0) << run.stderr_text;
    const auto [names, highlighted] = list_of(run.frame(kMenuReady - 2));
    EXPECT_EQ(names, c.first_rows);
    EXPECT_EQ(highlighted, c.highlighted);
  }
}

TEST(Arguments, MissingPathCannotStart) {
  TempDir dir;
  const RunResult run = run_packview(dir / "nothing-here", look_and_quit());
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.frames.empty());
}

TEST(Arguments, ExportWritesAPictureWithoutAScreen) {
  TempDir dir;
  write_bytes(dir / "A.ANS", "\x1b[1;31mRED\r\n");
  const fs::path png = dir / "out.png";
  const std::string binary = PACKVIEW_BINARY;
  // The quotes keep each path one shell argument, and the redirections leave the program no
  // terminal on its standard streams.
  const std::string command = "'" + binary + "' --export '" +
                              (dir / "A.ANS").string() + "' '" + png.string() +
                              "' </dev/null >/dev/null 2>&1";
  // std::system returns a wait status, from which WEXITSTATUS takes the exit code.
  EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 0);
  EXPECT_GT(fs::file_size(png), 0u);
  const std::string missing = "'" + binary + "' --export '" +
                              (dir / "NONE.ANS").string() + "' '" +
                              png.string() + "' 2>/dev/null";
  EXPECT_EQ(WEXITSTATUS(std::system(missing.c_str())), 1);
  const std::string alone = "'" + binary + "' --export '" +
                            (dir / "A.ANS").string() + "' 2>/dev/null";
  // An --export with no output path ends with 2, distinct from the 1 of an input that cannot be
  // read.
  EXPECT_EQ(WEXITSTATUS(std::system(alone.c_str())), 2);
}

}  // namespace
}  // namespace headless_run
